// Credit notes against invoices and debit notes against bills: whole or for chosen lines and
// quantities, never more than was invoiced and not yet credited; each posts the reverse of
// its lines, takes what it can off the balance of what it credits, and returns the stock.
#include <algorithm>
#include <cmath>

#include "ledger/document_lines.h"

namespace core {

namespace {

using namespace doc_lines;

// A quantity left this small is rounding, not something still to credit.
constexpr double QTY_DUST = 1e-9;

// What the notes (not void) have taken of one line so far.
struct Credited {
    double qty = 0;
    Money net, vat, gross;
};

Credited credited_of(Id line_id) {
    auto r = q1("SELECT COALESCE(SUM(l.qty), 0) AS qty, COALESCE(SUM(l.net), 0) AS net, "
                "COALESCE(SUM(l.vat), 0) AS vat, COALESCE(SUM(l.gross), 0) AS gross "
                "FROM document_lines l JOIN documents n ON n.id = l.document_id "
                "WHERE l.credits_line_id = ? AND n.status IS NOT 'Void'",
                {line_id});
    return {r->d("qty"), r->m("net"), r->m("vat"), r->m("gross")};
}

// The note's line for `qty` of the original line: in proportion, or exactly what is left
// when the rest is credited, so that a line credited in parts comes to its whole.
DocumentLine note_line(const DocumentLine& orig, double qty, const Credited& done, int position) {
    DocumentLine l = orig;
    l.id = 0;
    l.document_id = 0;
    l.position = position;
    l.credits_line_id = orig.id;
    l.qty = qty;
    if (std::fabs(orig.qty - done.qty - qty) <= QTY_DUST) {
        l.net = orig.net - done.net;
        l.vat = orig.vat - done.vat;
        l.gross = orig.gross - done.gross;
    } else {
        auto part = [&](Money m) { return m.times(qty).divided(orig.qty).cents(); };
        l.net = part(orig.net);
        l.vat = part(orig.vat);
        l.gross = orig.vat_category == "deemed" ? l.net : l.net + l.vat;
    }
    l.discount = orig.discount.is_zero() ? Money() : orig.discount.times(qty).divided(orig.qty).cents();
    return l;
}

std::vector<DocumentLine> chosen_lines(const std::vector<DocumentLine>& lines,
                                       const std::vector<CreditLineInput>& chosen,
                                       const std::string& number) {
    std::vector<DocumentLine> out;
    if (chosen.empty()) {
        for (const auto& l : lines) {
            Credited done = credited_of(l.id);
            double left = l.qty - done.qty;
            if (left > QTY_DUST || done.gross < l.gross)
                out.push_back(note_line(l, std::max(left, 0.0), done, static_cast<int>(out.size()) + 1));
        }
        return out;
    }
    for (const auto& c : chosen) {
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const DocumentLine& l) { return l.id == c.line_id; });
        if (it == lines.end())
            throw Error("Line " + std::to_string(c.line_id) + " is not a line of " + number + ".");
        _check_number(c.qty, "quantity", Sign::positive);
        Credited done = credited_of(it->id);
        for (const auto& o : out)
            if (o.credits_line_id == it->id) throw Error("Line " + std::to_string(it->position) +
                                                         " is chosen twice.");
        double left = it->qty - done.qty;
        if (c.qty > left + QTY_DUST)
            throw Error("Only " + qty_text(std::max(left, 0.0)) + " of line " +
                        std::to_string(it->position) + " is left to credit.");
        out.push_back(note_line(*it, c.qty, done, static_cast<int>(out.size()) + 1));
    }
    return out;
}

}  // namespace

std::vector<CreditableLine> creditable_lines(Id doc_id) {
    std::vector<CreditableLine> out;
    for (auto& l : read(doc_id)) {
        Credited done = credited_of(l.id);
        double left = l.qty - done.qty;
        Money gross = l.gross - done.gross;
        out.push_back({std::move(l), left > QTY_DUST ? left : 0.0, gross});
    }
    return out;
}

