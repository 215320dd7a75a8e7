#include "plain_reports.h"
#include "store/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <map>
#include <vector>

using namespace core;

namespace testing_support::plain {

namespace {

Exact exact(double v) { return Exact::of(v); }
Exact exact(Money v) { return Exact::from_units(v.units()); }

}  // namespace

TrialBalance trial_balance(const std::string& as_of) {
    TrialBalance tb;
    Exact dr, cr;
    for (const auto& a : accounts(false)) {
        auto [d, c] = account_activity(a.id, "", as_of);
        Exact net = exact(d) - exact(c);
        if (net.below_cent()) continue;
        bool debit = net > Exact{};
        tb.rows.push_back({a.code, a.name, a.type, debit ? net.money() : Money(),
                           debit ? Money() : (-net).money()});
        (debit ? dr : cr) += net.abs();
    }
    tb.total_debit = dr.cents();
    tb.total_credit = cr.cents();
    return tb;
}

static Exact lines_of(const std::string& type, const std::string& from, const std::string& to,
                      std::vector<StatementLine>& out) {
    Exact total;
    for (const auto& a : accounts(false, {type})) {
        auto [d, c] = account_activity(a.id, from, to);
        Exact amount = type == "Income" ? exact(c) - exact(d) : exact(d) - exact(c);
        if (amount.below_cent()) continue;
        out.push_back({a.code, a.name, amount.money(), a.subtype});
        total += amount;
    }
    return total;
}

IncomeStatement income_statement(const std::string& from, const std::string& to) {
    IncomeStatement st;
    Exact inc = lines_of("Income", from, to, st.income);
    Exact exp = lines_of("Expense", from, to, st.expense);
    st.total_income = inc.cents();
    st.total_expense = exp.cents();
    // Taken from the exact sums rather than from the two totals above, so their rounding does not
    // enter the profit.
    st.net_profit = (inc - exp).cents();
    return st;
}

static Exact balances_of(const std::string& type, const std::string& as_of,
                         std::vector<StatementLine>& out) {
    Exact total;
    for (const auto& a : accounts(false, {type})) {
        Exact amount = exact(account_balance(a.id, as_of));
        if (amount.below_cent()) continue;
        out.push_back({a.code, a.name, amount.money(), a.subtype});
        total += amount;
    }
    return total;
}

BalanceSheet balance_sheet(std::string as_of) {
    if (as_of.empty()) as_of = today();
    BalanceSheet bs;
    Exact as = balances_of("Asset", as_of, bs.assets);
    Exact li = balances_of("Liability", as_of, bs.liabilities);
    Exact eq = balances_of("Equity", as_of, bs.equity);
    Money earnings = income_statement("0000-01-01", as_of).net_profit;
    bs.equity.push_back({"—", "Current earnings", earnings, "Equity"});
    eq += exact(earnings);
    bs.total_assets = as.cents();
    bs.total_liabilities = li.cents();
    bs.total_equity = eq.cents();
    bs.balances = (as - (li + eq)).abs() < exact(0.5);
    return bs;
}

// Largest first; the stable sort leaves equal amounts in the order they were met. The sum adds the
// amounts after cents(), so it matches the lines shown, not the unrounded values.
static Exact sorted_lines(const std::vector<std::pair<std::string, Exact>>& met,
                          std::vector<CashFlowLine>& out) {
    auto sorted = met;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Exact sum;
    for (const auto& [n, v] : sorted) {
        out.push_back({n, v.cents()});
        sum += exact(out.back().amount);
    }
    return sum;
}

// A vector with a linear search keeps the order of first meeting, which sorted_lines relies on for
// ties. Lines merge by name, so accounts that share a name share a line.
static void add_to(std::vector<std::pair<std::string, Exact>>& met, const std::string& name,
                   Exact v) {
    auto it = std::find_if(met.begin(), met.end(), [&](const auto& p) { return p.first == name; });
    if (it == met.end())
        met.emplace_back(name, v);
    else
        it->second += v;
}

CashFlow cash_flow(const std::string& from, const std::string& to) {
    CashFlow cf;
    Rows cash = q("SELECT id FROM accounts WHERE is_cash = 1");
    if (cash.empty()) return cf;
    Exact opening;
    if (!from.empty())
        for (const auto& c : cash) opening += exact(account_balance(c.i("id"), *_prev_day(from)));
    std::string sql =
        "SELECT DISTINCT j.id FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
        "JOIN accounts a ON a.id = l.account_id WHERE j.voided = 0 AND a.is_cash = 1";
    Params p;
    if (!from.empty()) sql += " AND j.entry_date >= ?", p.emplace_back(from);
    if (!to.empty()) sql += " AND j.entry_date <= ?", p.emplace_back(to);
    std::vector<std::pair<std::string, Exact>> in, out;
    for (const auto& j : q(sql + " ORDER BY j.id", p)) {
        Exact move;
        for (const auto& l : q("SELECT l.debit, l.credit FROM journal_lines l JOIN accounts a "
                               "ON a.id = l.account_id WHERE l.journal_id = ? AND a.is_cash = 1",
                               {j.i("id")}))
            move += exact(l.m("debit")) - exact(l.m("credit"));
        for (const auto& l : q("SELECT a.name, l.debit, l.credit FROM journal_lines l JOIN "
                               "accounts a ON a.id = l.account_id WHERE l.journal_id = ? AND "
                               "a.is_cash IS NOT 1 ORDER BY l.id",
                               {j.i("id")}))
            add_to(move > Exact{} ? in : out, l.s("name"),
                   (exact(l.m("credit")) - exact(l.m("debit"))).abs());
    }
    Exact in_sum = sorted_lines(in, cf.inflows);
    Exact out_sum = sorted_lines(out, cf.outflows);
    cf.net = (in_sum - out_sum).cents();
    cf.opening = opening.cents();
    cf.closing = (opening + in_sum - out_sum).cents();
    return cf;
}

Dashboard dashboard() {
    Dashboard d;
    Exact cash;
    for (const auto& a : accounts(true))
        if (a.is_cash) cash += exact(account_balance(a.id, today()));
    d.cash = cash.money();
    auto st = income_statement(fy_start(), today());
    d.income = st.total_income;
    d.expense = st.total_expense;
    d.profit = st.net_profit;
    if (auto ar = account_by_code("1100")) d.receivable = account_balance(ar->id, today());
    if (auto ap = account_by_code("2000")) d.payable = account_balance(ap->id, today());
    return d;
}

GeneralLedger general_ledger(Id account_id, const std::string& from, const std::string& to) {
    GeneralLedger gl;
    gl.account = *account(account_id);
    Exact running = from.empty() ? Exact{} : exact(account_balance(account_id, *_prev_day(from)));
    gl.opening = running.cents();
    std::string sql =
        "SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit FROM journal_lines l "
        "JOIN journal j ON j.id = l.journal_id WHERE l.account_id = ? AND j.voided = 0";
    Params p{account_id};
    if (!from.empty()) sql += " AND j.entry_date >= ?", p.emplace_back(from);
    if (!to.empty()) sql += " AND j.entry_date <= ?", p.emplace_back(to);
    bool debit_normal = NORMAL_DEBIT.count(gl.account.type) > 0;
    for (const auto& r : q(sql + " ORDER BY j.entry_date, j.id, l.id", p)) {
        Money debit = r.m("debit"), credit = r.m("credit");
        running += debit_normal ? exact(debit) - exact(credit) : exact(credit) - exact(debit);
        gl.rows.push_back({r.s("entry_date"), r.s("memo"), r.s("reference"), r.s("source"), debit,
                           credit, running.cents()});
    }
    gl.closing = running.cents();
    return gl;
}

Money cash(const std::string& as_of, bool active_only) {
    Exact total;
    for (const auto& a : accounts(active_only))
        if (a.is_cash) total += exact(account_balance(a.id, as_of));
    return total.money();
}

// Each month's income and expenses from the income statement of its calendar days, and the
// cash through its last day.
std::vector<MonthTotals> monthly_totals(const std::string& first_month, const std::string& last_month) {
    std::vector<MonthTotals> out;
    int y = std::stoi(first_month.substr(0, 4)), m = std::stoi(first_month.substr(5, 2));
    for (;;) {
        char month[8];
        std::snprintf(month, sizeof month, "%04d-%02d", y, m);
        if (month > last_month) break;
        unsigned last_day = static_cast<unsigned>(
            std::chrono::year_month_day_last(std::chrono::year(y), std::chrono::month_day_last(
                                                                       std::chrono::month(m)))
                .day());
        char from[16], to[16];
        std::snprintf(from, sizeof from, "%s-01", month);
        std::snprintf(to, sizeof to, "%s-%02u", month, last_day);
        IncomeStatement st = income_statement(from, to);
        out.push_back({month, st.total_income, st.total_expense, st.net_profit, cash(to, false).cents()});
        if (++m > 12) m = 1, ++y;
    }
    return out;
}

}  // namespace testing_support::plain
