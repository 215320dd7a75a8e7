// Payments on documents and refunds of credit and debit notes, the document lists, aging
// of what is still owed, and a document as it is printed.
#include <algorithm>
#include <chrono>
#include <cctype>

#include "ledger/document_lines.h"

namespace core {

namespace {

Id account_id_of(const char* code) { return required_account(code).id; }

// The document a payment goes to: an invoice or bill, or a credit or debit note being
// refunded, that exists and is not void.
Row payable_document(Id doc_id) {
    auto doc = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
    const std::string n = std::to_string(doc_id);
    if (!doc) throw Error("Document " + n + " does not exist.");
    std::string type = doc->s("doctype");
    if (type == "Quote") throw Error("Payments apply to invoices and bills only.");
    if (doc->s("status") == "Void") throw Error("Document " + n + " is void.");
    return *doc;
}

Money owed_on(const Row& doc) { return (doc.m("total") - doc.m("paid") - doc.m("credited")).cents(); }

void check_payment(Id doc_id, Money amount, Id cash_account_id) {
    _check_money(amount, "amount", Sign::positive);
    Row doc = payable_document(doc_id);
    _usable_account(cash_account_id, {}, true);
    Money owed = owed_on(doc);
    const std::string cur = doc.s("currency");
    if (amount > owed + Money::from_units(50))
        throw Error("Payment (" + money_in(amount, cur) + ") exceeds the balance owed (" +
                    money_in(owed, cur) + ").");
    auto kept = _foreign_currency(cash_account_id);
    if (kept && *kept != cur) {
        std::string shown = doc.s("number").empty() ? doc.s("doctype") : doc.s("number");
        throw Error("Account " + account(cash_account_id)->code + " is kept in " + *kept + "; " +
                    shown + " is in " + (cur.empty() ? base_currency() : cur) + ".");
    }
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

}  // namespace

// ---------------------------------------------------------------- payments

Money pay_document(Id doc_id, Money amount, Id cash_account_id, const std::string& pay_date,
                   const std::string& created_by, std::optional<double> fx_rate) {
    check_payment(doc_id, amount, cash_account_id);
    return tx([&] { return _pay_document_tx(doc_id, amount, cash_account_id, pay_date, created_by, fx_rate); });
}

Money _pay_document_tx(Id doc_id, Money amount, Id cash_account_id, const std::string& pay_date,
                       const std::string& created_by, std::optional<double> fx_rate) {
    auto doc = std::optional<Row>(payable_document(doc_id));
    std::string type = doc->s("doctype");
    bool sale = doc_lines::side_of(type) == doc_lines::Side::sale;
    // money comes in on an invoice and on a supplier's refund of a debit note
    bool money_in = type == "Invoice" || type == "Debit note";
    Id other = account_id_of(sale ? "1100" : "2000");
    std::string number = doc->s("number");
    bool refund = type == "Credit note" || type == "Debit note";
    std::string memo = (refund ? "Refund for " : "Payment for ") + (number.empty() ? type : number);
    const char* desc = refund ? (money_in ? "Refund received" : "Refund paid")
                              : (money_in ? "Payment received" : "Bill payment");
    Id dr = money_in ? cash_account_id : other, cr = money_in ? other : cash_account_id;
    MoneyLines lines = {{dr, amount, Money(), desc}, {cr, Money(), amount, desc}};
    std::vector<LineFx> fx;
    const std::string cur = doc->s("currency");
    double pay_rate = 0;
    if (cur.empty() && fx_rate)
        throw Error((number.empty() ? type : number) + " is in " + base_currency() +
                    ": a payment on it takes no exchange rate.");
    if (!cur.empty()) {
        // the cash at the payment's rate, the receivable (payable) at the document's: what
        // differs is the exchange gain or loss realised
        check_payment(doc_id, amount, cash_account_id);
        double rate = pay_rate = _required_rate(cur, pay_date, fx_rate);
        Id control = doc_lines::posted_control(doc->i("journal_id"), cur);
        Money cash = foreign_to_base(amount, rate), settled = doc_lines::settled_base(*doc, amount);
        Money gain = money_in ? cash - settled : settled - cash;
        LineFx cash_fx = _foreign_currency(cash_account_id) ? LineFx{true, amount, rate} : LineFx{false, Money(), 0};
        LineFx control_fx{true, amount, doc->d("fx_rate")};
        lines = money_in ? MoneyLines{{cash_account_id, cash, Money(), desc}, {control, Money(), settled, desc}}
                         : MoneyLines{{control, settled, Money(), desc}, {cash_account_id, Money(), cash, desc}};
        fx = money_in ? std::vector<LineFx>{cash_fx, control_fx} : std::vector<LineFx>{control_fx, cash_fx};
        if (!gain.is_zero()) {
            Id gains = _exchange_gains_account();
            const char* what = gain > Money() ? "Exchange gain" : "Exchange loss";
            lines.push_back(gain > Money() ? MoneyLine{gains, Money(), gain, what}
                                           : MoneyLine{gains, -gain, Money(), what});
            fx.push_back({false, Money(), 0});
        }
        memo += " (" + cur + " " + amount.grouped() + " @ " + rate_text_of(rate) + ")";
        ex("UPDATE documents SET base_open = ? WHERE id = ?", {doc->m("base_open") - settled, doc_id});
    }
    Id jid = _post_lines_tx(pay_date, memo, lines, "", "Payment", (*doc)["contact_id"].opt_int(),
                            created_by, false, fx);
    if (!cur.empty()) ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?", {cur, pay_rate, jid});
    ex("UPDATE journal SET document_id = ? WHERE id = ?", {doc_id, jid});
    Money paid = (doc->m("paid") + amount).cents();
    ex("UPDATE documents SET paid = ?, status = ? WHERE id = ?",
       {paid,
        _document_status(paid, doc->m("credited"), doc->m("total"), refund), doc_id});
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

std::string next_invoice_number() { return tx([] { return doc_lines::next_number(doc_lines::INVOICE_NUMBERS, true); }); }

std::string next_quote_number() { return tx([] { return doc_lines::next_number(doc_lines::QUOTE_NUMBERS, true); }); }

std::string upcoming_quote_number() { return doc_lines::next_number(doc_lines::QUOTE_NUMBERS, false); }

Aging aged_documents(const std::string& doctype, const std::string& as_of) {
    std::string date = as_of.empty() ? today() : _check_date(as_of);
    Aging out;
    Money current, d31_60, d61_90, d90p;  // the buckets, exact
    auto exact_bucket = [&](const std::string& b) -> Money& {
        return b == "current" ? current : b == "d31_60" ? d31_60 : b == "d61_90" ? d61_90 : d90p;
    };
    // The documents of open_documents, streamed, with the settled ones already left out by
    // the query: aging holds only its own rows however many documents the book has. A credit
    // (debit) note's balance not yet refunded counts against what is owed.
    each("SELECT d.doctype, d.number, d.doc_date, d.due_date, d.total, d.paid, d.credited, "
         "d.status, d.currency, d.base_open, c.name AS contact_name FROM documents d "
         "LEFT JOIN contacts c ON c.id = d.contact_id "
         "WHERE d.doctype IN (?, ?) AND d.status IN ('Open', 'Part') "
         "ORDER BY d.doc_date DESC, d.id DESC",
         {doctype, doctype == "Bill" ? "Debit note" : "Credit note"}, [&](const Row& d) {
        Money owed = owed_on(d);
        if (owed <= Money::from_units(50)) return;
        // a foreign document's is in its currency; the buckets take the base still open on it
        Money foreign;
        if (!d.s("currency").empty()) {
            foreign = owed;
            owed = d.m("base_open");
        }
        if (d.s("doctype") != doctype) {
            owed = -owed;
            foreign = -foreign;
        }
        std::string base = d.s("due_date").empty() ? d.s("doc_date") : d.s("due_date");
        int days = days_between(base, date).value_or(0);
        std::string bucket = bucket_of(days);
        exact_bucket(bucket) += owed;
        out.rows.push_back({d.s("number"), d.s("contact_name"), d.s("doc_date"), std::max(days, 0),
                            owed, bucket, d.s("currency"), foreign});
    });
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const AgingRow& a, const AgingRow& b) { return a.days > b.days; });
    out.total = (current + d31_60 + d61_90 + d90p).cents();
    out.buckets = {current.cents(), d31_60.cents(), d61_90.cents(), d90p.cents()};
    return out;
}

namespace {

// A value inside a query string: unreserved characters as they are, every other byte as %XX.
std::string query_value(const std::string& text) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string efris_validation_address(const std::string& fiscal_no, const std::string& code) {
    std::string base = trim(get_setting("efris_qr_url", EFRIS_QR_URL));
    if (base.empty()) base = EFRIS_QR_URL;
    return base + "?invoiceNo=" + query_value(trim(fiscal_no)) + "&antiFakeCode=" + query_value(trim(code));
}

std::optional<PrintedDocument> document_for_print(Id doc_id) {
    auto out = _record(_printed_document_of, "SELECT d.*, c.name AS contact_name, c.tin AS contact_tin, "
              "c.address AS contact_address, c.phone AS contact_phone, "
              "c.email AS contact_email, e.fiscal_no, e.verification_code, "
              "o.number AS credits_number "
              "FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id "
              "LEFT JOIN documents o ON o.id = d.credits_doc_id "
              "LEFT JOIN efris_queue e ON e.id = (SELECT MAX(id) FROM efris_queue "
              "WHERE doc_id = d.id) WHERE d.id = ?",
              {doc_id});
    if (!out) return out;
    const std::string fiscal = trim(out->fiscal_no.value_or("")), code = trim(out->verification_code.value_or(""));
    if (!fiscal.empty()) {
        // What URA answered when the document was fiscalised directly (its device, issue
        // time and QR content); else what the book holds: the device configured, the time the
        // invoice was queued as it was issued, and URA's address for checking it.
        auto queued = q1("SELECT created_at, efris_device_no, issued_at, qr_code, fiscal_mode "
                         "FROM efris_queue WHERE doc_id = ? ORDER BY id DESC LIMIT 1",
                         {doc_id});
        std::string at = queued ? queued->s("created_at") : std::string();
        std::replace(at.begin(), at.end(), 'T', ' ');
        out->efris_device_no = trim(get_setting("efris_device_no", ""));
        out->efris_issued_at = at.substr(0, 19);
        if (!code.empty()) out->efris_qr = efris_validation_address(fiscal, code);
        if (queued && !queued->s("efris_device_no").empty()) out->efris_device_no = queued->s("efris_device_no");
        if (queued && !queued->s("issued_at").empty()) out->efris_issued_at = queued->s("issued_at");
        if (queued && !queued->s("qr_code").empty()) out->efris_qr = queued->s("qr_code");
        out->efris_offline = queued && queued->s("fiscal_mode") == "offline";
    }
    out->lines = doc_lines::read(doc_id);
    out->by_category = doc_lines::by_category(out->lines);
    for (const auto& l : out->lines)
        if (l.vat_category == "deemed") out->deemed_vat += l.vat;
    return out;
}

std::vector<DocumentLine> document_lines(Id doc_id) { return doc_lines::read(doc_id); }

std::vector<Document> credit_notes_of(Id doc_id) {
    return _records(_document_of,
                    "SELECT d.*, c.name AS contact_name FROM documents d "
                    "LEFT JOIN contacts c ON c.id = d.contact_id "
                    "WHERE d.credits_doc_id = ? ORDER BY d.doc_date, d.id",
                    {doc_id});
}

}  // namespace core
