// Customers and suppliers, and the creation of sales invoices, quotations and supplier
// bills from their lines (or from one amount, as a one-line document), with their numbering.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ledger/document_lines.h"

namespace core {

namespace doc_lines {

bool number_taken(const std::string& doctype, const std::string& number) {
    return q1("SELECT 1 FROM documents WHERE doctype = ? AND number = ? LIMIT 1",
              {doctype, number}).has_value();
}

namespace {
// The stored counter as a whole number; absent, empty or unreadable text counts as 1.
long long counter_value(const std::string& text) {
    std::string t = trim(text);
    long long n = 1;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return r.ec == std::errc() ? n : 1;
}
}  // namespace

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

Id insert(const Header& h) {
    _check_date(h.doc_date);
    _check_optional_date(h.due_date);
    const bool fx = !h.currency.empty();
    return ex("INSERT INTO documents(doctype, number, contact_id, doc_date, due_date, total, vat, "
              "paid, status, memo, journal_id, created_at, prices_include_vat, terms_days, "
              "credits_doc_id, reason, reason_text, credited, currency, fx_rate, base_total, "
              "base_vat, base_open) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {h.doctype, h.number, Value(h.contact_id), h.doc_date, h.due_date, h.total, h.vat,
               _document_status(Money(), h.credited, h.total, h.credits_doc_id.has_value()), h.memo, Value(h.journal_id),
               now_ts(), h.prices_include_vat ? 1 : 0, Value(h.terms_days),
               Value(h.credits_doc_id), h.reason, h.reason_text, h.credited,
               fx ? Value(h.currency) : Value(), fx ? Value(h.fx_rate) : Value(),
               fx ? Value(h.base_total) : Value(), fx ? Value(h.base_vat) : Value(),
               fx ? Value(h.base_open) : Value()});
}

void enqueue_quietly(Id doc_id) {
    // its write runs in an inner scope whose failure is dropped: the invoice stands, the
    // queue row can be added later
    try {
        tx([&] { efris_enqueue(doc_id); });
    } catch (const std::exception&) {
    }
}

}  // namespace doc_lines

std::string _document_status(Money paid, Money credited, Money total, bool note) {
    if (paid.below_cent() && credited.below_cent()) return "Open";
    if (paid + credited < total - Money::from_units(50)) return "Part";
    if (!paid.below_cent()) return "Paid";
    return note ? "Applied" : "Credited";
}