Id create_credit_note(const CreditNoteInput& in) {
    _check_date(in.doc_date);
    _check_line(in.number, "note number");
    _check_text(in.memo, "memo");
    if (std::find(CREDIT_REASONS.begin(), CREDIT_REASONS.end(), in.reason) == CREDIT_REASONS.end())
        throw Error("The reason is one of: return, expiry or damage; cancellation; wrong amount; "
                    "waiver; other.");
    std::string reason_text = trim(in.reason_text);
    _check_line(reason_text, "reason");
    if (in.reason == "Other" && reason_text.empty()) throw Error("Say why the note is made.");
    return tx([&] {
        auto doc = q1("SELECT * FROM documents WHERE id = ?", {in.document_id});
        if (!doc) throw Error("Document " + std::to_string(in.document_id) + " does not exist.");
        const std::string type = doc->s("doctype");
        if (type != "Invoice" && type != "Bill")
            throw Error("Credit notes are made against invoices, debit notes against bills.");
        const std::string shown = doc->s("number").empty() ? type : doc->s("number");
        if (doc->s("status") == "Void") throw Error(type + " " + shown + " is void.");
        if (in.doc_date < doc->s("doc_date"))
            throw Error("The note cannot be dated before " + shown + ".");
        const bool sale = type == "Invoice";
        const std::string note_type = sale ? "Credit note" : "Debit note";
        std::vector<DocumentLine> lines = chosen_lines(read(in.document_id), in.lines, shown);
        Money net, vat, total;
        for (const auto& l : lines) {
            net += l.net;
            if (l.vat_category != "deemed") vat += l.vat;
        }
        total = net + vat;
        if (lines.empty() || !(total > Money())) throw Error("Nothing is left to credit on " + shown + ".");
        std::string number = in.number;
        if (number.empty())
            number = next_number(sale ? CREDIT_NOTE_NUMBERS : DEBIT_NOTE_NUMBERS, true);
        else if (number_taken(note_type, number))
            throw Error(note_type + " number " + number + " is already used.");
        std::string desc = in.memo.empty() ? note_type + " for " + shown : in.memo;
        // what the note takes off the balance still owed; the rest stays open on the note
        Money owed = doc->m("total") - doc->m("paid") - doc->m("credited");
        Money applied = std::clamp(owed, Money(), total);
        // a note on a foreign document is in its currency at its rate: the base it settles of
        // the document, and the rest's base open on the note to refund
        const std::string cur = doc->s("currency");
        std::vector<DocumentLine> posted = lines;
        Money base_total = total, base_vat = vat, base_open;
        OptId control;
        if (!cur.empty()) {
            double rate = doc->d("fx_rate");
            Money settled = applied.is_zero() ? Money() : settled_base(*doc, applied);
            base_open = foreign_to_base(total - applied, rate);
            base_total = settled + base_open;
            base_vat = std::min(foreign_to_base(vat, rate), base_total);
            posted = in_base(lines, rate, base_total, base_vat);
            control = posted_control(doc->i("journal_id"), cur);
            ex("UPDATE documents SET base_open = ? WHERE id = ?", {doc->m("base_open") - settled, in.document_id});
        }
        StockPosting moved = move_stock(posted, sale ? "Sale return" : "Purchase return",
                                        sale ? 1 : -1, number, in.doc_date);
        std::optional<StockPosting> stock;
        if (stock_in_ledger()) stock = moved;
        MoneyLines entry_lines = entry(sale ? Side::sale : Side::purchase, true, posted, base_total,
                                       base_vat, desc, stock, control);
        OptId contact = (*doc)["contact_id"].opt_int();
        Id jid = _post_lines_tx(in.doc_date, desc, entry_lines, number, note_type, contact,
                                in.created_by, false,
                                control ? control_fx(entry_lines, *control, total, doc->d("fx_rate"))
                                        : std::vector<LineFx>{});
        Header h{note_type, number, contact, in.doc_date, "", total, vat, in.memo, jid,
                 doc->i("prices_include_vat") != 0, std::nullopt, in.document_id, in.reason,
                 reason_text, applied, cur, cur.empty() ? 0 : doc->d("fx_rate"), base_total,
                 base_vat, base_open};
        Id note = insert(h);
        store(note, lines);
        if (control) store_base(note, posted);
        Money credited = doc->m("credited") + applied;
        ex("UPDATE documents SET credited = ?, status = ? WHERE id = ?",
           {credited, _document_status(doc->m("paid"), credited, doc->m("total")), in.document_id});
        return note;
    });
}

}  // namespace core
