// Customers and suppliers, sales invoices, quotations, supplier bills, their payments,
// invoice numbering and aging of what is still owed.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "store/store.h"

namespace core {

namespace {

const char* or_word(const std::string& memo, const char* word) {
    return memo.empty() ? word : memo.c_str();
}

Id account_id_of(const char* code) { return required_account(code).id; }

Id insert_document(const std::string& doctype, const std::string& number, OptId contact_id,
                   const std::string& doc_date, const std::string& due_date, Money total,
                   Money vat, const std::string& memo, OptId journal_id) {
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
void check_document(const char* kind, Money net, Money vat, const std::string& number,
                    const std::string& memo, OptId contact_id) {
    _check_money(net, "amount", Sign::positive);
    _check_money(vat, "VAT", Sign::not_negative);
    _check_money(net + vat, "amount");
    _check_line(number, std::string(kind) + " number");
    _check_text(memo, "memo");
    _check_contact(contact_id);
}

// A document's net and VAT as given, checked and in money.
std::pair<Money, Money> document_amounts(double net, double vat) {
    _check_number(net, "amount", Sign::positive);
    _check_number(vat, "VAT", Sign::not_negative);
    _check_number(net + vat, "amount");
    return {*Money::of(net), *Money::of(vat)};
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

Id create_invoice_tx(const std::string& doc_date, OptId contact_id, Money net, Id income_account_id,
                     Money vat, const std::string& due_date, const std::string& number,
                     const std::string& memo, const std::string& created_by) {
    check_document("invoice", net, vat, number, memo, contact_id);
    _usable_account(income_account_id, {"Income"});
    if (!number.empty() && invoice_number_taken(number))
        throw Error("Invoice number " + number + " is already used.");
    Id receivable = account_id_of("1100");
    OptId vat_account = !vat.is_zero() ? OptId(account_id_of("2100")) : std::nullopt;
    Money total = (net + vat).cents();
    std::string desc = or_word(memo, "Invoice");
    MoneyLines lines = {{receivable, total, Money(), desc}, {income_account_id, Money(), net, desc}};
    if (vat_account) lines.push_back({*vat_account, Money(), vat, "VAT"});
    Id jid = _post_entry(doc_date, desc, lines, number, "Sale", contact_id, created_by);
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

void check_payment(Id doc_id, Money amount, Id cash_account_id) {
    _check_money(amount, "amount", Sign::positive);
    Row doc = payable_document(doc_id);
    _usable_account(cash_account_id, {}, true);
    Money owed = (doc.m("total") - doc.m("paid")).cents();
    if (amount > owed + Money::from_units(50))
        throw Error("Payment (" + money(amount) + ") exceeds the balance owed (" + money(owed) + ").");
}

// Days from one ISO date to another, or nothing when either is not a valid date.
std::optional<int> days_between(const std::string& from, const std::string& to) {
    auto parse = [](const std::string& s) -> std::optional<std::chrono::sys_days> {
        if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        std::chrono::year_month_day ymd{std::chrono::year(std::stoi(s.substr(0, 4))),
                                        std::chrono::month(std::stoi(s.substr(5, 2))),
                                        std::chrono::day(std::stoi(s.substr(8, 2)))};
        if (!ymd.ok()) return std::nullopt;
        return std::chrono::sys_days(ymd);
    };
    auto a = parse(from), b = parse(to);
    if (!a || !b) return std::nullopt;
    return static_cast<int>((*b - *a).count());
}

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
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return r.ec == std::errc() ? n : 1;
}

bool unpaid(const Row& d, Money owed) {
    std::string st = d.s("status");
    return owed > Money::from_units(50) && st != "Paid" && st != "Void" && st != "Converted";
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
    auto [n, v] = document_amounts(net, vat);
    return tx([&] {
        return create_invoice_tx(doc_date, contact_id, n, income_account_id, v, due_date, number,
                                 memo, created_by);
    });
}

Id create_quote(const std::string& doc_date, OptId contact_id, double net, double vat,
                const std::string& number, const std::string& memo, const std::string& valid_until) {
    auto [n, v] = document_amounts(net, vat);
    check_document("quote", n, v, number, memo, contact_id);
    return tx([&] {
        if (!number.empty() && number_taken("Quote", number))
            throw Error("Quotation number " + number + " is already used.");
        return insert_document("Quote", number, contact_id, doc_date, valid_until, (n + v).cents(),
                               v, memo, std::nullopt);
    });
}

Id convert_quote(Id quote_id, Id income_account_id, const std::string& created_by) {
    auto quote = q1("SELECT * FROM documents WHERE id = ?", {quote_id});
    if (!quote) throw Error("Document " + std::to_string(quote_id) + " does not exist.");
    if (quote->s("doctype") != "Quote")
        throw Error("Document " + std::to_string(quote_id) + " is not a quotation.");
    if (quote->s("status") != "Open") throw Error("This quotation was already converted.");
    Money net = (quote->m("total") - quote->m("vat")).cents();
    return tx([&] {
        Id inv = create_invoice_tx(today(), (*quote)["contact_id"].opt_int(), net,
                                   income_account_id, quote->m("vat"), "", next_invoice_number(),
                                   quote->s("memo"), created_by);
        ex("UPDATE documents SET status = 'Converted' WHERE id = ?", {quote_id});
        return inv;
    });
}

Id create_bill(const std::string& doc_date, OptId contact_id, double net, Id expense_account_id,
               double vat, const std::string& due_date, const std::string& number,
               const std::string& memo, const std::string& created_by, bool again) {
    auto [net_m, vat_m] = document_amounts(net, vat);
    check_document("bill", net_m, vat_m, number, memo, contact_id);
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
        OptId vat_account = !vat_m.is_zero() ? OptId(account_id_of("2100")) : std::nullopt;
        Money total = (net_m + vat_m).cents();
        std::string desc = or_word(memo, "Bill");
        MoneyLines lines = {{expense_account_id, net_m, Money(), desc}};
        if (vat_account) lines.push_back({*vat_account, vat_m, Money(), "VAT"});
        lines.push_back({payable, Money(), total, desc});
        Id jid = _post_entry(doc_date, desc, lines, number, "Bill", contact_id, created_by);
        return insert_document("Bill", number, contact_id, doc_date, due_date, total, vat_m, memo,
                               jid);
    });
}

// ---------------------------------------------------------------- payments

double pay_document(Id doc_id, double amount, Id cash_account_id, const std::string& pay_date,
                    const std::string& created_by) {
    Money paid = _money(amount, "amount", Sign::positive);
    check_payment(doc_id, paid, cash_account_id);
    return tx([&] { return _pay_document_tx(doc_id, paid, cash_account_id, pay_date, created_by); })
        .to_double();
}

Money _pay_document_tx(Id doc_id, Money amount, Id cash_account_id, const std::string& pay_date,
                       const std::string& created_by) {
    auto doc = std::optional<Row>(payable_document(doc_id));
    bool invoice = doc->s("doctype") == "Invoice";
    Id other = account_id_of(invoice ? "1100" : "2000");
    std::string number = doc->s("number");
    std::string memo = "Payment for " + (number.empty() ? doc->s("doctype") : number);
    const char* desc = invoice ? "Payment received" : "Bill payment";
    Id dr = invoice ? cash_account_id : other, cr = invoice ? other : cash_account_id;
    MoneyLines lines = {{dr, amount, Money(), desc}, {cr, Money(), amount, desc}};
    Id jid = _post_entry(pay_date, memo, lines, "", "Payment", (*doc)["contact_id"].opt_int(),
                         created_by);
    ex("UPDATE journal SET document_id = ? WHERE id = ?", {doc_id, jid});
    Money paid = (doc->m("paid") + amount).cents();
    std::string status = paid >= doc->m("total") - Money::from_units(50) ? "Paid" : "Part";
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
    Money current, d31_60, d61_90, d90p;  // the buckets, exact
    auto exact_bucket = [&](const std::string& b) -> Money& {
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
        Money owed = (d.m("total") - d.m("paid")).cents();
        if (!unpaid(d, owed)) return;
        std::string base = d.s("due_date").empty() ? d.s("doc_date") : d.s("due_date");
        int days = days_between(base, date).value_or(0);
        std::string bucket = bucket_of(days);
        exact_bucket(bucket) += owed;
        out.rows.push_back({d.s("number"), d.s("contact_name"), d.s("doc_date"), std::max(days, 0),
                            owed.to_double(), bucket});
    });
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const AgingRow& a, const AgingRow& b) { return a.days > b.days; });
    out.total = (current + d31_60 + d61_90 + d90p).cents().to_double();
    out.buckets = {current.cents().to_double(), d31_60.cents().to_double(),
                   d61_90.cents().to_double(), d90p.cents().to_double()};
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
