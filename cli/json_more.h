// JSON forms of the results that core/report_json.h does not cover yet (aging, tax, stock),
// written the same way: every member under its field name, in declaration order.
#pragma once

#include "reports/report_json.h"

namespace core {

inline void to_json(ojson& j, const AgingRow& r) {
    j = ojson{{"number", r.number}, {"name", r.name}, {"date", r.date},
              {"days", r.days},     {"owed", r.owed}, {"bucket", r.bucket}};
}
inline void to_json(ojson& j, const AgingBuckets& b) {
    j = ojson{{"current", b.current}, {"d31_60", b.d31_60}, {"d61_90", b.d61_90}, {"d90p", b.d90p}};
}
inline void to_json(ojson& j, const Aging& a) {
    j = ojson{{"rows", a.rows}, {"buckets", a.buckets}, {"total", a.total}};
}
inline void to_json(ojson& j, const VatReturn& v) {
    j = ojson{{"output_vat", v.output_vat}, {"input_vat", v.input_vat},
              {"net_payable", v.net_payable}};
}
inline void to_json(ojson& j, const ApplicableTax& t) {
    j = ojson{{"name", t.name},           {"basis", t.basis},   {"rate", t.rate},
              {"authority", t.authority}, {"amount", t.amount}, {"manual", t.manual}};
}
inline void to_json(ojson& j, const ValuationRow& r) {
    j = ojson{{"name", r.name},   {"unit", r.unit},   {"qty", r.qty},
              {"cost", r.cost},   {"value", r.value}, {"low", r.low}};
}
inline void to_json(ojson& j, const StockValuation& s) {
    j = ojson{{"rows", s.rows}, {"total", s.total}};
}

}  // namespace core
