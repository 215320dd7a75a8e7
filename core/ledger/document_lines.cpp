// Document lines: each line's net, VAT and gross worked once, to the cent; the totals by VAT
// category; storing and reading lines; the stock an item line moves and the entry a document
// posts from its lines.
#include "ledger/document_lines.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace core::doc_lines {

namespace {

bool is_category(const std::string& c) {
    return std::find(VAT_CATEGORIES.begin(), VAT_CATEGORIES.end(), c) != VAT_CATEGORIES.end();
}

// The rate a category's VAT is worked at: the book's VAT rate for standard and deemed lines.
double rate_of(const std::string& category) {
    return category == "standard" || category == "deemed" ? vat_rate() : 0.0;
}

Id code_id(const char* code) { return required_account(code).id; }

// The account of `type` an item or contact keeps for its lines, when it keeps a usable one.
OptId kept_account(const char* sql, Id id, const char* type) {
    auto r = q1(sql, {id});
    OptId kept = r ? (*r)["account_id"].opt_int() : std::nullopt;
    if (!kept) return std::nullopt;
    auto a = account(*kept);
    if (!a || !a->active || a->type != type) return std::nullopt;
    return a->id;
}

// The account a line posts to: its own, its item's, the contact's, the document's, or the
// side's default.
OptId line_account(const DocumentLineInput& in, const std::string& doctype, OptId fallback,
                   OptId contact_id) {
    if (in.account_id) return in.account_id;
    const bool sale = side_of(doctype) == Side::sale;
    const char* type = sale ? "Income" : "Expense";
    if (in.item_id)
        if (auto a = kept_account(sale ? "SELECT income_account_id AS account_id FROM items WHERE id = ?"
                                       : "SELECT expense_account_id AS account_id FROM items WHERE id = ?",
                                  *in.item_id, type))
            return a;
    if (contact_id)
        if (auto a = kept_account("SELECT account_id FROM contacts WHERE id = ?", *contact_id, type)) return a;
    if (fallback) return fallback;
    if (doctype == "Quote") return std::nullopt;
    if (side_of(doctype) == Side::sale) return code_id("4000");
    if (in.item_id) return code_id("5000");
    throw Error("Choose the expense account of the line.");
}

void work_figures(DocumentLine& l, bool prices_include_vat) {
    Money base = l.unit_price.times(l.qty);
    Money off = l.discount_pct > 0 ? base.times(l.discount_pct / 100).cents() : l.discount;
    if (off > base) throw Error("The discount is more than the line's amount.");
    Money amount = (base - off).cents();
    l.discount = off;
    l.vat_rate = rate_of(l.vat_category);
    if (l.vat_category == "deemed") {
        // shown at the rate on a price without it; the customer pays none of it
        l.net = amount;
        l.vat = l.net.times(l.vat_rate).cents();
        l.gross = l.net;
        return;
    }
    if (prices_include_vat && l.vat_rate > 0) {
        l.gross = amount;
        l.net = amount.divided(1 + l.vat_rate).cents();
        l.vat = l.gross - l.net;
        return;
    }
    l.net = amount;
    l.vat = l.net.times(l.vat_rate).cents();
    l.gross = l.net + l.vat;
}

}  // namespace

Side side_of(const std::string& doctype) {
    return doctype == "Bill" || doctype == "Debit note" ? Side::purchase : Side::sale;
}

DocumentLine work_line(const DocumentLineInput& in, int position, bool prices_include_vat,
                       const std::string& doctype, OptId default_account, OptId contact_id) {
    try {
        DocumentLine l;
        l.position = position;
        l.item_id = in.item_id;
        l.description = trim(in.description);
        l.unit = trim(in.unit);
        if (in.item_id) {
            auto item = q1("SELECT name, unit, active FROM items WHERE id = ?", {*in.item_id});
            if (!item) throw Error("Item " + std::to_string(*in.item_id) + " does not exist.");
            if (l.description.empty()) l.description = item->s("name");
            if (l.unit.empty()) l.unit = item->s("unit");
        }
        if (l.description.empty()) throw Error("Give the line a description or an item.");
        _check_line(l.description, "line description");
        _check_line(l.unit, "unit");
        l.qty = _check_number(in.qty, "quantity", Sign::positive);
        l.unit_price = _check_money(in.unit_price, "unit price", Sign::not_negative);
        _check_money(in.discount, "discount", Sign::not_negative);
        _check_number(in.discount_pct, "discount percentage", Sign::not_negative);
        if (in.discount_pct > 100) throw Error("A discount cannot be more than 100 %.");
        if (in.discount_pct > 0 && !in.discount.is_zero())
            throw Error("Give the discount as an amount or as a percentage, not both.");
        l.discount = in.discount;
        l.discount_pct = in.discount_pct;
        if (!is_category(in.vat_category))
            throw Error("The VAT category is standard, zero-rated, exempt or deemed, not " +
                        in.vat_category + ".");
        l.vat_category = in.vat_category;
        l.account_id = line_account(in, doctype, default_account, contact_id);
        if (l.account_id) {
            if (side_of(doctype) == Side::sale)
                _usable_account(*l.account_id, {"Income"});
            else if (auto a = account(*l.account_id); a && a->subtype == "Fixed Asset")
                _usable_account(*l.account_id, {"Asset"});  // equipment bought on a bill
            else
                _usable_account(*l.account_id, {"Expense"});
        }
        work_figures(l, prices_include_vat);
        _check_money(l.gross, "amount");
        return l;
    } catch (const NeedsConfirmation&) {
        throw;
    } catch (const Error& e) {
        throw Error("Line " + std::to_string(position) + ": " + e.what());
    }
}

