// JSON forms of the records the command line writes: every member under its column's
// name, in the book's column order; flags as 0 or 1 and an absent value as null, as the
// book holds them.
#pragma once

#include <nlohmann/json.hpp>

#include "records.h"

namespace core {

using ojson = nlohmann::ordered_json;

namespace records_json {
template <class T>
ojson opt(const std::optional<T>& v) {
    return v ? ojson(*v) : ojson(nullptr);
}
inline int flag(bool b) {
    return b ? 1 : 0;
}
}  // namespace records_json

inline void to_json(ojson& j, const Account& a) {
    using namespace records_json;
    j = ojson{{"id", a.id},
              {"code", a.code},
              {"name", a.name},
              {"type", a.type},
              {"subtype", a.subtype},
              {"is_cash", flag(a.is_cash)},
              {"active", flag(a.active)},
              {"notes", opt(a.notes)}};
}

inline void to_json(ojson& j, const Item& i) {
    using namespace records_json;
    j = ojson{{"id", i.id},
              {"name", i.name},
              {"unit", i.unit},
              {"cost_price", i.cost_price},
              {"selling_price", i.selling_price},
              {"qty", i.qty},
              {"reorder_level", i.reorder_level},
              {"active", flag(i.active)}};
}

// An entry's header members, in column order, into `j`.
inline void entry_members(ojson& j, const Entry& e) {
    using namespace records_json;
    j["id"] = e.id;
    j["entry_date"] = e.entry_date;
    j["reference"] = e.reference;
    j["memo"] = e.memo;
    j["source"] = e.source;
    j["contact_id"] = opt(e.contact_id);
    j["created_at"] = e.created_at;
    j["created_by"] = e.created_by;
    j["voided"] = flag(e.voided);
    j["currency"] = opt(e.currency);
    j["fx_rate"] = e.fx_rate;
    j["document_id"] = opt(e.document_id);
    j["reversal_of"] = opt(e.reversal_of);
}

inline void to_json(ojson& j, const EntrySummary& s) {
    j = ojson::object();
    entry_members(j, s.entry);
    j["amount"] = s.amount;
    j["contact_name"] = records_json::opt(s.contact_name);
}

inline void to_json(ojson& j, const EntryLine& l) {
    j = ojson{{"id", l.id},
              {"journal_id", l.journal_id},
              {"account_id", l.account_id},
              {"debit", l.debit},
              {"credit", l.credit},
              {"description", l.description},
              {"reconciled", records_json::flag(l.reconciled)},
              {"code", l.code},
              {"name", l.name}};
}

// The entry (with reversed_by) and its lines.
inline void to_json(ojson& j, const EntryDetail& d) {
    ojson entry = ojson::object();
    entry_members(entry, d.entry);
    entry["reversed_by"] = records_json::opt(d.reversed_by);
    j = ojson{{"entry", entry}, {"lines", d.lines}};
}

inline void to_json(ojson& j, const ProductionRow& r) {
    j = ojson{{"item_name", r.item_name}, {"produced", r.produced}, {"batches", r.batches}};
}

inline void to_json(ojson& j, const EfrisQueueRow& r) {
    using namespace records_json;
    j = ojson{{"id", r.id},
              {"doc_id", opt(r.doc_id)},
              {"invoice_no", r.invoice_no},
              {"doc_date", r.doc_date},
              {"buyer", r.buyer},
              {"buyer_tin", r.buyer_tin},
              {"net", r.net},
              {"vat", r.vat},
              {"total", r.total},
              {"status", r.status},
              {"fiscal_no", opt(r.fiscal_no)},
              {"verification_code", opt(r.verification_code)},
              {"created_at", r.created_at}};
}

}  // namespace core
