// Balances and financial statements, computed afresh from the journal at every call.
// The per-account operations (account_activity, account_balance) are the plain reference
// computation; the statements read every account's sums in one grouped query instead.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "quorvel.h"
#include "report_internal.h"

namespace core {

namespace {

// " AND j.entry_date >= ? AND j.entry_date <= ?" for the bounds that are given.
std::string date_bounds(const std::string& from, const std::string& to, Params& params) {
    std::string sql;
    if (!from.empty()) {
        sql += " AND j.entry_date >= ?";
        params.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.entry_date <= ?";
        params.emplace_back(to);
    }
    return sql;
}

bool normal_debit(const std::string& type) { return NORMAL_DEBIT.count(type) > 0; }

Row require_account(Id account_id) {
    auto row = account(account_id);
    if (!row) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    return *row;
}

// Statement lines for every account of one type, in code order, listed when |amount| > 0.005.
// Returns the unrounded sum of the listed amounts.
double statement_lines(const Rows& accs, const std::string& type, const reports::SumsById& sums,
                       bool window, std::vector<StatementLine>& out) {
    double total = 0;
    for (const auto& a : accs) {
        if (a.s("type") != type) continue;
        double amount = reports::normal_amount(type, reports::sums_of(sums, a.i("id"), window));
        if (std::fabs(amount) <= 0.005) continue;
        out.push_back({a.s("code"), a.s("name"), amount, a.s("subtype")});
        total += amount;
    }
    return total;
}

IncomeStatement income_statement_from(const Rows& accs, const reports::SumsById& sums,
                                      bool window) {
    IncomeStatement st;
    double income = statement_lines(accs, "Income", sums, window, st.income);
    double expense = statement_lines(accs, "Expense", sums, window, st.expense);
    st.total_income = round2(income);
    st.total_expense = round2(expense);
    st.net_profit = round2(income - expense);
    return st;
}

// Sum of the normal-direction balances of the cash accounts (active ones only when told).
double cash_total(const Rows& accs, const reports::SumsById& sums, bool active_only) {
    double total = 0;
    for (const auto& a : accs)
        if (a.i("is_cash") == 1 && (!active_only || a.i("active") == 1))
            total += reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id"), false));
    return total;
}

double balance_by_code(const Rows& accs, const reports::SumsById& sums, const std::string& code) {
    for (const auto& a : accs)
        if (a.s("code") == code)
            return reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id"), false));
    return 0.0;  // a renamed or removed code shows nothing owed
}

// ---- cash flow

struct FlowTotals {
    std::vector<std::string> order;  // names in the order first met
    std::unordered_map<std::string, double> amount;
    void add(const std::string& name, double share) {
        auto [it, fresh] = amount.try_emplace(name, 0.0);
        if (fresh) order.push_back(name);
        it->second += share;
    }
    // Largest unrounded amount first; ties keep the order first met. Returns the rounded sum.
    double to_lines(std::vector<CashFlowLine>& out) const {
        std::vector<std::string> names = order;
        std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
            return amount.at(a) > amount.at(b);
        });
        double sum = 0;
        for (const auto& n : names) {
            out.push_back({n, round2(amount.at(n))});
            sum += out.back().amount;
        }
        return sum;
    }
};

struct ContraLine {
    Id account_id;
    double share;
};

// One journal's lines as they stream past: the cash movement and the contra lines.
struct JournalFlow {
    Id journal_id = -1;
    double movement = 0;
    std::vector<ContraLine> contra;
};

void settle_journal(const JournalFlow& jf, const std::unordered_map<Id, std::string>& names,
                    FlowTotals& in, FlowTotals& out) {
    for (const auto& c : jf.contra) (jf.movement > 0 ? in : out).add(names.at(c.account_id), c.share);
}

void stream_cash_journals(const std::string& date_from, const std::string& date_to,
                          const std::unordered_map<Id, std::string>& names,
                          const std::unordered_map<Id, bool>& is_cash, FlowTotals& in,
                          FlowTotals& out) {
    Params params;
    std::string sql =
        "SELECT l.journal_id AS jid, l.account_id AS aid, l.debit AS debit, l.credit AS credit "
        "FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.voided = 0" +
        date_bounds(date_from, date_to, params) +
        " AND EXISTS (SELECT 1 FROM journal_lines c JOIN accounts ca ON ca.id = c.account_id "
        "WHERE c.journal_id = j.id AND ca.is_cash = 1) ORDER BY j.id, l.id";
    JournalFlow jf;
    each(sql, params, [&](const Row& r) {
        Id jid = r[0].as_int();
        if (jid != jf.journal_id) {
            settle_journal(jf, names, in, out);
            jf = JournalFlow{jid, 0.0, {}};
        }
        Id aid = r[1].as_int();
        double debit = r[2].as_double(), credit = r[3].as_double();
        if (is_cash.at(aid))
            jf.movement += debit - credit;
        else
            jf.contra.push_back({aid, std::fabs(credit - debit)});
    });
    settle_journal(jf, names, in, out);
}

