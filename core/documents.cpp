// Customers and suppliers, sales invoices, quotations, supplier bills, their payments,
// invoice numbering and aging of what is still owed.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "store.h"

namespace core {

namespace {

// The result may point into memo, so it is good only as long as memo lives; the callers copy it
// into a string at once.
const char* or_word(const std::string& memo, const char* word) {
    return memo.empty() ? word : memo.c_str();
}

Id account_id_of(const char* code) { return required_account(code).id; }

// Each document starts with nothing paid and status Open; a quotation has no journal entry and
// passes none. For invoices and bills the due date is first checked here, after the journal entry
// was posted, so those callers need the tx around both steps.
Id insert_document(const std::string& doctype, const std::string& number, OptId contact_id,
                   const std::string& doc_date, const std::string& due_date, double total,
                   double vat, const std::string& memo, OptId journal_id) {
    _check_date(doc_date);
    _check_optional_date(due_date);
    return ex("INSERT INTO documents(doctype, number, contact_id, doc_date, due_date, total, vat, "
              "paid, status, memo, journal_id, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 'Open', ?, ?, ?)",
              {doctype, number, Value(contact_id), doc_date, due_date, total, vat, memo,
               Value(journal_id), now_ts()});
}

// The fiscal queue must never stop or undo an invoice: its write runs in an inner scope
// whose failure is dropped.
void enqueue_quietly(Id doc_id) {
    try {
        tx([&] { efris_enqueue(doc_id); });
    } catch (const std::exception&) {
        // the invoice stands; the queue row can be added later
    }
}

// What every document checks before it writes: its amounts, texts and contact.
void check_document(const char* kind, double net, double vat, const std::string& number,
                    const std::string& memo, OptId contact_id) {
    _check_number(net, "amount", Sign::positive);
    _check_number(vat, "VAT", Sign::not_negative);
    _check_number(net + vat, "amount");
    _check_line(number, std::string(kind) + " number");
    _check_text(memo, "memo");
    _check_contact(contact_id);
}

bool number_taken(const std::string& doctype, const std::string& number) {
    return q1("SELECT 1 FROM documents WHERE doctype = ? AND number = ? LIMIT 1",
              {doctype, number}).has_value();
}

bool invoice_number_taken(const std::string& number) { return number_taken("Invoice", number); }

// The counters of invoice and quotation numbers: prefix setting, counter setting, default prefix.
struct Numbering {
    const char* doctype;
    const char* prefix_key;
    const char* counter_key;
    const char* default_prefix;
};
constexpr Numbering INVOICE_NUMBERS{"Invoice", "invoice_prefix", "next_invoice_no", "INV-"};
constexpr Numbering QUOTE_NUMBERS{"Quote", "quote_prefix", "next_quote_no", "Q-"};

long long counter_value(const std::string& text);

// The counter's next free number (a number typed by hand may have taken the counter's next
// ones already); with `take`, the counter moves past it.
std::string next_number(const Numbering& kind, bool take) {
    std::string prefix = get_setting(kind.prefix_key, kind.default_prefix);
    long long n = counter_value(get_setting(kind.counter_key, "1"));
    for (;; ++n) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%04lld", n);
        if (!number_taken(kind.doctype, prefix + digits)) {
            if (take) set_setting(kind.counter_key, std::to_string(n + 1));
            return prefix + digits;
        }
    }
}

Id create_invoice_tx(const std::string& doc_date, OptId contact_id, double net, Id income_account_id,
                     double vat, const std::string& due_date, const std::string& number,
                     const std::string& memo, const std::string& created_by) {
    check_document("invoice", net, vat, number, memo, contact_id);
    _usable_account(income_account_id, {"Income"});
    if (!number.empty() && invoice_number_taken(number))
        throw Error("Invoice number " + number + " is already used.");
    Id receivable = account_id_of("1100");
    OptId vat_account = vat != 0 ? OptId(account_id_of("2100")) : std::nullopt;
    double total = round2(net + vat);
    std::string desc = or_word(memo, "Invoice");
    JournalLines lines = {{receivable, total, 0, desc}, {income_account_id, 0, net, desc}};
    if (vat_account) lines.push_back({*vat_account, 0, vat, "VAT"});
    Id jid = post_journal(doc_date, desc, lines, number, "Sale", contact_id, created_by);
    Id doc = insert_document("Invoice", number, contact_id, doc_date, due_date, total, vat, memo, jid);
    enqueue_quietly(doc);
    return doc;
}

// The document a payment goes to: an invoice or bill that exists and is not void.
Row payable_document(Id doc_id) {
    auto doc = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
    const std::string n = std::to_string(doc_id);
    if (!doc) throw Error("Document " + n + " does not exist.");
    std::string type = doc->s("doctype");
    if (type != "Invoice" && type != "Bill") throw Error("Payments apply to invoices and bills only.");
    if (doc->s("status") == "Void") throw Error("Document " + n + " is void.");
    return *doc;
}

void check_payment(Id doc_id, double amount, Id cash_account_id) {
    _check_number(amount, "amount", Sign::positive);
    Row doc = payable_document(doc_id);
    _usable_account(cash_account_id, {}, true);
    // The half cent allowed below absorbs rounding noise without letting a whole cent through:
    // with total 100 and paid 40, a payment of 60 passes and 60.01 is refused.
    double owed = round2(doc.d("total") - doc.d("paid"));
    if (amount > owed + 0.005)
        throw Error("Payment (" + money(amount) + ") exceeds the balance owed (" + money(owed) + ").");
}

// Days from one ISO date to another, or nothing when either is not a valid date.
std::optional<int> days_between(const std::string& from, const std::string& to) {
    auto parse = [](const std::string& s) -> std::optional<std::chrono::sys_days> {
        if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
        // Every position is known to be a digit before std::stoi runs, so stoi cannot throw on odd
        // text.
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        std::chrono::year_month_day ymd{std::chrono::year(std::stoi(s.substr(0, 4))),
                                        std::chrono::month(std::stoi(s.substr(5, 2))),
                                        std::chrono::day(std::stoi(s.substr(8, 2)))};
        // Refuses well-formed dates that do not exist, such as 2024-02-30.
        if (!ymd.ok()) return std::nullopt;
        return std::chrono::sys_days(ymd);
    };
    auto a = parse(from), b = parse(to);
    if (!a || !b) return std::nullopt;
    // Negative when `to` lies before `from`; 2024-01-31 to 2024-03-01 gives 30.
    return static_cast<int>((*b - *a).count());
}

// Upper bounds are inclusive: 30 is current, 31 is d31_60, 90 is d61_90 and 91 is d90p. Negative
// days, meaning not yet due, are current too.
std::string bucket_of(int days) {
    if (days <= 30) return "current";
    if (days <= 60) return "d31_60";
    if (days <= 90) return "d61_90";
    return "d90p";
}

// The stored counter as a whole number; absent, empty or unreadable text counts as 1.
long long counter_value(const std::string& text) {
    std::string t = trim(text);
    long long n = 1;
    // Only the beginning has to be a number, so "12a" gives 12; one too large for long long falls
    // back to 1.
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return r.ec == std::errc() ? n : 1;
}

// A remainder of half a cent or less counts as settled whatever the status says.
bool unpaid(const Row& d, double owed) {
    std::string st = d.s("status");
    return owed > 0.005 && st != "Paid" && st != "Void" && st != "Converted";
}

}  // namespace

