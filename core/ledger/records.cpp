// Each record from its stored row: the one place a record's columns are read, and where its
// amounts are read off the book. Members are named, so a member added to a record cannot
// shift the others.
#include "store/store.h"

namespace core {

namespace {

bool flag(const Row& r, std::string_view col) { return r.i(col) != 0; }

}  // namespace

Account _account_of(const Row& r) {
    return {.id = r.i("id"),
            .code = r.s("code"),
            .name = r.s("name"),
            .type = r.s("type"),
            .subtype = r.s("subtype"),
            .is_cash = flag(r, "is_cash"),
            .active = flag(r, "active"),
            .notes = r["notes"].opt_text()};
}

Entry _entry_of(const Row& r) {
    return {.id = r.i("id"),
            .entry_date = r.s("entry_date"),
            .reference = r.s("reference"),
            .memo = r.s("memo"),
            .source = r.s("source"),
            .contact_id = r["contact_id"].opt_int(),
            .created_at = r.s("created_at"),
            .created_by = r.s("created_by"),
            .voided = flag(r, "voided"),
            .currency = r["currency"].opt_text(),
            .fx_rate = r["fx_rate"].opt_double().value_or(1),
            .document_id = r["document_id"].opt_int(),
            .reversal_of = r["reversal_of"].opt_int()};
}

EntryLine _entry_line_of(const Row& r) {
    return {.id = r.i("id"),
            .journal_id = r.i("journal_id"),
            .account_id = r.i("account_id"),
            .debit = r.m("debit"),
            .credit = r.m("credit"),
            .description = r.s("description"),
            .reconciled = flag(r, "reconciled"),
            .code = r.s("code"),
            .name = r.s("name")};
}

RecurringTemplate _recurring_of(const Row& r) {
    return {.id = r.i("id"),
            .kind = r.s("kind"),
            .memo = r.s("memo"),
            .amount = r.m("amount"),
            .account_id = r.i("account_id"),
            .cash_account_id = r.i("cash_account_id"),
            .day_of_month = static_cast<int>(r.i("day_of_month")),
            .last_applied = r["last_applied"].opt_text(),
            .active = flag(r, "active"),
            .account_name = r.s("acc_name"),
            .cash_name = r.s("cash_name"),
            .contact_id = r.has("contact_id") ? r["contact_id"].opt_int() : std::nullopt,
            .prices_include_vat = r.has("prices_include_vat") && r.i("prices_include_vat") != 0};
}

Contact _contact_of(const Row& r) {
    return {.id = r.i("id"),
            .name = r.s("name"),
            .kind = r.s("kind"),
            .phone = r.s("phone"),
            .email = r.s("email"),
            .tin = r.s("tin"),
            .address = r.s("address"),
            .active = flag(r, "active"),
            .account_id = r.has("account_id") ? r["account_id"].opt_int() : std::nullopt};
}

Document _document_of(const Row& r) {
    return {.id = r.i("id"),
            .doctype = r.s("doctype"),
            .number = r.s("number"),
            .contact_id = r["contact_id"].opt_int(),
            .doc_date = r.s("doc_date"),
            .due_date = r.s("due_date"),
            .total = r.m("total"),
            .vat = r.m("vat"),
            .paid = r.m("paid"),
            .status = r.s("status"),
            .memo = r.s("memo"),
            .journal_id = r["journal_id"].opt_int(),
            .created_at = r.s("created_at"),
            .contact_name = r.has("contact_name") ? r.s("contact_name") : std::string(),
            .prices_include_vat = r.has("prices_include_vat") && r.i("prices_include_vat") != 0,
            .terms_days = r.has("terms_days") && r["terms_days"].opt_int()
                              ? std::optional<int>(static_cast<int>(*r["terms_days"].opt_int()))
                              : std::nullopt,
            .credits_doc_id = r.has("credits_doc_id") ? r["credits_doc_id"].opt_int() : std::nullopt,
            .reason = r.has("reason") ? r.s("reason") : std::string(),
            .reason_text = r.has("reason_text") ? r.s("reason_text") : std::string(),
            .credited = r.has("credited") ? r.m("credited") : Money(),
            .currency = r.has("currency") ? r.s("currency") : std::string(),
            .fx_rate = r.has("fx_rate") && !r["fx_rate"].is_null() ? r.d("fx_rate") : 0,
            .base_total = r.has("base_total") ? r.m("base_total") : Money(),
            .base_vat = r.has("base_vat") ? r.m("base_vat") : Money(),
            .base_open = r.has("base_open") ? r.m("base_open") : Money()};
}

DocumentLine _document_line_of(const Row& r) {
    return {.id = r.i("id"),
            .document_id = r.i("document_id"),
            .position = static_cast<int>(r.i("position")),
            .item_id = r["item_id"].opt_int(),
            .description = r.s("description"),
            .qty = r.d("qty"),
            .unit = r.s("unit"),
            .unit_price = r.m("unit_price"),
            .discount = r.m("discount"),
            .discount_pct = r.d("discount_pct"),
            .vat_category = r.s("vat_category"),
            .vat_rate = r.d("vat_rate"),
            .account_id = r["account_id"].opt_int(),
            .net = r.m("net"),
            .vat = r.m("vat"),
            .gross = r.m("gross"),
            .credits_line_id = r["credits_line_id"].opt_int()};
}

PrintedDocument _printed_document_of(const Row& r) {
    return {.document = _document_of(r),
            .contact_tin = r.s("contact_tin"),
            .contact_address = r.s("contact_address"),
            .contact_phone = r.s("contact_phone"),
            .contact_email = r.s("contact_email"),
            .fiscal_no = r["fiscal_no"].opt_text(),
            .verification_code = r["verification_code"].opt_text(),
            .lines = {},
            .by_category = {},
            .deemed_vat = Money(),
            .credits_number = r.has("credits_number") ? r.s("credits_number") : std::string(),
            .efris_device_no = {},  // from the queue row and the settings (document_for_print)
            .efris_issued_at = {},
            .efris_qr = {},
            .efris_offline = false};
}

RegisteredTax _tax_of(const Row& r) {
    return {.id = r.i("id"),
            .name = r.s("name"),
            // the one column holds a "Fixed" row's amount
            .rate = r.s("basis") == "Fixed" ? 0.0 : r.d("rate"),
            .amount = r.s("basis") == "Fixed" ? Money::of(r.d("rate")).value_or(Money()) : Money(),
            .basis = r.s("basis"),
            .authority = r.s("authority"),
            .active = flag(r, "active")};
}

Employee _employee_of(const Row& r) {
    return {.id = r.i("id"),
            .name = r.s("name"),
            .role = r.s("role"),
            .gross_salary = r.m("gross_salary"),
            .commission_pct = r.d("commission_pct"),
            .phone = r.s("phone"),
            .tin = r.s("tin"),
            .nssf_no = r.s("nssf_no"),
            .bank = r.s("bank"),
            .active = flag(r, "active")};
}

Payment _payment_of(const Row& r) {
    return {.id = r.i("id"),
            .employee_id = r["employee_id"].opt_int(),
            .employee_name = r.s("employee_name"),
            .period = r.s("period"),
            .gross = r.m("gross"),
            .paye = r.m("paye"),
            .nssf_employee = r.m("nssf_employee"),
            .nssf_employer = r.m("nssf_employer"),
            .lst = r.m("lst"),
            .commission = r.m("commission"),
            .net = r.m("net"),
            .journal_id = r["journal_id"].opt_int(),
            .created_at = r.s("created_at"),
            .paye_table = r.s("paye_table"),
            .indicative = flag(r, "indicative"),
            .paye_refund = r.m("paye_refund"),
            .lst_table = r.s("lst_table"),
            .lst_indicative = flag(r, "lst_indicative")};
}

Item _item_of(const Row& r) {
    return {.id = r.i("id"),
            .name = r.s("name"),
            .unit = r.s("unit"),
            .cost_price = r.m("cost_price"),
            .selling_price = r.m("selling_price"),
            .qty = r.d("qty"),
            .reorder_level = r.d("reorder_level"),
            .active = flag(r, "active"),
            .income_account_id = r.has("income_account_id") ? r["income_account_id"].opt_int() : std::nullopt,
            .expense_account_id = r.has("expense_account_id") ? r["expense_account_id"].opt_int() : std::nullopt};
}

ProductionRow _production_row_of(const Row& r) {
    return {.item_name = r.s("item_name"),
            .produced = r.d("produced"),
            .batches = static_cast<int>(r.i("batches")),
            .unit = r.s("unit")};
}

Asset _asset_of(const Row& r) {
    return {.id = r.i("id"),
            .name = r.s("name"),
            .acquired = r.s("acquired"),
            .cost = r.m("cost"),
            .life_years = r["life_years"].opt_double().value_or(5),
            .salvage = r.m("salvage"),
            .accum_dep = r.m("accum_dep"),
            .last_dep_period = r["last_dep_period"].opt_text(),
            .active = flag(r, "active")};
}

BankLine _bank_line_of(const Row& r) {
    return {.line_id = r.i("line_id"),
            .entry_date = r.s("entry_date"),
            .memo = r.s("memo"),
            .debit = r.m("debit"),
            .credit = r.m("credit")};
}

EfrisQueueRow _efris_queue_row_of(const Row& r) {
    return {.id = r.i("id"),
            .doc_id = r["doc_id"].opt_int(),
            .invoice_no = r.s("invoice_no"),
            .doc_date = r.s("doc_date"),
            .buyer = r.s("buyer"),
            .buyer_tin = r.s("buyer_tin"),
            .net = r.m("net"),
            .vat = r.m("vat"),
            .total = r.m("total"),
            .status = r.s("status"),
            .fiscal_no = r["fiscal_no"].opt_text(),
            .verification_code = r["verification_code"].opt_text(),
            .created_at = r.s("created_at"),
            .doctype = r.s("doctype").empty() ? "Invoice" : r.s("doctype"),
            .ura_invoice_id = r.s("ura_invoice_id"),
            .device_no = r.s("efris_device_no"),
            .issued_at = r.s("issued_at"),
            .qr_code = r.s("qr_code"),
            .offline = r.s("fiscal_mode") == "offline",
            .last_message = r.s("last_message"),
            .application_ref = r.s("application_ref"),
            .approval_status = r.s("approval_status")};
}

User _user_of(const Row& r) {
    return {.username = r.s("username"),
            .full_name = r.s("full_name"),
            .role = r.s("role"),
            .id = r.i("id"),
            .active = flag(r, "active"),
            .has_pin = !r.s("pin_hash").empty()};
}

AuditEntry _audit_entry_of(const Row& r) {
    return {.id = r.i("id"),
            .ts = r.s("ts"),
            .username = r.s("username"),
            .action = r.s("action"),
            .details = r.s("details")};
}

}  // namespace core