// ---- general ledger

LedgerRow ledger_row(const Row& r, bool debit_normal, double& running) {
    double debit = r.d("debit"), credit = r.d("credit");
    running += debit_normal ? debit - credit : credit - debit;
    return {r.s("entry_date"), r.s("memo"), r.s("reference"), r.s("source"), debit, credit,
            round2(running)};
}

}  // namespace

namespace reports {

SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::optional<std::string>& window_from) {
    Params params;
    std::string sql = "SELECT l.account_id, TOTAL(l.debit), TOTAL(l.credit)";
    bool window = window_from && !window_from->empty();
    if (window) {
        sql += ", TOTAL(CASE WHEN j.entry_date >= ? THEN l.debit END), "
               "TOTAL(CASE WHEN j.entry_date >= ? THEN l.credit END)";
        params.emplace_back(*window_from);
        params.emplace_back(*window_from);
    }
    sql += " FROM journal_lines l JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0";
    std::string bounds = date_bounds(date_from, date_to, params);
    sql += bounds + " GROUP BY l.account_id";
    SumsById out;
    each(sql, params, [&](const Row& r) {
        AccountSums s;
        s.debit = r[1].as_double();
        s.credit = r[2].as_double();
        s.window_debit = window ? r[3].as_double() : s.debit;
        s.window_credit = window ? r[4].as_double() : s.credit;
        out.emplace(r[0].as_int(), s);
    });
    return out;
}

std::pair<double, double> sums_of(const SumsById& sums, Id account_id, bool window) {
    auto it = sums.find(account_id);
    if (it == sums.end()) return {0.0, 0.0};
    const auto& s = it->second;
    return window ? std::pair{s.window_debit, s.window_credit} : std::pair{s.debit, s.credit};
}

double normal_amount(const std::string& type, std::pair<double, double> dr_cr) {
    return normal_debit(type) ? dr_cr.first - dr_cr.second : dr_cr.second - dr_cr.first;
}

}  // namespace reports

double _amt(const std::string& sql, const Params& params) {
    auto row = q1(sql, params);
    if (!row || row->size() == 0) return 0.0;
    return (*row)[0].as_double();
}

std::pair<double, double> account_activity(Id account_id, const std::string& date_from,
                                           const std::string& date_to) {
    Params params{account_id};
    std::string tail = " FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                       "WHERE l.account_id = ? AND j.voided = 0" +
                       date_bounds(date_from, date_to, params);
    return {_amt("SELECT SUM(l.debit)" + tail, params), _amt("SELECT SUM(l.credit)" + tail, params)};
}

double account_balance(Id account_id, const std::string& as_of) {
    Row a = require_account(account_id);
    return reports::normal_amount(a.s("type"), account_activity(account_id, "", as_of));
}

TrialBalance trial_balance(const std::string& as_of) {
    auto sums = reports::grouped_sums("", as_of);
    TrialBalance tb;
    double dr = 0, cr = 0;
    for (const auto& a : accounts(false)) {
        auto [debit, credit] = reports::sums_of(sums, a.i("id"), false);
        double net = debit - credit;
        if (std::fabs(net) < 0.005) continue;
        TrialBalanceRow row{a.s("code"), a.s("name"), a.s("type"), net > 0 ? net : 0.0,
                            net < 0 ? -net : 0.0};
        dr += row.debit;
        cr += row.credit;
        tb.rows.push_back(std::move(row));
    }
    tb.total_debit = round2(dr);
    tb.total_credit = round2(cr);
    return tb;
}

IncomeStatement income_statement(const std::string& date_from, const std::string& date_to) {
    return income_statement_from(accounts(false, {"Income", "Expense"}),
                                 reports::grouped_sums(date_from, date_to), false);
}

double net_income(const std::string& date_from, const std::string& date_to) {
    return income_statement(date_from.empty() ? "0000-01-01" : date_from,
                            date_to.empty() ? "9999-12-31" : date_to)
        .net_profit;
}