std::vector<VatCategoryTotal> by_category(const std::vector<DocumentLine>& lines) {
    std::vector<VatCategoryTotal> out;
    for (const auto& c : VAT_CATEGORIES) {
        VatCategoryTotal t{c, 0, Money(), Money()};
        bool used = false;
        for (const auto& l : lines)
            if (l.vat_category == c) {
                used = true;
                t.rate = l.vat_rate;
                t.net += l.net;
                t.vat += l.vat;
            }
        if (used) out.push_back(t);
    }
    return out;
}

DocumentTotals work(const DocumentInput& doc, const std::string& doctype) {
    if (doc.lines.empty()) throw Error("A document needs at least one line.");
    DocumentTotals t;
    int position = 0;
    for (const auto& in : doc.lines) {
        DocumentLine l = work_line(in, ++position, doc.prices_include_vat, doctype, doc.account_id,
                                   doc.contact_id);
        t.net += l.net;
        if (l.vat_category == "deemed")
            t.deemed_vat += l.vat;
        else
            t.vat += l.vat;
        t.lines.push_back(std::move(l));
    }
    t.total = t.net + t.vat;
    _check_money(t.total, "amount", Sign::positive);
    t.by_category = by_category(t.lines);
    return t;
}

void store(Id doc_id, const std::vector<DocumentLine>& lines) {
    for (const auto& l : lines)
        ex("INSERT INTO document_lines(document_id, position, item_id, description, qty, unit, "
           "unit_price, discount, discount_pct, vat_category, vat_rate, account_id, net, vat, "
           "gross, credits_line_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {doc_id, l.position, Value(l.item_id), l.description, l.qty, l.unit, l.unit_price,
            l.discount, l.discount_pct, l.vat_category, l.vat_rate, Value(l.account_id), l.net,
            l.vat, l.gross, Value(l.credits_line_id)});
}

std::vector<DocumentLine> read(Id doc_id) {
    return _records(_document_line_of,
                    "SELECT * FROM document_lines WHERE document_id = ? ORDER BY position, id",
                    {doc_id});
}

StockPosting move_stock(const std::vector<DocumentLine>& lines, const std::string& kind,
                        int sign, const std::string& note, const std::string& date) {
    StockPosting p;
    for (const auto& l : lines) {
        if (!l.item_id) continue;
        Money unit_cost = kind == "Purchase" ? l.net.divided(l.qty) : Money();
        try {
            StockChange c = _document_stock_move_tx(*l.item_id, kind, sign * l.qty, unit_cost,
                                                    note, date);
            Money change = c.value_after - c.value_before;
            if (change < Money()) p.out -= change; else p.in += change;
        } catch (const Error& e) {
            throw Error("Line " + std::to_string(l.position) + ": " + e.what());
        }
        if (kind == "Purchase" || kind == "Purchase return") p.purchased += sign > 0 ? l.net : -l.net;
    }
    return p;
}

