// Invoices, bills and their notes in a foreign currency: the rate a document takes, the
// account its receivable or payable is kept on in that currency, its lines in base amounts,
// and the base a payment or note settles of it.
#include <algorithm>

#include "ledger/document_lines.h"

namespace core::doc_lines {

std::optional<DocFx> document_fx(const std::string& currency, std::optional<double> rate,
                                 const std::string& date) {
    if (trim(currency).empty()) {
        if (rate) throw Error("An exchange rate needs the currency it is for.");
        return std::nullopt;
    }
    std::string code = checked_currency(currency);
    if (code == base_currency()) return std::nullopt;
    return DocFx{code, _required_rate(code, date, rate)};
}

Id control_account(Side side, const std::string& currency) {
    const bool sale = side == Side::sale;
    const char* type = sale ? "Asset" : "Liability";
    const int first = sale ? 1100 : 2000, last = sale ? 1199 : 2099;
    if (auto r = q1("SELECT id FROM accounts WHERE currency = ? AND type = ? AND active = 1 "
                    "AND is_cash = 0 AND code >= ? AND code <= ? AND length(code) = 4 "
                    "ORDER BY code LIMIT 1",
                    {currency, type, std::to_string(first), std::to_string(last)}))
        return r->i("id");
    for (int n = first + 1; n <= last; ++n) {
        std::string code = std::to_string(n);
        if (account_by_code(code)) continue;
        Id id = add_account(code, std::string(sale ? "Accounts Receivable " : "Accounts Payable ") + currency,
                            type, sale ? "Current Asset" : "Current Liability");
        ex("UPDATE accounts SET currency = ? WHERE id = ?", {currency, id});
        return id;
    }
    throw Error("No account code from " + std::to_string(first + 1) + " to " + std::to_string(last) +
                " is free for the " + (sale ? "receivable" : "payable") + " in " + currency + ".");
}

Id posted_control(Id journal_id, const std::string& currency) {
    auto r = q1("SELECT l.account_id FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                "WHERE l.journal_id = ? AND a.currency = ? AND a.is_cash = 0 ORDER BY l.id LIMIT 1",
                {journal_id, currency});
    if (!r) throw Error("Entry " + std::to_string(journal_id) + " has no line kept in " + currency + ".");
    return r->i("account_id");
}

std::vector<DocumentLine> in_base(std::vector<DocumentLine> lines, double rate, Money base_total,
                                  Money base_vat) {
    if (lines.empty()) return lines;
    Money vat_sum, net_sum;
    for (auto& l : lines) {
        l.unit_price = l.unit_price.times(rate).cents();
        l.discount = foreign_to_base(l.discount, rate);
        l.net = foreign_to_base(l.net, rate);
        l.vat = foreign_to_base(l.vat, rate);
        net_sum += l.net;
        if (l.vat_category != "deemed") vat_sum += l.vat;
    }
    // the rounding of the whole against its parts falls on the largest line
    auto largest = [&](auto pick) {
        return std::max_element(lines.begin(), lines.end(), [&](const DocumentLine& a, const DocumentLine& b) {
            return pick(a).abs() < pick(b).abs();
        });
    };
    if (vat_sum != base_vat) {
        auto it = largest([](const DocumentLine& l) { return l.vat_category == "deemed" ? Money() : l.vat; });
        it->vat += base_vat - vat_sum;
    }
    Money net_wanted = base_total - base_vat;
    if (net_sum != net_wanted) largest([](const DocumentLine& l) { return l.net; })->net += net_wanted - net_sum;
    for (auto& l : lines) l.gross = l.vat_category == "deemed" ? l.net : l.net + l.vat;
    return lines;
}

std::vector<LineFx> control_fx(const MoneyLines& lines, Id control, Money amount, double rate) {
    std::vector<LineFx> out;
    for (const auto& l : lines)
        out.push_back(l.account_id == control ? LineFx{true, amount, rate} : LineFx{false, Money(), 0});
    return out;
}

void store_base(Id doc_id, const std::vector<DocumentLine>& base_lines) {
    for (const auto& l : base_lines)
        ex("UPDATE document_lines SET base_net = ?, base_vat = ? WHERE document_id = ? AND position = ?",
           {l.net, l.vat, doc_id, l.position});
}

Money settled_base(const Row& doc, Money amount) {
    Money open = doc.m("base_open");
    Money left = doc.m("total") - doc.m("paid") - doc.m("credited") - amount;
    if (left <= Money::from_units(50)) return open;
    return std::min(open, foreign_to_base(amount, doc.d("fx_rate")));
}

}  // namespace core::doc_lines