// ---------------------------------------------------------------- contacts

std::vector<Contact> contacts(const std::optional<std::string>& kind, bool active_only) {
    std::string sql = "SELECT * FROM contacts WHERE 1 = 1";
    Params params;
    if (active_only) sql += " AND active = 1";
    if (kind && !kind->empty()) {
        sql += " AND (kind = ? OR kind = 'Both')";
        params.emplace_back(*kind);
    }
    return _records(_contact_of, sql + " ORDER BY name", params);
}

Id add_contact(const std::string& name, const std::string& kind, const std::string& phone,
               const std::string& email, const std::string& tin, const std::string& address) {
    // The match is exact, including upper and lower case.
    if (std::find(CONTACT_KINDS.begin(), CONTACT_KINDS.end(), kind) == CONTACT_KINDS.end())
        throw Error("A contact is a Customer, a Supplier or Both, not " + kind + ".");
    _check_text(phone, "phone");
    _check_text(email, "e-mail");
    _check_text(tin, "TIN");
    _check_text(address, "address");
    return ex("INSERT INTO contacts(name, kind, phone, email, tin, address, active) "
              "VALUES (?, ?, ?, ?, ?, ?, 1)",
              {_check_name(name), kind, phone, email, tin, address});
}

// ---------------------------------------------------------------- documents

Id create_invoice(const std::string& doc_date, OptId contact_id, double net, Id income_account_id,
                  double vat, const std::string& due_date, const std::string& number,
                  const std::string& memo, const std::string& created_by) {
    // One transaction, so that the journal entry and the document are kept together or not at all.
    return tx([&] {
        return create_invoice_tx(doc_date, contact_id, net, income_account_id, vat, due_date,
                                 number, memo, created_by);
    });
}