MoneyLines entry(Side side, bool reverse, const std::vector<DocumentLine>& lines, Money total,
                 Money vat, const std::string& desc, const std::optional<StockPosting>& stock,
                 OptId control_id) {
    // signed amounts, debit positive, in the order the entry shows them
    std::vector<std::pair<Id, Money>> by_account;
    auto add = [&](Id account, Money amount) {
        for (auto& [a, m] : by_account)
            if (a == account) {
                m += amount;
                return;
            }
        by_account.emplace_back(account, amount);
    };
    const bool sale = side == Side::sale;
    const int flip = reverse ? -1 : 1;
    auto signed_ = [&](Money m, bool debit) { return (debit == (flip > 0)) ? m : -m; };
    for (const auto& l : lines) {
        if (!sale && stock && l.item_id) continue;  // its value goes through the stock
        if (!l.account_id) throw Error("Line " + std::to_string(l.position) + " has no account.");
        add(*l.account_id, signed_(l.net, !sale));
    }
    MoneyLines out;
    auto push = [&](Id account, Money amount, const std::string& text) {
        if (amount.is_zero()) return;
        if (amount > Money())
            out.push_back({account, amount, Money(), text});
        else
            out.push_back({account, Money(), -amount, text});
    };
    // debits first: the receivable leads an invoice, the payable a debit note
    Id control = control_id ? *control_id : code_id(sale ? "1100" : "2000");
    const bool control_first = sale != reverse;
    if (control_first) push(control, signed_(total, sale), desc);
    for (const auto& [a, m] : by_account) push(a, m, desc);
    if (!vat.is_zero()) push(code_id("2100"), signed_(vat, !sale), "VAT");
    if (!control_first) push(control, signed_(total, sale), desc);
    if (stock) {
        Money into_stock = stock->in - stock->out;
        Money to_cost = sale ? -into_stock : stock->purchased - into_stock;
        push(code_id("1200"), into_stock, "Stock at cost");
        push(code_id("5000"), to_cost, sale ? "Cost of goods sold" : "Stock at cost");
    }
    return out;
}

std::string add_days(const std::string& date, int days) {
    using namespace std::chrono;
    int y = std::stoi(date.substr(0, 4));
    unsigned m = static_cast<unsigned>(std::stoi(date.substr(5, 2)));
    unsigned d = static_cast<unsigned>(std::stoi(date.substr(8, 2)));
    year_month_day ymd{sys_days(year_month_day{year(y), month(m), day(d)}) + std::chrono::days(days)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

}  // namespace core::doc_lines

namespace core {

bool parse_discount(std::string_view text, DocumentLineInput& line) {
    std::string t = trim(std::string(text));
    if (t.empty()) {
        line.discount = Money();
        line.discount_pct = 0;
        return true;
    }
    if (t.back() == '%') {
        auto pct = parse_number(trim(t.substr(0, t.size() - 1)));
        if (!pct) return false;
        line.discount = Money();
        line.discount_pct = *pct;
        return true;
    }
    auto amount = parse_amount(t);
    if (!amount) return false;
    line.discount = *amount;
    line.discount_pct = 0;
    return true;
}

bool stock_in_ledger() { return get_setting("stock_in_ledger", "0") == "1"; }

void set_stock_in_ledger(bool on, const std::string& created_by) {
    tx([&] {
        if (on && !stock_in_ledger()) {
            // what the stock is worth and the inventory account does not yet show
            Money value;
            for (const auto& item : items(true)) value += item.cost_price.times(item.qty).cents();
            Id inventory = required_account("1200").id;
            Money held = _sum("SELECT SUM(l.debit) - SUM(l.credit) FROM journal_lines l "
                              "JOIN journal j ON j.id = l.journal_id "
                              "WHERE j.voided = 0 AND l.account_id = ?",
                              {inventory});
            Money gap = value - held;
            if (!gap.is_zero()) {
                Id retained = required_account("3100").id;
                MoneyLines lines;
                if (gap > Money())
                    lines = {{inventory, gap, Money(), "Stock brought into the ledger"},
                             {retained, Money(), gap, "Stock brought into the ledger"}};
                else
                    lines = {{retained, -gap, Money(), "Stock brought into the ledger"},
                             {inventory, Money(), -gap, "Stock brought into the ledger"}};
                _post_entry(today(), "Stock brought into the ledger", lines, "", "Manual",
                            std::nullopt, created_by);
            }
        }
        set_setting("stock_in_ledger", on ? "1" : "0");
    });
}

}  // namespace core

namespace core {

namespace {

void check_switch_key(const std::string& key) {
    if (std::find(BOOK_SWITCH_KEYS.begin(), BOOK_SWITCH_KEYS.end(), key) == BOOK_SWITCH_KEYS.end())
        throw Error("No such setting: " + key + ".");
}

}  // namespace

bool book_switch(const std::string& key) {
    check_switch_key(key);
    return get_setting(key, "0") == "1";
}

void set_book_switch(const std::string& key, const std::string& value, const std::string& created_by) {
    check_switch_key(key);
    std::string v = trim(value);
    for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    bool on;
    if (v == "on" || v == "1" || v == "yes")
        on = true;
    else if (v == "off" || v == "0" || v == "no")
        on = false;
    else
        throw Error("The setting " + key + " is on or off, not " + trim(value) + ".");
    if (key == "stock_in_ledger") return set_stock_in_ledger(on, created_by);
    set_setting(key, on ? "1" : "0");
}

}  // namespace core