namespace {

using namespace doc_lines;

const char* or_word(const std::string& memo, const char* word) {
    return memo.empty() ? word : memo.c_str();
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

// A document given as one amount: one line of that net, the VAT as typed and the account.
DocumentTotals single_amount(const char* word, Money net, Money vat, OptId account,
                             const std::string& memo) {
    DocumentLine l;
    l.description = or_word(memo, word);
    l.unit_price = net;
    l.vat_category = vat.is_zero() ? "exempt" : "standard";
    l.vat_rate = vat.is_zero() ? 0.0 : *vat.ratio_to(net);
    l.account_id = account;
    l.net = net;
    l.vat = vat;
    l.gross = net + vat;
    DocumentTotals t;
    t.lines = {l};
    t.net = net;
    t.vat = vat;
    t.total = (net + vat).cents();
    t.by_category = by_category(t.lines);
    return t;
}

constexpr int MAX_TERMS_DAYS = 3650;

std::optional<int> check_terms(std::optional<int> days) {
    if (days && (*days < 0 || *days > MAX_TERMS_DAYS))
        throw Error("Payment terms are a number of days from 0 to 3650.");
    return days;
}

// What the header of a document of lines checks, and its due date from the terms.
std::pair<std::string, std::optional<int>> checked_header(const DocumentInput& in,
                                                          const char* kind) {
    _check_date(in.doc_date);
    _check_optional_date(in.due_date);
    _check_line(in.number, std::string(kind) + " number");
    _check_text(in.memo, "memo");
    _check_contact(in.contact_id);
    std::optional<int> terms = check_terms(in.terms_days);
    if (!terms && in.contact_id) terms = contact_terms(*in.contact_id);
    std::string due = in.due_date;
    if (due.empty() && terms) due = add_days(in.doc_date, *terms);
    if (!due.empty() && due < in.doc_date) throw Error("The due date is before the document's date.");
    return {due, terms};
}

// Posts an invoice or bill of worked lines, moves its stock and stores it: the one scope
// every invoice and bill is written in.
Id post_document(const std::string& doctype, const DocumentInput& in, const DocumentTotals& t,
                 const std::string& due, std::optional<int> terms) {
    Side side = side_of(doctype);
    const char* word = side == Side::sale ? "Invoice" : "Bill";
    std::string desc = or_word(in.memo, word);
    // a foreign document posts its lines in base amounts at its rate, its receivable or
    // payable kept in its currency
    std::optional<DocFx> fx = document_fx(in.currency, in.fx_rate, in.doc_date);
    std::vector<DocumentLine> posted = t.lines;
    Money base_total = t.total, base_vat = t.vat;
    OptId control;
    if (fx) {
        base_total = foreign_to_base(t.total, fx->rate);
        base_vat = foreign_to_base(t.vat, fx->rate);
        posted = in_base(t.lines, fx->rate, base_total, base_vat);
        control = control_account(side, fx->currency);
    }
    StockPosting moved = move_stock(posted, side == Side::sale ? "Sale" : "Purchase", 1,
                                    in.number.empty() ? desc : in.number, in.doc_date);
    std::optional<StockPosting> stock;
    if (stock_in_ledger()) stock = moved;
    MoneyLines lines = entry(side, false, posted, base_total, base_vat, desc, stock, control);
    Id jid = _post_lines_tx(in.doc_date, desc, lines, in.number, side == Side::sale ? "Sale" : "Bill",
                            in.contact_id, in.created_by, false,
                            fx ? control_fx(lines, *control, t.total, fx->rate) : std::vector<LineFx>{});
    Header h{doctype, in.number, in.contact_id, in.doc_date, due, t.total, t.vat, in.memo, jid,
             in.prices_include_vat, terms, std::nullopt, "", "", Money(),
             fx ? fx->currency : "", fx ? fx->rate : 0, base_total, base_vat, base_total};
    Id doc = insert(h);
    store(doc, t.lines);
    if (fx) store_base(doc, posted);
    return doc;
}

Id create_invoice_tx(DocumentInput in, const DocumentTotals& t, bool take_number) {
    auto [due, terms] = checked_header(in, "invoice");
    if (in.number.empty() && take_number) in.number = next_number(INVOICE_NUMBERS, true);
    if (!in.number.empty() && number_taken("Invoice", in.number))
        throw Error("Invoice number " + in.number + " is already used.");
    Id doc = post_document("Invoice", in, t, due, terms);
    enqueue_quietly(doc);
    return doc;
}

Id create_bill_tx(const DocumentInput& in, const DocumentTotals& t) {
    auto [due, terms] = checked_header(in, "bill");
    // A supplier's bill entered twice would be paid twice.
    if (!in.again && !in.number.empty() &&
        q1("SELECT 1 FROM documents WHERE doctype = 'Bill' AND number = ? AND contact_id IS ? "
           "AND status IS NOT 'Void' LIMIT 1",
           {in.number, Value(in.contact_id)})) {
        auto who = in.contact_id ? q1("SELECT name FROM contacts WHERE id = ?", {*in.contact_id})
                                 : std::nullopt;
        throw NeedsConfirmation("Bill " + in.number + (who ? " of " + who->s("name") : "") +
                                " is already recorded.");
    }
    return post_document("Bill", in, t, due, terms);
}

Id create_quote_tx(DocumentInput in, const DocumentTotals& t, bool take_number) {
    auto [due, terms] = checked_header(in, "quote");
    if (in.number.empty() && take_number) in.number = next_number(QUOTE_NUMBERS, true);
    if (!in.number.empty() && number_taken("Quote", in.number))
        throw Error("Quotation number " + in.number + " is already used.");
    std::optional<DocFx> fx = document_fx(in.currency, in.fx_rate, in.doc_date);
    Header h{"Quote", in.number, in.contact_id, in.doc_date, due, t.total, t.vat, in.memo,
             std::nullopt, in.prices_include_vat, terms, std::nullopt, "", "", Money(),
             fx ? fx->currency : "", fx ? fx->rate : 0, Money(), Money(), Money()};
    Id doc = insert(h);
    store(doc, t.lines);
    return doc;
}

// The input of a document given as one amount.
DocumentInput single_input(const std::string& doc_date, OptId contact_id,
                           const std::string& due_date, const std::string& number,
                           const std::string& memo, const std::string& created_by) {
    DocumentInput in;
    in.doc_date = doc_date;
    in.contact_id = contact_id;
    in.due_date = due_date;
    in.number = number;
    in.memo = memo;
    in.created_by = created_by;
    return in;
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

void set_contact_account(Id contact_id, OptId account_id) {
    _check_contact(contact_id);
    if (account_id) _usable_account(*account_id, {"Income", "Expense"});
    ex("UPDATE contacts SET account_id = ? WHERE id = ?", {Value(account_id), contact_id});
}

void set_contact_terms(Id contact_id, std::optional<int> days) {
    _check_contact(contact_id);
    check_terms(days);
    ex("UPDATE contacts SET terms_days = ? WHERE id = ?", {Value(days), contact_id});
}

std::optional<int> contact_terms(Id contact_id) {
    auto r = q1("SELECT terms_days FROM contacts WHERE id = ?", {contact_id});
    if (!r) return std::nullopt;
    auto v = (*r)["terms_days"].opt_int();
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// ---------------------------------------------------------------- documents

DocumentTotals document_totals(const DocumentInput& doc, const std::string& doctype) {
    return work(doc, doctype);
}

Id create_invoice(const DocumentInput& doc) {
    return tx([&] { return create_invoice_tx(doc, work(doc, "Invoice"), true); });
}

Id create_bill(const DocumentInput& doc) {
    return tx([&] { return create_bill_tx(doc, work(doc, "Bill")); });
}

Id create_quote(const DocumentInput& doc) {
    return tx([&] { return create_quote_tx(doc, work(doc, "Quote"), true); });
}

Id create_invoice(const std::string& doc_date, OptId contact_id, Money net, Id income_account_id,
                  Money vat, const std::string& due_date, const std::string& number,
                  const std::string& memo, const std::string& created_by) {
    check_document("invoice", net, vat, number, memo, contact_id);
    _usable_account(income_account_id, {"Income"});
    return tx([&] {
        return create_invoice_tx(single_input(doc_date, contact_id, due_date, number, memo, created_by),
                                 single_amount("Invoice", net, vat, income_account_id, memo), false);
    });
}

Id create_quote(const std::string& doc_date, OptId contact_id, Money net, Money vat,
                const std::string& number, const std::string& memo, const std::string& valid_until) {
    check_document("quote", net, vat, number, memo, contact_id);
    return tx([&] {
        return create_quote_tx(single_input(doc_date, contact_id, valid_until, number, memo, ""),
                               single_amount("Quote", net, vat, std::nullopt, memo), false);
    });
}

Id add_recurring_document(const std::string& doctype, const DocumentInput& doc, int day_of_month) {
    if (doctype != "Invoice" && doctype != "Bill")
        throw Error("A recurring document is an invoice or a bill, not " + doctype + ".");
    _check_text(doc.memo, "memo");
    _check_contact(doc.contact_id);
    DocumentTotals t = work(doc, doctype);  // refused now what each month would refuse
    int day = std::clamp(day_of_month, 1, 31);
    return tx([&] {
        Id rid = ex("INSERT INTO recurring(kind, memo, amount, account_id, cash_account_id, "
                    "day_of_month, last_applied, active, contact_id, prices_include_vat) "
                    "VALUES (?, ?, ?, ?, NULL, ?, NULL, 1, ?, ?)",
                    {doctype, trim(doc.memo), t.total, Value(doc.account_id), day,
                     Value(doc.contact_id), doc.prices_include_vat ? 1 : 0});
        int position = 0;
        // stored as given: an item's or contact's account is the one it has when posted
        for (const auto& l : doc.lines)
            ex("INSERT INTO recurring_lines(recurring_id, position, item_id, description, qty, unit, "
               "unit_price, discount, discount_pct, vat_category, account_id) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {rid, ++position, Value(l.item_id), trim(l.description), l.qty, trim(l.unit), l.unit_price,
                l.discount, l.discount_pct, l.vat_category, Value(l.account_id)});
        return rid;
    });
}

std::vector<DocumentLineInput> recurring_lines(Id rid) {
    std::vector<DocumentLineInput> out;
    each("SELECT * FROM recurring_lines WHERE recurring_id = ? ORDER BY position, id", {rid},
         [&](const Row& r) {
             DocumentLineInput l;
             l.item_id = r["item_id"].opt_int();
             l.description = r.s("description");
             l.qty = r.d("qty");
             l.unit = r.s("unit");
             l.unit_price = r.m("unit_price");
             l.discount = r.m("discount");
             l.discount_pct = r.d("discount_pct");
             l.vat_category = r.s("vat_category");
             l.account_id = r["account_id"].opt_int();
             out.push_back(std::move(l));
         });
    return out;
}

Id convert_quote(Id quote_id, Id income_account_id, const std::string& created_by) {
    auto quote = q1("SELECT * FROM documents WHERE id = ?", {quote_id});
    if (!quote) throw Error("Document " + std::to_string(quote_id) + " does not exist.");
    if (quote->s("doctype") != "Quote")
        throw Error("Document " + std::to_string(quote_id) + " is not a quotation.");
    if (quote->s("status") != "Open") throw Error("This quotation was already converted.");
    _usable_account(income_account_id, {"Income"});
    return tx([&] {
        // the quotation's lines as they were worked: its figures do not move
        DocumentTotals t;
        for (auto l : read(quote_id)) {
            l.id = 0;
            l.document_id = 0;
            if (!l.account_id) l.account_id = income_account_id;
            t.net += l.net;
            (l.vat_category == "deemed" ? t.deemed_vat : t.vat) += l.vat;
            t.lines.push_back(l);
        }
        t.total = t.net + t.vat;
        t.by_category = by_category(t.lines);
        DocumentInput in = single_input(today(), (*quote)["contact_id"].opt_int(), "",
                                        next_invoice_number(), quote->s("memo"), created_by);
        in.prices_include_vat = quote->i("prices_include_vat") != 0;
        in.currency = quote->s("currency");  // at the rate of the invoice's own date
        Id inv = create_invoice_tx(in, t, false);
        ex("UPDATE documents SET status = 'Converted' WHERE id = ?", {quote_id});
        return inv;
    });
}

Id create_bill(const std::string& doc_date, OptId contact_id, Money net, Id expense_account_id,
               Money vat, const std::string& due_date, const std::string& number,
               const std::string& memo, const std::string& created_by, bool again) {
    check_document("bill", net, vat, number, memo, contact_id);
    _usable_account(expense_account_id, {"Expense"});
    DocumentInput in = single_input(doc_date, contact_id, due_date, number, memo, created_by);
    in.again = again;
    return tx([&] {
        return create_bill_tx(in, single_amount("Bill", net, vat, expense_account_id, memo));
    });
}

}  // namespace core
