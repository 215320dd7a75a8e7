#include "plain_reports.h"
#include "store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace core;

namespace testing_support::plain {

TrialBalance trial_balance(const std::string& as_of) {
    TrialBalance tb;
    double dr = 0, cr = 0;
    for (const auto& a : accounts(false)) {
        auto [d, c] = account_activity(a.i("id"), "", as_of);
        double net = d - c;
        if (std::fabs(net) < 0.005) continue;
        tb.rows.push_back(
            {a.s("code"), a.s("name"), a.s("type"), net > 0 ? net : 0.0, net < 0 ? -net : 0.0});
        dr += tb.rows.back().debit;
        cr += tb.rows.back().credit;
    }
    tb.total_debit = round2(dr);
    tb.total_credit = round2(cr);
    return tb;
}

static double lines_of(const std::string& type, const std::string& from, const std::string& to,
                       std::vector<StatementLine>& out) {
    double total = 0;
    for (const auto& a : accounts(false, {type})) {
        auto [d, c] = account_activity(a.i("id"), from, to);
        double amount = type == "Income" ? c - d : d - c;
        if (std::fabs(amount) <= 0.005) continue;
        out.push_back({a.s("code"), a.s("name"), amount, a.s("subtype")});
        total += amount;
    }
    return total;
}

IncomeStatement income_statement(const std::string& from, const std::string& to) {
    IncomeStatement st;
    double inc = lines_of("Income", from, to, st.income);
    double exp = lines_of("Expense", from, to, st.expense);
    st.total_income = round2(inc);
    st.total_expense = round2(exp);
    st.net_profit = round2(inc - exp);
    return st;
}

static double balances_of(const std::string& type, const std::string& as_of,
                          std::vector<StatementLine>& out) {
    double total = 0;
    for (const auto& a : accounts(false, {type})) {
        double amount = account_balance(a.i("id"), as_of);
        if (std::fabs(amount) <= 0.005) continue;
        out.push_back({a.s("code"), a.s("name"), amount, a.s("subtype")});
        total += amount;
    }
    return total;
}

BalanceSheet balance_sheet(std::string as_of) {
    if (as_of.empty()) as_of = today();
    BalanceSheet bs;
    double as = balances_of("Asset", as_of, bs.assets);
    double li = balances_of("Liability", as_of, bs.liabilities);
    double eq = balances_of("Equity", as_of, bs.equity);
    double earnings = income_statement("0000-01-01", as_of).net_profit;
    bs.equity.push_back({"—", "Current earnings", earnings, "Equity"});
    eq += earnings;
    bs.total_assets = round2(as);
    bs.total_liabilities = round2(li);
    bs.total_equity = round2(eq);
    bs.balances = std::fabs(as - (li + eq)) < 0.5;
    return bs;
}

static double sorted_lines(const std::vector<std::pair<std::string, double>>& met,
                           std::vector<CashFlowLine>& out) {
    auto sorted = met;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    double sum = 0;
    for (const auto& [n, v] : sorted) {
        out.push_back({n, round2(v)});
        sum += out.back().amount;
    }
    return sum;
}

static void add_to(std::vector<std::pair<std::string, double>>& met, const std::string& name,
                   double v) {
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
    double opening = 0;
    if (!from.empty())
        for (const auto& c : cash) opening += account_balance(c.i("id"), *_prev_day(from));
    std::string sql =
        "SELECT DISTINCT j.id FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
        "JOIN accounts a ON a.id = l.account_id WHERE j.voided = 0 AND a.is_cash = 1";
    Params p;
    if (!from.empty()) sql += " AND j.entry_date >= ?", p.emplace_back(from);
    if (!to.empty()) sql += " AND j.entry_date <= ?", p.emplace_back(to);
    std::vector<std::pair<std::string, double>> in, out;
    for (const auto& j : q(sql + " ORDER BY j.id", p)) {
        double move = _amt(
            "SELECT SUM(l.debit - l.credit) FROM journal_lines l JOIN accounts a "
            "ON a.id = l.account_id WHERE l.journal_id = ? AND a.is_cash = 1",
            {j.i("id")});
        for (const auto& l : q("SELECT a.name, l.debit, l.credit FROM journal_lines l JOIN "
                               "accounts a ON a.id = l.account_id WHERE l.journal_id = ? AND "
                               "a.is_cash IS NOT 1 ORDER BY l.id",
                               {j.i("id")}))
            add_to(move > 0 ? in : out, l.s("name"), std::fabs(l.d("credit") - l.d("debit")));
    }
    double in_sum = sorted_lines(in, cf.inflows);
    double out_sum = sorted_lines(out, cf.outflows);
    cf.net = round2(in_sum - out_sum);
    cf.opening = round2(opening);
    cf.closing = round2(opening + cf.net);
    return cf;
}

Dashboard dashboard() {
    Dashboard d;
    for (const auto& a : accounts(true))
        if (a.i("is_cash") == 1) d.cash += account_balance(a.i("id"), today());
    auto st = income_statement(fy_start(), today());
    d.income = st.total_income;
    d.expense = st.total_expense;
    d.profit = st.net_profit;
    if (auto ar = account_by_code("1100")) d.receivable = account_balance(ar->i("id"), today());
    if (auto ap = account_by_code("2000")) d.payable = account_balance(ap->i("id"), today());
    return d;
}

GeneralLedger general_ledger(Id account_id, const std::string& from, const std::string& to) {
    GeneralLedger gl;
    gl.account = *account(account_id);
    double running = from.empty() ? 0.0 : account_balance(account_id, *_prev_day(from));
    gl.opening = round2(running);
    std::string sql =
        "SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit FROM journal_lines l "
        "JOIN journal j ON j.id = l.journal_id WHERE l.account_id = ? AND j.voided = 0";
    Params p{account_id};
    if (!from.empty()) sql += " AND j.entry_date >= ?", p.emplace_back(from);
    if (!to.empty()) sql += " AND j.entry_date <= ?", p.emplace_back(to);
    bool debit_normal = NORMAL_DEBIT.count(gl.account.s("type")) > 0;
    for (const auto& r : q(sql + " ORDER BY j.entry_date, j.id, l.id", p)) {
        double debit = r.d("debit"), credit = r.d("credit");
        running += debit_normal ? debit - credit : credit - debit;
        gl.rows.push_back({r.s("entry_date"), r.s("memo"), r.s("reference"), r.s("source"), debit,
                           credit, round2(running)});
    }
    gl.closing = round2(running);
    return gl;
}

double cash(const std::string& as_of, bool active_only) {
    double total = 0;
    for (const auto& a : accounts(active_only))
        if (a.i("is_cash") == 1) total += account_balance(a.i("id"), as_of);
    return total;
}

}  // namespace testing_support::plain
