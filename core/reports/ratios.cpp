// reports/: the report model and every report built on the ledger's figures.
//
// Financial-health ratios for a period and yearly budgets against actual figures.
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "store/store.h"
#include "reports/report_internal.h"

namespace core {

namespace {

Money current_sum(const std::vector<StatementLine>& lines) {
    Money sum;
    for (const auto& l : lines)
        if (l.subtype.find("Current") != std::string::npos) sum += l.amount;
    return sum;
}

std::optional<double> quotient(Money num, Money den, double scale = 1.0) {
    auto r = num.ratio_to(den);
    if (!r) return std::nullopt;
    return *r * scale;
}

std::string decimals(double v, int places) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
    std::string s(buf, r.ptr);
    // a value that rounds to zero reads without a minus sign
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string format_ratio(const std::optional<double>& value, const std::string& name,
                         const std::string& note) {
    if (!value) return "n/a";
    if (note.find('%') != std::string::npos) return decimals(*value, 1) + "%";
    std::string n = lower(name);
    if (n.find("ratio") != std::string::npos || n.find("equity") != std::string::npos)
        return decimals(*value, 2);
    return money(Value(*value));
}

Ratio ratio(const std::string& name, const std::optional<double>& value, const std::string& note) {
    return {name, format_ratio(value, name, note), note};
}

Ratio ratio(const std::string& name, Money value, const std::string& note) {
    return {name, money(value), note};
}

// The active cash accounts' balances; `sums` when already read for the same date.
Money active_cash(const std::string& as_of, const reports::SumsById* known = nullptr) {
    Rows cash = q("SELECT id, type FROM accounts WHERE active = 1 AND is_cash = 1 ORDER BY code");
    if (cash.empty()) return Money();
    std::vector<Id> ids;
    for (const auto& a : cash) ids.push_back(a.i("id"));
    reports::SumsById read;
    if (!known) read = reports::grouped_sums("", as_of, ids);
    const auto& sums = known ? *known : read;
    Exact total;
    for (const auto& a : cash)
        total += reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id")));
    return total.money();
}

}  // namespace

void set_budget(Id account_id, const Value& year, Money amount) {
    _usable_account(account_id, {"Income", "Expense"});
    const std::string y = year.as_text();
    if (!is_iso_date(y + "-01-01")) throw Error("The year must be written YYYY: " + y);
    Money budget = _check_money(amount, "budget", Sign::not_negative);
    if (budget.is_zero()) {  // 0 clears the budget
        ex("DELETE FROM budgets WHERE account_id = ? AND year = ?", {account_id, y});
        return;
    }
    ex("INSERT INTO budgets(account_id, year, amount) VALUES (?, ?, ?) "
       "ON CONFLICT(account_id, year) DO UPDATE SET amount = excluded.amount",
       {account_id, year.as_text(), budget});
}

std::vector<BudgetRow> budget_vs_actual(const std::string& year) {
    reports::Reading reading;
    std::vector<Account> accs = accounts(true, {"Income", "Expense"});
    if (accs.empty()) return {};
    std::vector<Id> ids;
    for (const auto& a : accs) ids.push_back(a.id);
    auto sums = reports::grouped_sums(year + "-01-01", year + "-12-31", ids);
    std::unordered_map<Id, Money> budgets;
    each("SELECT account_id, amount FROM budgets WHERE year = ?", {year},
         [&](const Row& r) { budgets[r[0].as_int()] = r[1].as_money(); });
    std::vector<BudgetRow> out;
    for (const auto& a : accs) {
        Id id = a.id;
        auto it = budgets.find(id);
        Exact budget = Exact::from_units(it == budgets.end() ? 0 : it->second.units());
        bool income = a.type == "Income";
        Exact actual = reports::normal_amount(a.type, reports::sums_of(sums, id));
        if (actual.below_cent() && budget.is_zero()) continue;
        Exact variance = income ? actual - budget : budget - actual;
        out.push_back({id, a.code, a.name, a.type, budget.money(), actual.cents(),
                       variance.cents()});
    }
    return out;
}

std::vector<Ratio> financial_ratios(const std::string& date_from, const std::string& date_to) {
    reports::Reading reading;
    // an empty end: the balance sheet is as of today, the cash of every date
    reports::SumsById sums = reports::grouped_sums("", date_to.empty() ? today() : date_to);
    BalanceSheet bs = reports::balance_sheet_of(date_to.empty() ? today() : date_to, sums);
    Money cash = date_to.empty() ? active_cash(date_to) : active_cash(date_to, &sums);
    IncomeStatement is = income_statement(date_from, date_to);
    Money ca = current_sum(bs.assets), cl = current_sum(bs.liabilities);
    Money income = is.total_income, expense = is.total_expense, profit = is.net_profit;
    return {
        ratio("Current ratio", quotient(ca, cl),
              "Current assets ÷ current liabilities (≥1.5 is healthy)"),
        ratio("Working capital", ca - cl,
              "Current assets − current liabilities"),
        ratio("Net profit margin", quotient(profit, income, 100), "Net profit as % of income"),
        ratio("Expense ratio", quotient(expense, income, 100), "Expenses as % of income"),
        ratio("Debt-to-equity", quotient(bs.total_liabilities, bs.total_equity),
              "Total liabilities ÷ equity (lower is safer)"),
        ratio("Cash on hand", cash, "Cash + bank + mobile money today"),
        ratio("Return on assets", quotient(profit, bs.total_assets, 100),
              "Net profit as % of total assets"),
    };
}

}  // namespace core
