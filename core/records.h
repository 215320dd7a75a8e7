// The engine's records: what its operations return, one struct per kind of thing the book
// holds, grouped by subject. Each is built from its stored row inside the engine alone, so
// no front end reads a column name. A column that may hold nothing is std::optional; a
// flag is bool; an id is Id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/money.h"

namespace core {

using Id = std::int64_t;
using OptId = std::optional<Id>;

// ===================================================================== ledger

struct Account {
    Id id = 0;
    std::string code;
    std::string name;
    std::string type;  // one of ACCOUNT_TYPES
    std::string subtype;
    bool is_cash = false;  // cash, bank or mobile money
    bool active = true;
    std::optional<std::string> notes;
    bool operator==(const Account&) const = default;
};

// A journal entry's header.
struct Entry {
    Id id = 0;
    std::string entry_date;
    std::string reference;
    std::string memo;
    std::string source;  // "Manual", "Income", "Sale", "Payment", "Reversal", …
    OptId contact_id;
    std::string created_at;
    std::string created_by;
    bool voided = false;
    std::optional<std::string> currency;  // noted for income and expense entries
    double fx_rate = 1;
    OptId document_id;  // the invoice or bill a payment's entry was recorded for
    OptId reversal_of;  // the entry this one reverses
    bool operator==(const Entry&) const = default;
};

// One line of an entry, with its account's code and name.
struct EntryLine {
    Id id = 0;
    Id journal_id = 0;
    Id account_id = 0;
    Money debit;
    Money credit;
    std::string description;
    bool reconciled = false;
    std::string code;
    std::string name;
    bool operator==(const EntryLine&) const = default;
};

// An entry as the journal list shows it.
struct EntrySummary {
    Entry entry;
    Money amount;  // the sum of its debits
    std::optional<std::string> contact_name;
    bool operator==(const EntrySummary&) const = default;
};

// An entry with its lines, debits first.
struct EntryDetail {
    Entry entry;
    OptId reversed_by;  // the entry (not void) that reverses this one
    std::vector<EntryLine> lines;
    bool operator==(const EntryDetail&) const = default;
};

// A monthly recurring income or expense.
struct RecurringTemplate {
    Id id = 0;
    std::string kind;  // "Income" or "Expense"; "Invoice" or "Bill" for a document of lines
    std::string memo;
    Money amount;          // a document's: its total when the template was made
    Id account_id = 0;     // a document's: the account of lines naming none (0: none)
    Id cash_account_id = 0;  // none for a document
    int day_of_month = 1;
    std::optional<std::string> last_applied;  // YYYY-MM
    bool active = true;
    std::string account_name;  // empty when the account is gone
    std::string cash_name;
    OptId contact_id;  // a document's customer or supplier
    bool prices_include_vat = false;  // a document's: its lines' prices include VAT
    bool operator==(const RecurringTemplate&) const = default;
};

// ===================================================================== documents

struct Contact {
    Id id = 0;
    std::string name;
    std::string kind;  // "Customer", "Supplier" or "Both"
    std::string phone;
    std::string email;
    std::string tin;
    std::string address;
    bool active = true;
    OptId account_id;  // the income (customer) or expense (supplier) account its lines default to
    bool operator==(const Contact&) const = default;
};

// An invoice, bill or quotation.
struct Document {
    Id id = 0;
    std::string doctype;  // "Invoice", "Bill", "Quote", "Credit note" or "Debit note"
    std::string number;
    OptId contact_id;
    std::string doc_date;
    std::string due_date;  // a quotation's: valid until
    Money total;  // VAT included
    Money vat;
    Money paid;
    std::string status;  // "Open", "Part", "Paid", "Converted" or "Void"
    std::string memo;
    OptId journal_id;  // the entry that posted it; none for a quotation
    std::string created_at;
    std::string contact_name;  // empty when it names no contact
    bool prices_include_vat = false;  // its lines' unit prices include VAT
    std::optional<int> terms_days;    // payment terms the due date was worked from
    OptId credits_doc_id;             // a credit or debit note: the invoice or bill it credits
    std::string reason;               // a credit or debit note: one of CREDIT_REASONS
    std::string reason_text;          // the words of the reason "Other"
    Money credited;                   // an invoice or bill: what its notes took off
    // A document in a foreign currency: every amount above is in it; its rate (base units for
    // one unit of it) and the base amounts its entry booked, of which base_open is not settled.
    std::string currency;  // empty: the book's currency
    double fx_rate = 0;
    Money base_total, base_vat, base_open;
    bool operator==(const Document&) const = default;
};

// One line of a document, as stored: figures in money, each rounded to the cent.
struct DocumentLine {
    Id id = 0;
    Id document_id = 0;
    int position = 1;  // from 1
    OptId item_id;     // a stock item, or nothing for a free description
    std::string description;
    double qty = 1;
    std::string unit;
    Money unit_price;          // VAT included when the document's prices are
    Money discount;            // the amount taken off the line
    double discount_pct = 0;   // when the discount was given as a percentage
    std::string vat_category;  // one of VAT_CATEGORIES
    double vat_rate = 0;       // the rate its VAT was worked at (a fraction)
    OptId account_id;          // income or expense account; a quotation's may be empty
    Money net, vat, gross;     // a deemed line's VAT is shown, never charged: gross = net
    OptId credits_line_id;     // a credit or debit note's line: the line it credits
    bool operator==(const DocumentLine&) const = default;
};

// A document's lines of one VAT category, summed.
struct VatCategoryTotal {
    std::string category;  // in the order of VAT_CATEGORIES
    double rate = 0;
    Money net, vat;
    bool operator==(const VatCategoryTotal&) const = default;
};

// A document with what its printed form shows besides: the contact's details and the
// numbers of its latest EFRIS queue row.
struct PrintedDocument {
    Document document;
    std::string contact_tin;
    std::string contact_address;
    std::string contact_phone;
    std::string contact_email;
    std::optional<std::string> fiscal_no;
    std::optional<std::string> verification_code;
    std::vector<DocumentLine> lines;
    std::vector<VatCategoryTotal> by_category;
    Money deemed_vat;
    std::string credits_number;  // a credit or debit note: the number of what it credits
    // URA's e-invoice block, filled once the document is fiscalised (empty before)
    std::string efris_device_no;
    std::string efris_issued_at;  // "YYYY-MM-DD HH:MM:SS"
    std::string efris_qr;         // what the QR code holds: URA's validation address
    bool efris_offline = false;   // issued while URA could not be reached
    bool operator==(const PrintedDocument&) const = default;
};

// ===================================================================== tax and payroll

// A row of the tax register.
struct RegisteredTax {
    Id id = 0;
    std::string name;
    double rate = 0;  // a fraction of the basis; 0 when the basis is "Fixed"
    Money amount;     // what a "Fixed" row charges each period; zero for every other basis
    std::string basis;
    std::string authority;
    bool active = true;
    bool operator==(const RegisteredTax&) const = default;
};

struct Employee {
    Id id = 0;
    std::string name;
    std::string role;  // job title
    Money gross_salary;
    double commission_pct = 0;
    std::string phone;
    std::string tin;
    std::string nssf_no;
    std::string bank;
    bool active = true;
    bool operator==(const Employee&) const = default;
};

// What one employee was paid in one payroll run.
struct Payment {
    Id id = 0;
    OptId employee_id;
    std::string employee_name;  // the name at the time of the run
    std::string period;         // YYYY-MM
    Money gross;
    Money paye;
    Money nssf_employee;
    Money nssf_employer;
    Money lst;
    Money commission;
    Money net;
    OptId journal_id;
    std::string created_at;
    std::string paye_table;   // the dated table PAYE was worked by
    bool indicative = false;  // that table or band is unconfirmed law
    Money paye_refund;   // PAYE of earlier months refunded with this pay (in net)
    std::string lst_table;        // the dated table LST was taken by; empty: an amount given
    bool lst_indicative = false;  // that LST band is unconfirmed law
    bool operator==(const Payment&) const = default;
};

// ===================================================================== stock and fixed assets

struct Item {
    Id id = 0;
    std::string name;
    std::string unit;
    Money cost_price;
    Money selling_price;
    double qty = 0;  // in stock
    double reorder_level = 0;
    bool active = true;
    OptId income_account_id;   // where its sales lines post (empty: the contact's, the document's)
    OptId expense_account_id;  // where its purchase lines post
    bool operator==(const Item&) const = default;
};

// Production of one item over a period.
struct ProductionRow {
    std::string item_name;
    double produced = 0;
    int batches = 0;
    std::string unit;  // the item's unit, empty when the item is gone
    bool operator==(const ProductionRow&) const = default;
};

struct Asset {
    Id id = 0;
    std::string name;
    std::string acquired;  // date
    Money cost;
    double life_years = 5;
    Money salvage;
    Money accum_dep;
    std::optional<std::string> last_dep_period;  // YYYY-MM
    bool active = true;
    bool operator==(const Asset&) const = default;
};

// ===================================================================== reconciliation and EFRIS

// A line of a bank or cash account as reconciliation lists it.
struct BankLine {
    Id line_id = 0;
    std::string entry_date;
    std::string memo;
    Money debit;
    Money credit;
    bool operator==(const BankLine&) const = default;
};

// An invoice in the EFRIS queue.
struct EfrisQueueRow {
    Id id = 0;
    OptId doc_id;
    std::string invoice_no;
    std::string doc_date;
    std::string buyer;
    std::string buyer_tin;
    Money net;
    Money vat;
    Money total;
    std::string status;  // "Pending", "Exported", "Submitted", "Fiscalised" or "Rejected"
    std::optional<std::string> fiscal_no;
    std::optional<std::string> verification_code;
    std::string created_at;
    // fiscalised directly with URA
    std::string doctype = "Invoice";  // or "Credit note"
    std::string ura_invoice_id;
    std::string device_no;
    std::string issued_at;  // "YYYY-MM-DD HH:MM:SS"
    std::string qr_code;    // what the printed QR code holds
    bool offline = false;   // issued while URA could not be reached, uploaded later
    std::string last_message;  // URA's (or the connection's) message of the last failed attempt
    std::string application_ref;  // a credit note: URA's application reference
    std::string approval_status;  // and its state: "Submitted", "Approved", "Rejected", "Voided"
    bool operator==(const EfrisQueueRow&) const = default;
};

// ===================================================================== users and audit

// A user; the signed-in user is one too. Password and PIN digests stay in the engine.
struct User {
    std::string username;
    std::string full_name;
    std::string role;  // one of ROLES
    Id id = 0;
    bool active = true;
    bool has_pin = false;
    bool operator==(const User&) const = default;
};

struct AuditEntry {
    Id id = 0;
    std::string ts;  // local timestamp
    std::string username;
    std::string action;
    std::string details;
    bool operator==(const AuditEntry&) const = default;
};

// ===================================================================== attachments

// A file kept with an entry or a document; its bytes live in the book once per content.
struct Attachment {
    Id id = 0;
    OptId journal_id;   // the entry it belongs to, or
    OptId document_id;  // the document it belongs to
    std::string name;   // the file's own name, as added
    std::string media_type;  // "application/pdf", "image/jpeg", …
    std::string sha256;      // of the content, lower-case hex
    std::int64_t size = 0;   // bytes
    std::string added_at;    // local timestamp
    std::string added_by;
    bool is_image() const { return media_type.rfind("image/", 0) == 0; }
    bool operator==(const Attachment&) const = default;
};

}  // namespace core