BalanceSheet balance_sheet(const std::string& as_of_in) {
    std::string as_of = as_of_in.empty() ? today() : as_of_in;
    // one pass: balances through as_of, and (windowed) the earnings since the book began
    auto sums = reports::grouped_sums("", as_of, std::string("0000-01-01"));
    Rows accs = accounts(false);
    BalanceSheet bs;
    double assets = statement_lines(accs, "Asset", sums, false, bs.assets);
    double liabilities = statement_lines(accs, "Liability", sums, false, bs.liabilities);
    double equity = statement_lines(accs, "Equity", sums, false, bs.equity);
    double earnings = income_statement_from(accs, sums, true).net_profit;
    bs.equity.push_back({"—", "Current earnings", earnings, "Equity"});
    equity += earnings;
    bs.total_assets = round2(assets);
    bs.total_liabilities = round2(liabilities);
    bs.total_equity = round2(equity);
    bs.balances = std::fabs(assets - (liabilities + equity)) < 0.5;
    return bs;
}

CashFlow cash_flow(const std::string& date_from, const std::string& date_to) {
    Rows accs = accounts(false);
    std::unordered_map<Id, std::string> names;
    std::unordered_map<Id, bool> is_cash;
    bool any_cash = false;
    for (const auto& a : accs) {
        names.emplace(a.i("id"), a.s("name"));
        is_cash.emplace(a.i("id"), a.i("is_cash") == 1);
        any_cash = any_cash || a.i("is_cash") == 1;
    }
    CashFlow cf;
    if (!any_cash) return cf;
    double opening = 0;
    if (!date_from.empty())
        opening = cash_total(accs, reports::grouped_sums("", *_prev_day(date_from)), false);
    FlowTotals in, out;
    stream_cash_journals(date_from, date_to, names, is_cash, in, out);
    double in_sum = in.to_lines(cf.inflows);
    double out_sum = out.to_lines(cf.outflows);
    cf.net = round2(in_sum - out_sum);
    cf.opening = round2(opening);
    cf.closing = round2(opening + cf.net);
    return cf;
}

GeneralLedger general_ledger(Id account_id, const std::string& date_from,
                             const std::string& date_to) {
    GeneralLedger gl;
    gl.account = require_account(account_id);
    bool debit_normal = normal_debit(gl.account.s("type"));
    double running = date_from.empty() ? 0.0 : account_balance(account_id, *_prev_day(date_from));
    gl.opening = round2(running);
    Params params{account_id};
    std::string sql =
        "SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit "
        "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND j.voided = 0" +
        date_bounds(date_from, date_to, params) + " ORDER BY j.entry_date, j.id, l.id";
    each(sql, params, [&](const Row& r) { gl.rows.push_back(ledger_row(r, debit_normal, running)); });
    gl.closing = round2(running);
    return gl;
}

std::string fy_start() {
    if (auto v = get_setting("fy_start")) return *v;
    return today().substr(0, 4) + "-01-01";
}

Dashboard dashboard() {
    std::string day = today();
    std::string start = fy_start();
    // balances through today, and the year-to-date window from the start, in one pass
    auto sums = reports::grouped_sums("", day, start);
    Rows accs = accounts(false);
    Dashboard d;
    d.cash = cash_total(accs, sums, true);
    IncomeStatement st = income_statement_from(accs, sums, true);
    d.income = st.total_income;
    d.expense = st.total_expense;
    d.profit = st.net_profit;
    d.receivable = balance_by_code(accs, sums, "1100");
    d.payable = balance_by_code(accs, sums, "2000");
    return d;
}

std::optional<std::string> _prev_day(const std::optional<std::string>& date) {
    if (!date || date->empty()) return std::nullopt;
    const std::string& s = *date;
    bool iso = s.size() == 10 && s[4] == '-' && s[7] == '-';
    for (std::size_t i = 0; iso && i < s.size(); ++i)
        if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(s[i]))) iso = false;
    if (!iso) return s;
    int y = std::stoi(s.substr(0, 4));
    unsigned m = static_cast<unsigned>(std::stoi(s.substr(5, 2)));
    unsigned d = static_cast<unsigned>(std::stoi(s.substr(8, 2)));
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m),
                                    std::chrono::day(d)};
    if (!ymd.ok()) return s;
    std::chrono::year_month_day prev{std::chrono::sys_days(ymd) - std::chrono::days(1)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(prev.year()),
                  static_cast<unsigned>(prev.month()), static_cast<unsigned>(prev.day()));
    return std::string(buf);
}

}  // namespace core