Id create_quote(const std::string& doc_date, OptId contact_id, double net, double vat,
                const std::string& number, const std::string& memo, const std::string& valid_until) {
    check_document("quote", net, vat, number, memo, contact_id);
    return tx([&] {
        if (!number.empty() && number_taken("Quote", number))
            throw Error("Quotation number " + number + " is already used.");
        return insert_document("Quote", number, contact_id, doc_date, valid_until,
                               round2(net + vat), vat, memo, std::nullopt);
    });
}

Id convert_quote(Id quote_id, Id income_account_id, const std::string& created_by) {
    auto quote = q1("SELECT * FROM documents WHERE id = ?", {quote_id});
    if (!quote) throw Error("Document " + std::to_string(quote_id) + " does not exist.");
    if (quote->s("doctype") != "Quote")
        throw Error("Document " + std::to_string(quote_id) + " is not a quotation.");
    // Only an Open quotation can be converted, which together with the status set below stops a
    // second invoice from the same one.
    if (quote->s("status") != "Open") throw Error("This quotation was already converted.");
    // The document row holds total and VAT but no net, so it is worked back: 1180 less 180 gives
    // 1000.
    double net = round2(quote->d("total") - quote->d("vat"));
    return tx([&] {
        // The invoice carries today's date, not the quotation's, and has no due date, so aging
        // counts from the invoice date. Its number is taken in the same transaction.
        Id inv = create_invoice_tx(today(), (*quote)["contact_id"].opt_int(), net,
                                   income_account_id, quote->d("vat"), "", next_invoice_number(),
                                   quote->s("memo"), created_by);
        ex("UPDATE documents SET status = 'Converted' WHERE id = ?", {quote_id});
        return inv;
    });
}

Id create_bill(const std::string& doc_date, OptId contact_id, double net, Id expense_account_id,
               double vat, const std::string& due_date, const std::string& number,
               const std::string& memo, const std::string& created_by, bool again) {
    check_document("bill", net, vat, number, memo, contact_id);
    _usable_account(expense_account_id, {"Expense"});
    return tx([&] {
        // A supplier's bill entered twice would be paid twice.
        if (!again && !number.empty() &&
            q1("SELECT 1 FROM documents WHERE doctype = 'Bill' AND number = ? AND contact_id IS ? "
               "AND status IS NOT 'Void' LIMIT 1",
               {number, Value(contact_id)})) {
            auto who = contact_id ? q1("SELECT name FROM contacts WHERE id = ?", {*contact_id})
                                  : std::nullopt;
            throw NeedsConfirmation("Bill " + number + (who ? " of " + who->s("name") : "") +
                                    " is already recorded.");
        }
        Id payable = account_id_of("2000");
        OptId vat_account = vat != 0 ? OptId(account_id_of("2100")) : std::nullopt;
        double total = round2(net + vat);
        std::string desc = or_word(memo, "Bill");
        JournalLines lines = {{expense_account_id, net, 0, desc}};
        if (vat_account) lines.push_back({*vat_account, vat, 0, "VAT"});
        lines.push_back({payable, 0, total, desc});
        Id jid = post_journal(doc_date, desc, lines, number, "Bill", contact_id, created_by);
        return insert_document("Bill", number, contact_id, doc_date, due_date, total, vat, memo, jid);
    });
}

// ---------------------------------------------------------------- payments

double pay_document(Id doc_id, double amount, Id cash_account_id, const std::string& pay_date,
                    const std::string& created_by) {
    check_payment(doc_id, amount, cash_account_id);
    return tx([&] { return _pay_document_tx(doc_id, amount, cash_account_id, pay_date, created_by); });
}

