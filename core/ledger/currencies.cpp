// Accounts kept in a foreign currency: the account's currency, exchange rates by currency and
// date, entries that keep each line's foreign amount beside its base amount, transfers across
// currencies, the account's ledger in its own currency, and revaluation at a date and rate.
#include <chrono>
#include <cmath>

#include "store/store.h"

namespace core {

namespace {

// Base units per foreign unit, as kept: nine decimals (what Money::times reads).
double to_nine(double rate) { return std::round(rate * 1e9) / 1e9; }

double checked_rate(double rate) {
    _check_number(rate, "exchange rate", Sign::positive);
    double kept = to_nine(rate);
    if (kept <= 0) throw Error("The exchange rate must be greater than zero: " + grouped(rate, 9));
    return kept;
}

std::string rate_text(double rate) {
    std::string t = grouped(rate, 9);  // nine decimals, then none that say nothing
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

std::string next_day(const std::string& iso) {
    using namespace std::chrono;
    year_month_day d{year{std::stoi(iso.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(iso.substr(5, 2)))},
                     day{static_cast<unsigned>(std::stoi(iso.substr(8, 2)))}};
    year_month_day n{sys_days{d} + days{1}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(n.year()),
                  static_cast<unsigned>(n.month()), static_cast<unsigned>(n.day()));
    return buf;
}

// The raw sums of an account's counted lines up to a date: (foreign debit − credit, base).
std::pair<Money, Money> raw_sums(Id account_id, const std::string& as_of) {
    auto r = q1("SELECT COALESCE(SUM(l.fx_debit), 0) - COALESCE(SUM(l.fx_credit), 0) AS fx, "
                "COALESCE(SUM(l.debit), 0) - COALESCE(SUM(l.credit), 0) AS base "
                "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                "WHERE l.account_id = ? AND j.voided = 0 AND j.entry_date <= ?",
                {account_id, as_of.empty() ? std::string("9999-12-31") : as_of});
    return {r->m("fx"), r->m("base")};
}

int direction(Id account_id) {
    auto a = account(account_id);
    return a && NORMAL_DEBIT.count(a->type) ? 1 : -1;
}

}  // namespace

Id _exchange_gains_account() {
    if (auto a = account_by_code(EXCHANGE_GAINS_CODE)) {
        if (a->type != "Income" && a->type != "Expense")
            throw Error(std::string("Account ") + EXCHANGE_GAINS_CODE +
                        " is not an income or expense account; exchange gains and losses are "
                        "posted to it.");
        return a->id;
    }
    return add_account(EXCHANGE_GAINS_CODE, "Exchange Gains & Losses", "Income", "Other Income");
}

double _required_rate(const std::string& code, const std::string& date, std::optional<double> given) {
    if (given) return checked_rate(*given);
    if (auto r = rate_on(code, date)) return *r;
    throw Error("The exchange rate of " + code + " on " + date + " is missing.");
}

std::string checked_currency(const std::string& text) {
    std::string t = trim(text);
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = t.size() == 3;
    for (char c : t) ok = ok && c >= 'A' && c <= 'Z';
    if (!ok) throw Error("A currency is a three-letter code, e.g. USD: " + text);
    return t;
}

Money foreign_to_base(Money foreign, double rate) { return foreign.times(rate).cents(); }

std::optional<std::string> _foreign_currency(Id account_id) {
    // asked for every line posted: one look-up by key, and the book's currency only when
    // the account names one
    auto r = q1("SELECT currency FROM accounts WHERE id = ? AND currency IS NOT NULL AND currency != ''",
                {account_id});
    if (!r) return std::nullopt;
    std::string code = r->s("currency");
    if (code == base_currency()) return std::nullopt;
    return code;
}

std::string account_currency(Id account_id) {
    if (!account(account_id)) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    return _foreign_currency(account_id).value_or(base_currency());
}

void set_account_currency(Id account_id, const std::string& currency, const std::string& username) {
    tx([&] {
        auto a = account(account_id);
        if (!a) throw Error("Account " + std::to_string(account_id) + " does not exist.");
        std::string code = checked_currency(currency);
        if (code == account_currency(account_id)) return;
        if (a->type != "Asset" && a->type != "Liability")
            throw Error("Only an asset or liability account can be kept in a foreign currency.");
        if (q1("SELECT 1 FROM journal_lines WHERE account_id = ? LIMIT 1", {account_id}))
            throw Error("Account " + a->code + " has entries; its currency cannot change.");
        ex("UPDATE accounts SET currency = ? WHERE id = ?",
           {code == base_currency() ? Value() : Value(code), account_id});
        log_audit(username, "Changed an account's currency", a->code + " " + a->name + ": " + code);
    });
}

void set_exchange_rate(const std::string& currency, const std::string& date, double rate) {
    std::string code = checked_currency(currency);
    if (code == base_currency()) throw Error("The book's own currency " + code + " has no exchange rate.");
    _check_date(date);
    double kept = checked_rate(rate);
    ex("INSERT INTO exchange_rates(currency, rate_date, rate) VALUES (?, ?, ?) "
       "ON CONFLICT(currency, rate_date) DO UPDATE SET rate = excluded.rate",
       {code, date, kept});
}

std::optional<double> rate_on(const std::string& currency, const std::string& date) {
    auto r = q1("SELECT rate FROM exchange_rates WHERE currency = ? AND rate_date <= ? "
                "ORDER BY rate_date DESC LIMIT 1",
                {checked_currency(currency), date});
    if (!r) return std::nullopt;
    return r->d("rate");
}

std::vector<ExchangeRate> exchange_rates(const std::string& currency) {
    std::vector<ExchangeRate> out;
    std::string sql = "SELECT currency, rate_date, rate FROM exchange_rates";
    Params p;
    if (!trim(currency).empty()) {
        sql += " WHERE currency = ?";
        p.emplace_back(checked_currency(currency));
    }
    each(sql + " ORDER BY currency, rate_date", p, [&](const Row& r) {
        out.push_back({r.s("currency"), r.s("rate_date"), r.d("rate")});
    });
    return out;
}

std::vector<LineFx> _line_fx(Id line_journal_id) {
    std::vector<LineFx> out;
    for (const Row& l : q("SELECT fx_debit, fx_credit, fx_rate FROM journal_lines WHERE journal_id = ? "
                          "ORDER BY id",
                          {line_journal_id})) {
        if (l["fx_debit"].is_null() && l["fx_credit"].is_null())
            out.push_back({false, Money(), 0});
        else  // the amount on the line's own side
            out.push_back({true, l.m("fx_debit") + l.m("fx_credit"), l["fx_rate"].is_null() ? 0 : l.d("fx_rate")});
    }
    return out;
}

Id _post_foreign_everyday(bool income, const std::string& date, Money amount, Id account_id,
                          Id cash_account_id, const std::string& memo, OptId contact_id,
                          const std::string& created_by, const std::optional<std::string>& currency,
                          std::optional<double> fx_rate) {
    std::string kept = *_foreign_currency(cash_account_id);
    _check_date(date);
    if (currency && !trim(*currency).empty() && checked_currency(*currency) != kept)
        throw Error("Account " + account(cash_account_id)->code + " is kept in " + kept +
                    "; the amount must be in " + kept + ".");
    double rate = _required_rate(kept, date, fx_rate);
    FxResult fx = _fx_to_base(amount, kept, rate, memo);
    const char* word = income ? "Income" : "Expense";
    std::string entry_memo = fx.memo.empty() ? word : fx.memo;
    MoneyLines lines = income ? MoneyLines{{cash_account_id, fx.amount, Money(), entry_memo},
                                           {account_id, Money(), fx.amount, entry_memo}}
                              : MoneyLines{{account_id, fx.amount, Money(), entry_memo},
                                           {cash_account_id, Money(), fx.amount, entry_memo}};
    std::vector<LineFx> line_fx = income ? std::vector<LineFx>{{true, amount, rate}, {false, Money(), 0}}
                                         : std::vector<LineFx>{{false, Money(), 0}, {true, amount, rate}};
    return tx([&] {
        Id jid = _post_lines_tx(date, entry_memo, lines, "", word, contact_id, created_by, false, line_fx);
        ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?", {kept, rate, jid});
        return jid;
    });
}

Id record_exchange(const std::string& date, Id from_account_id, Money from_amount, Id to_account_id,
                   Money to_amount, const std::string& memo, const std::string& created_by) {
    if (from_account_id == to_account_id) throw Error("A transfer needs two different accounts.");
    _usable_account(from_account_id, {}, true);
    _usable_account(to_account_id, {}, true);
    _check_date(date);
    _check_money(from_amount, "amount sent", Sign::positive);
    _check_money(to_amount, "amount received", Sign::positive);
    auto from_cur = _foreign_currency(from_account_id), to_cur = _foreign_currency(to_account_id);
    std::string base = base_currency();
    if (from_cur.value_or(base) == to_cur.value_or(base))
        throw Error("Both accounts are kept in " + from_cur.value_or(base) +
                    ": record a plain transfer of one amount.");
    // the base amount of the exchange: the shilling side when there is one, else the amount
    // sent at the day's rate of its currency
    Money base_amount = !from_cur ? from_amount
                        : !to_cur ? to_amount
                                  : foreign_to_base(from_amount, _required_rate(*from_cur, date, std::nullopt));
    auto implied = [&](Money foreign) { return to_nine(base_amount.to_double() / foreign.to_double()); };
    LineFx to_fx = to_cur ? LineFx{true, to_amount, implied(to_amount)} : LineFx{false, Money(), 0};
    LineFx from_fx = from_cur ? LineFx{true, from_amount, implied(from_amount)} : LineFx{false, Money(), 0};
    std::string note = from_cur.value_or(base) + " " + from_amount.grouped() + " → " + to_cur.value_or(base) +
                       " " + to_amount.grouped() + " @ " +
                       rate_text(from_cur ? from_fx.rate : to_fx.rate);
    std::string entry_memo = trim(memo).empty() ? "Exchange " + note : trim(memo) + "  (" + note + ")";
    return tx([&] {
        Id jid = _post_lines_tx(date, entry_memo,
                                {{to_account_id, base_amount, Money(), entry_memo},
                                 {from_account_id, Money(), base_amount, entry_memo}},
                                "", "Transfer", std::nullopt, created_by, false, {to_fx, from_fx});
        const std::string& code = from_cur ? *from_cur : *to_cur;
        ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?",
           {code, from_cur ? from_fx.rate : to_fx.rate, jid});
        return jid;
    });
}

Id _transfer_in_currency(const std::string& date, Money amount, Id from_account_id, Id to_account_id,
                         const std::string& memo, const std::string& created_by) {
    auto from_cur = _foreign_currency(from_account_id), to_cur = _foreign_currency(to_account_id);
    if (from_cur != to_cur) {
        Id foreign = from_cur ? from_account_id : to_account_id;
        std::string code = from_cur ? *from_cur : *to_cur;
        throw Error("Account " + account(foreign)->code + " is kept in " + code +
                    ": record the transfer with the amounts of both sides.");
    }
    _check_date(date);
    double rate = _required_rate(*from_cur, date, std::nullopt);
    Money base = foreign_to_base(amount, rate);
    std::string m = trim(memo).empty() ? "Transfer" : trim(memo);
    return _post_lines_tx(date, m, {{to_account_id, base, Money(), m}, {from_account_id, Money(), base, m}},
                          "", "Transfer", std::nullopt, created_by, false,
                          {{true, amount, rate}, {true, amount, rate}});
}

ForeignBalance foreign_balance(Id account_id, const std::string& as_of) {
    auto [fx, base] = raw_sums(account_id, as_of);
    int dir = direction(account_id);
    return {dir > 0 ? fx : -fx, dir > 0 ? base : -base};
}

ForeignLedger foreign_ledger(Id account_id, const std::string& from, const std::string& to) {
    auto a = account(account_id);
    if (!a) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    if (!from.empty()) _check_date(from);
    if (!to.empty()) _check_date(to);
    ForeignLedger out;
    out.account = *a;
    out.currency = account_currency(account_id);
    const int dir = direction(account_id);
    Money fx_before = from.empty() ? Money() : raw_sums(account_id, *_prev_day(from)).first;
    out.opening = dir > 0 ? fx_before : -fx_before;
    Money running = out.opening;
    each("SELECT j.entry_date, j.memo, j.source, l.fx_debit, l.fx_credit, l.fx_rate, l.debit, l.credit "
         "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
         "WHERE l.account_id = ? AND j.voided = 0 AND j.entry_date >= ? AND j.entry_date <= ? "
         "AND NOT (COALESCE(l.fx_debit, 0) = 0 AND COALESCE(l.fx_credit, 0) = 0) "
         "ORDER BY j.entry_date, j.id, l.id",
         {account_id, from, to.empty() ? std::string("9999-12-31") : to}, [&](const Row& r) {
             ForeignLedgerRow row;
             row.date = r.s("entry_date");
             row.memo = r.s("memo");
             row.source = r.s("source");
             row.debit = r.m("fx_debit");
             row.credit = r.m("fx_credit");
             row.rate = r["fx_rate"].is_null() ? 0 : r.d("fx_rate");
             row.base = r.m("debit") - r.m("credit");
             running += dir > 0 ? row.debit - row.credit : row.credit - row.debit;
             row.balance = running;
             out.rows.push_back(std::move(row));
         });
    out.closing = running;
    out.closing_base = foreign_balance(account_id, to).base;
    return out;
}

Revaluation revalue(const std::string& date, const std::string& currency, double rate,
                    const std::string& created_by) {
    std::string code = checked_currency(currency);
    _check_date(date);
    return tx([&] {
        set_exchange_rate(code, date, rate);
        double kept = *rate_on(code, date);
        Revaluation out;
        out.currency = code;
        out.date = date;
        out.rate = kept;
        MoneyLines lines;
        std::vector<LineFx> fx;
        Money net;  // raw debit − credit posted to the accounts: the gain in a debit sense
        std::string memo = "Revaluation of " + code + " at " + rate_text(kept) + " on " + date;
        for (const Row& a : q("SELECT id FROM accounts WHERE currency = ? ORDER BY code", {code})) {
            Id id = a.i("id");
            auto [raw_fx, raw_base] = raw_sums(id, date);
            Money target = foreign_to_base(raw_fx, kept);
            Money diff = target - raw_base;
            int dir = direction(id);
            auto acct = *account(id);
            out.lines.push_back({acct.code, acct.name, dir > 0 ? raw_fx : -raw_fx,
                                 dir > 0 ? raw_base : -raw_base, dir > 0 ? target : -target,
                                 dir > 0 ? diff : -diff});
            if (diff.is_zero()) continue;
            net += diff;
            lines.push_back(diff > Money() ? MoneyLine{id, diff, Money(), memo}
                                           : MoneyLine{id, Money(), -diff, memo});
            fx.push_back({true, Money(), 0});  // the foreign amount stays as it was
        }
        if (lines.empty())
            throw Error("No balance in " + code + " needs revaluing on " + date + " at " + rate_text(kept) + ".");
        Id gains = _exchange_gains_account();
        if (!net.is_zero()) {
            lines.push_back(net > Money() ? MoneyLine{gains, Money(), net, memo}
                                          : MoneyLine{gains, -net, Money(), memo});
            fx.push_back({false, Money(), 0});
        }
        out.gain = net;
        out.entry = _post_lines_tx(date, memo, lines, "", "Revaluation", std::nullopt, created_by, false, fx);
        ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?", {code, kept, out.entry});
        // unrealised: undone the next day, so the next revaluation starts from the booked rates
        out.reversal = reverse_journal(out.entry, next_day(date), created_by);
        return out;
    });
}

std::vector<std::string> rate_notes(const std::string& as_of) {
    std::vector<std::string> out;
    std::string day = as_of.empty() ? today() : as_of;
    for (const Row& c : q("SELECT DISTINCT currency FROM accounts WHERE currency IS NOT NULL AND currency != '' "
                          "ORDER BY currency")) {
        std::string code = c.s("currency");
        if (code == base_currency()) continue;
        auto r = q1("SELECT rate_date, rate FROM exchange_rates WHERE currency = ? AND rate_date <= ? "
                    "ORDER BY rate_date DESC LIMIT 1",
                    {code, day});
        auto reval = q1("SELECT entry_date, fx_rate FROM journal WHERE source = 'Revaluation' AND voided = 0 "
                        "AND currency = ? AND entry_date <= ? ORDER BY entry_date DESC, id DESC LIMIT 1",
                        {code, day});
        std::string text = code + " balances are booked at the rates of their entries";
        if (reval && reval->s("entry_date") == day)
            text = code + " balances at " + rate_text(reval->d("fx_rate")) + " " + base_currency() +
                   " (revalued on " + day + ")";
        else if (r)
            text += "; the rate on " + r->s("rate_date") + " was " + rate_text(r->d("rate")) + " " +
                    base_currency();
        out.push_back(text + ".");
    }
    return out;
}

std::string rate_text_of(double rate) { return rate_text(rate); }

}  // namespace core
