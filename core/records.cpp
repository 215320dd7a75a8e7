// Each record from its stored row: the one place a record's columns are read, and where its
// amounts are read off the book.
#include "store.h"

namespace core {

namespace {

bool flag(const Row& r, std::string_view col) { return r.i(col) != 0; }

}  // namespace

Account _account_of(const Row& r) {
    return {r.i("id"),       r.s("code"),          r.s("name"),
            r.s("type"),     r.s("subtype"),       flag(r, "is_cash"),
            flag(r, "active"), r["notes"].opt_text()};
}

Entry _entry_of(const Row& r) {
    Entry e;
    e.id = r.i("id");
    e.entry_date = r.s("entry_date");
    e.reference = r.s("reference");
    e.memo = r.s("memo");
    e.source = r.s("source");
    e.contact_id = r["contact_id"].opt_int();
    e.created_at = r.s("created_at");
    e.created_by = r.s("created_by");
    e.voided = flag(r, "voided");
    e.currency = r["currency"].opt_text();
    e.fx_rate = r["fx_rate"].opt_double().value_or(1);
    e.document_id = r["document_id"].opt_int();
    e.reversal_of = r["reversal_of"].opt_int();
    return e;
}

EntryLine _entry_line_of(const Row& r) {
    return {r.i("id"),          r.i("journal_id"),    r.i("account_id"),
            r.m("debit").to_double(),       r.m("credit").to_double(),        r.s("description"),
            flag(r, "reconciled"), r.s("code"),       r.s("name")};
}

RecurringTemplate _recurring_of(const Row& r) {
    RecurringTemplate t;
    t.id = r.i("id");
    t.kind = r.s("kind");
    t.memo = r.s("memo");
    t.amount = r.m("amount").to_double();
    t.account_id = r.i("account_id");
    t.cash_account_id = r.i("cash_account_id");
    t.day_of_month = static_cast<int>(r.i("day_of_month"));
    t.last_applied = r["last_applied"].opt_text();
    t.active = flag(r, "active");
    t.account_name = r.s("acc_name");
    t.cash_name = r.s("cash_name");
    return t;
}

Contact _contact_of(const Row& r) {
    return {r.i("id"),  r.s("name"), r.s("kind"),    r.s("phone"),
            r.s("email"), r.s("tin"), r.s("address"), flag(r, "active")};
}

Document _document_of(const Row& r) {
    Document d;
    d.id = r.i("id");
    d.doctype = r.s("doctype");
    d.number = r.s("number");
    d.contact_id = r["contact_id"].opt_int();
    d.doc_date = r.s("doc_date");
    d.due_date = r.s("due_date");
    d.total = r.m("total").to_double();
    d.vat = r.m("vat").to_double();
    d.paid = r.m("paid").to_double();
    d.status = r.s("status");
    d.memo = r.s("memo");
    d.journal_id = r["journal_id"].opt_int();
    d.created_at = r.s("created_at");
    if (r.has("contact_name")) d.contact_name = r.s("contact_name");
    return d;
}

PrintedDocument _printed_document_of(const Row& r) {
    return {_document_of(r),       r.s("contact_tin"),        r.s("contact_address"),
            r.s("contact_phone"),  r.s("contact_email"),      r["fiscal_no"].opt_text(),
            r["verification_code"].opt_text()};
}

RegisteredTax _tax_of(const Row& r) {
    return {r.i("id"), r.s("name"), r.d("rate"), r.s("basis"), r.s("authority"), flag(r, "active")};
}

Employee _employee_of(const Row& r) {
    return {r.i("id"),    r.s("name"),    r.s("role"),    r.m("gross_salary").to_double(), r.d("commission_pct"),
            r.s("phone"), r.s("tin"),     r.s("nssf_no"), r.s("bank"),         flag(r, "active")};
}

Payment _payment_of(const Row& r) {
    Payment p;
    p.id = r.i("id");
    p.employee_id = r["employee_id"].opt_int();
    p.employee_name = r.s("employee_name");
    p.period = r.s("period");
    p.gross = r.m("gross").to_double();
    p.paye = r.m("paye").to_double();
    p.nssf_employee = r.m("nssf_employee").to_double();
    p.nssf_employer = r.m("nssf_employer").to_double();
    p.lst = r.m("lst").to_double();
    p.commission = r.m("commission").to_double();
    p.net = r.m("net").to_double();
    p.journal_id = r["journal_id"].opt_int();
    p.created_at = r.s("created_at");
    p.paye_table = r.s("paye_table");
    p.indicative = flag(r, "indicative");
    return p;
}

Item _item_of(const Row& r) {
    return {r.i("id"),         r.s("name"), r.s("unit"),          r.m("cost_price").to_double(),
            r.m("selling_price").to_double(), r.d("qty"), r.d("reorder_level"), flag(r, "active")};
}

ProductionRow _production_row_of(const Row& r) {
    return {r.s("item_name"), r.d("produced"), static_cast<int>(r.i("batches"))};
}

Asset _asset_of(const Row& r) {
    return {r.i("id"),        r.s("name"),    r.s("acquired"),
            r.m("cost").to_double(),      r["life_years"].opt_double().value_or(5),
            r.m("salvage").to_double(),   r.m("accum_dep").to_double(), r["last_dep_period"].opt_text(),
            flag(r, "active")};
}

BankLine _bank_line_of(const Row& r) {
    return {r.i("line_id"), r.s("entry_date"), r.s("memo"), r.m("debit").to_double(), r.m("credit").to_double()};
}

EfrisQueueRow _efris_queue_row_of(const Row& r) {
    EfrisQueueRow q;
    q.id = r.i("id");
    q.doc_id = r["doc_id"].opt_int();
    q.invoice_no = r.s("invoice_no");
    q.doc_date = r.s("doc_date");
    q.buyer = r.s("buyer");
    q.buyer_tin = r.s("buyer_tin");
    q.net = r.m("net").to_double();
    q.vat = r.m("vat").to_double();
    q.total = r.m("total").to_double();
    q.status = r.s("status");
    q.fiscal_no = r["fiscal_no"].opt_text();
    q.verification_code = r["verification_code"].opt_text();
    q.created_at = r.s("created_at");
    return q;
}

User _user_of(const Row& r) {
    return {r.s("username"), r.s("full_name"), r.s("role"),
            r.i("id"),       flag(r, "active"), !r.s("pin_hash").empty()};
}

AuditEntry _audit_entry_of(const Row& r) {
    return {r.i("id"), r.s("ts"), r.s("username"), r.s("action"), r.s("details")};
}

}  // namespace core