// Must run inside tx, and after the checks of check_payment: it does not itself compare the amount
// with the balance owed.
double _pay_document_tx(Id doc_id, double amount, Id cash_account_id, const std::string& pay_date,
                        const std::string& created_by) {
    // Read again here, inside the transaction, so that the new paid sum builds on the row as it
    // now stands.
    auto doc = std::optional<Row>(payable_document(doc_id));
    bool invoice = doc->s("doctype") == "Invoice";
    Id other = account_id_of(invoice ? "1100" : "2000");
    std::string number = doc->s("number");
    std::string memo = "Payment for " + (number.empty() ? doc->s("doctype") : number);
    const char* desc = invoice ? "Payment received" : "Bill payment";
    // A receipt debits cash and credits receivables; a payment to a supplier debits payables and
    // credits cash.
    JournalLines lines = invoice ? JournalLines{{cash_account_id, amount, 0, desc}, {other, 0, amount, desc}}
                                 : JournalLines{{other, amount, 0, desc}, {cash_account_id, 0, amount, desc}};
    Id jid = post_journal(pay_date, memo, lines, "", "Payment", (*doc)["contact_id"].opt_int(),
                          created_by);
    // post_journal is not told of the document, so the link from the entry to it is set
    // afterwards.
    ex("UPDATE journal SET document_id = ? WHERE id = ?", {doc_id, jid});
    double paid = round2(doc->d("paid") + amount);
    // The same half cent as in check_payment: with total 100 and paid 40, paying 60 gives Paid and
    // paying 30 gives Part.
    std::string status = paid >= doc->d("total") - 0.005 ? "Paid" : "Part";
    ex("UPDATE documents SET paid = ?, status = ? WHERE id = ?", {paid, status, doc_id});
    return paid;
}

// ---------------------------------------------------------------- lists, numbers, aging

std::vector<Document> open_documents(const std::string& doctype) {
    return _records(_document_of,
                    "SELECT d.*, c.name AS contact_name FROM documents d "
                    "LEFT JOIN contacts c ON c.id = d.contact_id "
                    "WHERE d.doctype = ? AND d.status IS NOT 'Void' "
                    "ORDER BY d.doc_date DESC, d.id DESC",
                    {doctype});
}

std::string next_invoice_number() { return tx([] { return next_number(INVOICE_NUMBERS, true); }); }

std::string next_quote_number() { return tx([] { return next_number(QUOTE_NUMBERS, true); }); }

std::string upcoming_quote_number() { return next_number(QUOTE_NUMBERS, false); }

Aging aged_documents(const std::string& doctype, const std::string& as_of) {
    std::string date = as_of.empty() ? today() : _check_date(as_of);
    Aging out;
    Exact current, d31_60, d61_90, d90p;  // the buckets, exact
    // The names must match those of bucket_of; any other name lands in d90p.
    auto exact_bucket = [&](const std::string& b) -> Exact& {
        return b == "current" ? current : b == "d31_60" ? d31_60 : b == "d61_90" ? d61_90 : d90p;
    };
    // The documents of open_documents, streamed, with the settled ones already left out by
    // the query: aging holds only its own rows however many documents the book has.
    each("SELECT d.number, d.doc_date, d.due_date, d.total, d.paid, d.status, "
         "c.name AS contact_name FROM documents d "
         "LEFT JOIN contacts c ON c.id = d.contact_id "
         "WHERE d.doctype = ? AND d.status IS NOT 'Void' AND d.status IS NOT 'Paid' "
         "AND d.status IS NOT 'Converted' ORDER BY d.doc_date DESC, d.id DESC",
         {doctype}, [&](const Row& d) {
        double owed = (Exact::of(d.d("total")) - Exact::of(d.d("paid"))).cents();
        // The query has already dropped settled statuses; this also drops rows whose balance is
        // zero though their status does not say so.
        if (!unpaid(d, owed)) return;
        std::string base = d.s("due_date").empty() ? d.s("doc_date") : d.s("due_date");
        // Counts from the due date, or from the document date when there is none. A date that
        // cannot be read gives 0 days and so the current bucket.
        int days = days_between(base, date).value_or(0);
        std::string bucket = bucket_of(days);
        exact_bucket(bucket) += Exact::of(owed);
        // A document not yet due is shown with 0 days instead of a negative number.
        out.rows.push_back({d.s("number"), d.s("contact_name"), d.s("doc_date"), std::max(days, 0),
                            owed, bucket});
    });
    // The sort is stable, so documents with equal days keep the query's order, newest first.
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const AgingRow& a, const AgingRow& b) { return a.days > b.days; });
    // Added from the exact sums, not from the bucket figures converted on the next line.
    out.total = (current + d31_60 + d61_90 + d90p).cents();
    out.buckets = {current.cents(), d31_60.cents(), d61_90.cents(), d90p.cents()};
    return out;
}

std::optional<PrintedDocument> document_for_print(Id doc_id) {
    return _record(_printed_document_of, "SELECT d.*, c.name AS contact_name, c.tin AS contact_tin, "
              "c.address AS contact_address, c.phone AS contact_phone, "
              "c.email AS contact_email, e.fiscal_no, e.verification_code "
              "FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id "
              "LEFT JOIN efris_queue e ON e.id = (SELECT MAX(id) FROM efris_queue "
              "WHERE doc_id = d.id) WHERE d.id = ?",
              {doc_id});
}

}  // namespace core
