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

// Money as a JSON number of its two decimals' value.
inline ojson money_json(Money m) { return ojson(m.cents().to_double()); }

inline void to_json(ojson& j, const DocumentLine& l) {
    using namespace records_json;
    j = ojson{{"id", l.id},
              {"position", l.position},
              {"item_id", opt(l.item_id)},
              {"description", l.description},
              {"qty", l.qty},
              {"unit", l.unit},
              {"unit_price", l.unit_price.to_double()},
              {"discount", money_json(l.discount)},
              {"discount_pct", l.discount_pct},
              {"vat_category", l.vat_category},
              {"vat_rate", l.vat_rate},
              {"account_id", opt(l.account_id)},
              {"net", money_json(l.net)},
              {"vat", money_json(l.vat)},
              {"gross", money_json(l.gross)},
              {"credits_line_id", opt(l.credits_line_id)}};
}
inline void to_json(ojson& j, const VatCategoryTotal& t) {
    j = ojson{{"category", t.category}, {"rate", t.rate}, {"net", money_json(t.net)},
              {"vat", money_json(t.vat)}};
}
inline void to_json(ojson& j, const Document& d) {
    using namespace records_json;
    j = ojson{{"id", d.id},
              {"doctype", d.doctype},
              {"number", d.number},
              {"contact_id", opt(d.contact_id)},
              {"contact_name", d.contact_name},
              {"doc_date", d.doc_date},
              {"due_date", d.due_date},
              {"terms_days", opt(d.terms_days)},
              {"prices_include_vat", d.prices_include_vat},
              {"total", d.total},
              {"vat", d.vat},
              {"paid", d.paid},
              {"credited", money_json(d.credited)},
              {"status", d.status},
              {"memo", d.memo},
              {"credits_doc_id", opt(d.credits_doc_id)},
              {"reason", d.reason},
              {"reason_text", d.reason_text}};
    // a foreign document's amounts above are in its currency; its base amounts beside them
    if (!d.currency.empty())
        j.update(ojson{{"currency", d.currency},
                       {"fx_rate", d.fx_rate},
                       {"base_total", money_json(d.base_total)},
                       {"base_vat", money_json(d.base_vat)},
                       {"base_open", money_json(d.base_open)}});
}

}  // namespace core
