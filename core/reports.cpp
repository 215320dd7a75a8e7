// Balances and financial statements, computed afresh from the journal at every call.
// The per-account operations (account_activity, account_balance) are the plain reference
// computation; the statements read every account's sums in one grouped query instead.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>

#include "quorvel.h"
#include "report_internal.h"

namespace core {

namespace {

// " AND j.entry_date >= ? AND j.entry_date <= ?" for the bounds that are given. Without
// `by_date` the terms are written so that SQLite does not drive the query from the date index.
std::string date_bounds(const std::string& from, const std::string& to, Params& params,
                        bool by_date = true) {
    const char* col = by_date ? " AND j.entry_date" : " AND +j.entry_date";
    std::string sql;
    if (!from.empty()) {
        sql += col + std::string(" >= ?");
        params.emplace_back(from);
    }
    if (!to.empty()) {
        sql += col + std::string(" <= ?");
        params.emplace_back(to);
    }
    return sql;
}

// True when the period holds under a third of the book's entries: then reaching the lines
// through the journal's date index beats reading them all in account or entry order (measured
// on a 300,000-line book: the two cost the same at about a third).
bool narrow_period(const std::string& date_from, const std::string& date_to) {
    if (date_from.empty()) return false;
    Params params;
    std::string sql = "SELECT COUNT(*) FROM journal j WHERE 1 = 1" +
                      date_bounds(date_from, date_to, params);
    return _amt(sql, params) * 3 < _amt("SELECT MAX(id) FROM journal");
}

// Open ends of a period for net income.
const std::string BOOK_BEGIN = "0000-01-01";
const std::string BOOK_END = "9999-12-31";

bool normal_debit(const std::string& type) { return NORMAL_DEBIT.count(type) > 0; }

Row require_account(Id account_id) {
    auto row = account(account_id);
    if (!row) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    return *row;
}

// Statement lines for every account of one type, in code order, listed when |amount| > 0.005.
// Returns the unrounded sum of the listed amounts.
double statement_lines(const Rows& accs, const std::string& type, const reports::SumsById& sums,
                       std::vector<StatementLine>& out) {
    double total = 0;
    for (const auto& a : accs) {
        if (a.s("type") != type) continue;
        double amount = reports::normal_amount(type, reports::sums_of(sums, a.i("id")));
        if (std::fabs(amount) <= 0.005) continue;
        out.push_back({a.s("code"), a.s("name"), amount, a.s("subtype")});
        total += amount;
    }
    return total;
}

IncomeStatement income_statement_from(const Rows& accs, const reports::SumsById& sums) {
    IncomeStatement st;
    double income = statement_lines(accs, "Income", sums, st.income);
    double expense = statement_lines(accs, "Expense", sums, st.expense);
    st.total_income = round2(income);
    st.total_expense = round2(expense);
    st.net_profit = round2(income - expense);
    return st;
}

std::vector<Id> ids_of(const Rows& accs, const std::set<std::string>& types) {
    std::vector<Id> ids;
    for (const auto& a : accs)
        if (types.count(a.s("type"))) ids.push_back(a.i("id"));
    return ids;
}

// The income statement's sums: only Income and Expense lines are read.
reports::SumsById earnings_sums(const Rows& accs, const std::string& from, const std::string& to) {
    std::vector<Id> ids = ids_of(accs, {"Income", "Expense"});
    if (ids.empty()) return {};
    return reports::grouped_sums(from, to, ids);
}

std::vector<Id> cash_ids(const Rows& accs, bool active_only) {
    std::vector<Id> ids;
    for (const auto& a : accs)
        if (a.i("is_cash") == 1 && (!active_only || a.i("active") == 1)) ids.push_back(a.i("id"));
    return ids;
}

std::optional<Row> by_code(const Rows& accs, const std::string& code) {
    for (const auto& a : accs)
        if (a.s("code") == code) return a;
    return std::nullopt;
}

double balance_of(const std::optional<Row>& a, const reports::SumsById& sums) {
    if (!a) return 0.0;  // a renamed or removed code shows nothing owed
    return reports::normal_amount(a->s("type"), reports::sums_of(sums, a->i("id")));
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
    bool has_cash = false;
    double movement = 0;
    std::vector<ContraLine> contra;
};

void settle_journal(const JournalFlow& jf, const std::unordered_map<Id, const Row*>& by_id,
                    FlowTotals& in, FlowTotals& out) {
    if (!jf.has_cash) return;  // an entry without a cash line moves no cash
    for (const auto& c : jf.contra)
        (jf.movement > 0 ? in : out).add(by_id.at(c.account_id)->s("name"), c.share);
}

// One pass over the period's counted lines in entry order: each entry's cash movement
// decides on which side its contra lines fall.
void stream_cash_journals(const std::string& date_from, const std::string& date_to,
                          const Rows& accs, FlowTotals& in, FlowTotals& out) {
    std::unordered_map<Id, const Row*> by_id;
    for (const auto& a : accs) by_id.emplace(a.i("id"), &a);
    Params params;
    std::string sql =
        "SELECT l.journal_id, l.account_id, l.debit, l.credit "
        "FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.voided = 0" +
        date_bounds(date_from, date_to, params, narrow_period(date_from, date_to)) +
        " ORDER BY j.id, l.id";
    JournalFlow jf;
    each(sql, params, [&](const Row& r) {
        Id jid = r[0].as_int();
        if (jid != jf.journal_id) {
            settle_journal(jf, by_id, in, out);
            jf = JournalFlow{jid, false, 0.0, {}};
        }
        Id aid = r[1].as_int();
        double debit = r[2].as_double(), credit = r[3].as_double();
        if (by_id.at(aid)->i("is_cash") == 1) {
            jf.has_cash = true;
            jf.movement += debit - credit;
        } else {
            jf.contra.push_back({aid, std::fabs(credit - debit)});
        }
    });
    settle_journal(jf, by_id, in, out);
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

namespace {

std::string account_filter(const std::string& column, const std::vector<Id>& only,
                           Params& params) {
    if (only.empty()) return "";
    std::string sql = " AND " + column + " IN (";
    for (std::size_t i = 0; i < only.size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back(only[i]);
    }
    return sql + ")";
}

// Lines of entries reached through the journal's date index: for short periods. The rows come
// in account and line order and are summed here, so each sum adds the same lines in the same
// order as the account's own activity does, to the last bit.
SumsById joined_sums(const std::string& date_from, const std::string& date_to,
                     const std::vector<Id>& only) {
    Params params;
    std::string sql = "SELECT l.account_id, l.debit, l.credit "
                      "FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                      "WHERE j.voided = 0";
    sql += date_bounds(date_from, date_to, params);  // parameters in text order
    sql += account_filter("+l.account_id", only, params);  // keep the date index in front
    sql += " ORDER BY l.account_id, l.id";
    SumsById out;
    each(sql, params, [&](const Row& r) {
        auto& s = out[r[0].as_int()];
        if (!r[1].is_null()) s.first += r[1].as_double();
        if (!r[2].is_null()) s.second += r[2].as_double();
    });
    return out;
}

// The last journal id that can hold an entry dated on or before date_to, when it leaves some
// entries out; nothing when every id can. False when no entry is dated within date_to.
bool last_id_through(const std::string& date_to, std::optional<Id>& hi) {
    hi.reset();
    if (date_to.empty()) return true;
    auto row = q1("SELECT MAX(id) FROM journal WHERE entry_date <= ?", {date_to});
    if (!row || (*row)[0].is_null()) return false;
    if ((*row)[0].as_int() < _amt("SELECT MAX(id) FROM journal")) hi = (*row)[0].as_int();
    return true;
}

// Every line up to the last possible journal id, read from the account index in line order,
// less those of the (few) entries that are voided (found through their partial index) or
// dated outside the bounds: for long periods and balances. Entries are mostly recorded in date
// order, so the id limit leaves out most later entries by itself. The lines and their order
// are those of one account's own activity, so the sums are the same to the last bit.
std::string excluding_sums_sql(const std::string& date_from, const std::string& date_to,
                               const std::optional<Id>& hi, const std::vector<Id>& only,
                               Params& params) {
    std::string sql = "SELECT l.account_id, TOTAL(l.debit), TOTAL(l.credit) FROM journal_lines l "
                      "WHERE 1 = 1";
    if (hi) {
        sql += " AND l.journal_id <= ?";
        params.emplace_back(*hi);
    }
    sql += " AND l.journal_id NOT IN (SELECT id FROM journal WHERE voided IS NOT 0";
    if (!date_from.empty()) {
        sql += " UNION ALL SELECT id FROM journal WHERE entry_date < ?";
        params.emplace_back(date_from);
    }
    if (!date_to.empty()) {
        sql += " UNION ALL SELECT id FROM journal WHERE entry_date > ?";
        params.emplace_back(date_to);
        if (hi) {
            sql += " AND id <= ?";
            params.emplace_back(*hi);
        }
    }
    sql += ")";
    sql += account_filter("l.account_id", only, params);
    return sql + " GROUP BY l.account_id";
}

}  // namespace

SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::vector<Id>& only) {
    if (narrow_period(date_from, date_to)) return joined_sums(date_from, date_to, only);
    std::optional<Id> hi;
    if (!last_id_through(date_to, hi)) return {};  // no entry within the bounds
    Params params;
    std::string sql = excluding_sums_sql(date_from, date_to, hi, only, params);
    SumsById out;
    each(sql, params, [&](const Row& r) {
        out.emplace(r[0].as_int(), std::pair{r[1].as_double(), r[2].as_double()});
    });
    return out;
}

std::pair<double, double> sums_of(const SumsById& sums, Id account_id) {
    auto it = sums.find(account_id);
    return it == sums.end() ? std::pair{0.0, 0.0} : it->second;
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
    // the account's lines are read in line order (never driven from the date index), so the
    // sums do not depend on the query plan
    Params params{account_id};
    std::string tail = " FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                       "WHERE l.account_id = ? AND j.voided = 0" +
                       date_bounds(date_from, date_to, params, false);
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
        auto [debit, credit] = reports::sums_of(sums, a.i("id"));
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
    Rows accs = accounts(false, {"Income", "Expense"});
    return income_statement_from(accs, earnings_sums(accs, date_from, date_to));
}

double net_income(const std::string& date_from, const std::string& date_to) {
    return income_statement(date_from.empty() ? BOOK_BEGIN : date_from,
                            date_to.empty() ? BOOK_END : date_to)
        .net_profit;
}

BalanceSheet balance_sheet(const std::string& as_of_in) {
    std::string as_of = as_of_in.empty() ? today() : as_of_in;
    auto sums = reports::grouped_sums("", as_of);
    // the earnings run from BOOK_BEGIN: the same sums unless an entry is dated before it
    bool before_begin = q1("SELECT 1 FROM journal WHERE entry_date < ? LIMIT 1", {BOOK_BEGIN}).has_value();
    Rows accs = accounts(false);
    BalanceSheet bs;
    double assets = statement_lines(accs, "Asset", sums, bs.assets);
    double liabilities = statement_lines(accs, "Liability", sums, bs.liabilities);
    double equity = statement_lines(accs, "Equity", sums, bs.equity);
    double earnings =
        income_statement_from(accs, before_begin ? earnings_sums(accs, BOOK_BEGIN, as_of) : sums)
            .net_profit;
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
    std::vector<Id> cash = cash_ids(accs, false);
    CashFlow cf;
    if (cash.empty()) return cf;
    double opening = 0;
    if (!date_from.empty()) {
        auto sums = reports::grouped_sums("", *_prev_day(date_from), cash);
        for (const auto& a : accs)
            if (a.i("is_cash") == 1)
                opening += reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id")));
    }
    FlowTotals in, out;
    stream_cash_journals(date_from, date_to, accs, in, out);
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
    double running = 0.0;
    if (!date_from.empty()) {  // the balance through the day before, in one grouped query
        auto sums = reports::grouped_sums("", *_prev_day(date_from), {account_id});
        running = reports::normal_amount(gl.account.s("type"), reports::sums_of(sums, account_id));
    }
    gl.opening = round2(running);
    Params params{account_id};
    std::string sql =
        "SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit "
        "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND j.voided = 0" +
        date_bounds(date_from, date_to, params, narrow_period(date_from, date_to)) +
        " ORDER BY j.entry_date, j.id, l.id";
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
    Rows accs = accounts(false);
    auto receivable = by_code(accs, "1100"), payable = by_code(accs, "2000");
    std::vector<Id> wanted = cash_ids(accs, true);
    for (const auto& a : {receivable, payable})
        if (a) wanted.push_back(a->i("id"));
    Dashboard d;
    if (!wanted.empty()) {
        auto sums = reports::grouped_sums("", day, wanted);
        for (const auto& a : accs)
            if (a.i("is_cash") == 1 && a.i("active") == 1)
                d.cash += reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id")));
        d.receivable = balance_of(receivable, sums);
        d.payable = balance_of(payable, sums);
    }
    IncomeStatement st = income_statement_from(accs, earnings_sums(accs, fy_start(), day));
    d.income = st.total_income;
    d.expense = st.total_expense;
    d.profit = st.net_profit;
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
