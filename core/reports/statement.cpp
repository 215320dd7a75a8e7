// A customer's statement of account: every invoice, credit note, payment and refund of the
// period in date order with the running balance, from the balance before it.
#include <algorithm>

#include "reports/report_internal.h"
#include "reports/report_model_parts.h"

namespace core::report_parts {

namespace {

// One event of the customer's account: a charge raises what is owed, a credit lowers it.
struct Event {
    std::string date;
    Id order = 0;  // the document's or entry's id: the order of events of one day
    std::string document, details;
    Money charge, credit;
};

std::vector<Event> events_of(Id contact_id, const std::string& to) {
    std::vector<Event> out;
    // invoices and credit notes not void, each at its total
    each("SELECT id, doctype, number, doc_date, due_date, total, credits_doc_id FROM documents "
         "WHERE contact_id = ? AND doctype IN ('Invoice', 'Credit note') AND status IS NOT 'Void' "
         "AND (? = '' OR doc_date <= ?)",
         {contact_id, to, to}, [&](const Row& d) {
             const bool invoice = d.s("doctype") == "Invoice";
             Event e{d.s("doc_date"), d.i("id"), d.s("number"), "", Money(), Money()};
             if (invoice) {
                 e.details = d.s("due_date").empty() ? "Invoice" : "Invoice, due " + d.s("due_date");
                 e.charge = d.m("total");
             } else {
                 auto of = q1("SELECT number FROM documents WHERE id = ?", {Value(d["credits_doc_id"].opt_int())});
                 e.details = "Credit note" + (of ? " for " + of->s("number") : std::string());
                 e.credit = d.m("total");
             }
             out.push_back(e);
         });
    // payments on its invoices and refunds of its credit notes that stand (not void, not
    // reversed), each at its amount
    each("SELECT j.id, j.entry_date, d.doctype, d.number, "
         "(SELECT SUM(l.debit) FROM journal_lines l WHERE l.journal_id = j.id) AS amount "
         "FROM journal j JOIN documents d ON d.id = j.document_id "
         "WHERE d.contact_id = ? AND d.doctype IN ('Invoice', 'Credit note') AND j.voided = 0 "
         "AND NOT EXISTS (SELECT 1 FROM journal r WHERE r.reversal_of = j.id AND r.voided = 0) "
         "AND (? = '' OR j.entry_date <= ?)",
         {contact_id, to, to}, [&](const Row& p) {
             const bool refund = p.s("doctype") == "Credit note";
             Event e{p.s("entry_date"), p.i("id"), p.s("number"),
                     refund ? "Refund" : "Payment received", Money(), Money()};
             (refund ? e.charge : e.credit) = p.m("amount");
             out.push_back(e);
         });
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) {
        return a.date != b.date ? a.date < b.date : a.order < b.order;
    });
    return out;
}

}  // namespace

Report customer_statement_report(const ReportRequest& q) {
    if (!q.contact_id) throw Error("Choose the customer of the statement.");
    auto c = q1("SELECT name FROM contacts WHERE id = ?", {*q.contact_id});
    if (!c) throw Error("Contact " + std::to_string(*q.contact_id) + " does not exist.");
    if (!q.from.empty()) _check_date(q.from);
    std::string to = as_at(q.to);
    _check_date(to);
    Report r{"customer-statement", "Statement of account", c->s("name") + " · " + period_text(q.from, to),
             "Statement " + c->s("name"),
             {{"Date", CellKind::date}, {"Document"}, {"Details"}, {"Charges", CellKind::money, true, true, true},
              {"Credits", CellKind::money, true, true, true}, {"Balance", CellKind::money}},
             {}, {}, {}};
    Money balance, charges, credits;
    ReportSection s;
    bool opened = false;
    auto open_row = [&] {
        s.rows.push_back(unexported(row({q.from, "", "Balance brought forward", Value(), Value(), balance},
                                        RowKind::line, Tone::muted)));
        opened = true;
    };
    for (const auto& e : events_of(*q.contact_id, to)) {
        if (!q.from.empty() && e.date < q.from) {
            balance += e.charge - e.credit;
            continue;
        }
        if (!opened && !q.from.empty()) open_row();
        balance += e.charge - e.credit;
        charges += e.charge;
        credits += e.credit;
        s.rows.push_back(row({e.date, e.document, e.details, e.charge, e.credit, balance}));
    }
    if (!opened && !q.from.empty()) open_row();
    r.sections.push_back(std::move(s));
    r.totals.push_back(row({to, "", balance < Money() ? "In credit" : "Amount due", charges, credits, balance},
                           RowKind::total, Tone::key));
    r.notes.push_back({"Invoices and refunds are charges; payments and credit notes are credits, each "
                       "on its date.",
                       Tone::muted});
    return r;
}

}  // namespace core::report_parts
