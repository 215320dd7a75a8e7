// Balances and financial statements, computed afresh from the journal at every call.
// The per-account operations (account_activity, account_balance) are the plain reference
// computation; the statements read every account's sums in one grouped query instead.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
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

// The share of the book's entries that lie in the period (1 without a start date).
double period_share(const std::string& date_from, const std::string& date_to) {
    if (date_from.empty()) return 1.0;
    Params params;
    std::string sql = "SELECT COUNT(*) FROM journal j WHERE 1 = 1" +
                      date_bounds(date_from, date_to, params);
    double all = _amt("SELECT MAX(id) FROM journal");
    return all > 0 ? _amt(sql, params) / all : 1.0;
}

// True when the period holds under a third of the book's entries: then reaching the lines
// through the journal's date index beats reading them all in account or entry order (measured
// on a 300,000-line book: the two cost the same at about a third).
bool narrow_period(const std::string& date_from, const std::string& date_to) {
    return period_share(date_from, date_to) * 3 < 1.0;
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

// Adds one entry's lines as they stream past, entry by entry.
class CashStream {
public:
    CashStream(const Rows& accs, FlowTotals& in, FlowTotals& out) : in_(in), out_(out) {
        for (const auto& a : accs) {
            by_id_.emplace(a.i("id"), &a);
            is_cash_.emplace(a.i("id"), a.i("is_cash") == 1);
        }
    }
    // False when the line belongs to an earlier entry than the one before it.
    bool add(Id journal_id, Id account_id, double debit, double credit) {
        if (journal_id != jf_.journal_id) {
            if (journal_id < jf_.journal_id) return false;
            settle_journal(jf_, by_id_, in_, out_);
            jf_ = JournalFlow{journal_id, false, 0.0, {}};
        }
        if (is_cash_.at(account_id)) {
            jf_.has_cash = true;
            jf_.movement += debit - credit;
        } else {
            jf_.contra.push_back({account_id, std::fabs(credit - debit)});
        }
        return true;
    }
    void finish() { settle_journal(jf_, by_id_, in_, out_); }

private:
    std::unordered_map<Id, const Row*> by_id_;
    std::unordered_map<Id, bool> is_cash_;
    FlowTotals& in_;
    FlowTotals& out_;
    JournalFlow jf_;
};

// Streams the period's counted lines in entry order, then line order, into `stream`. Lines
// are stored in the order their entries were posted, so reading the table's stretch in line
// order gives entry order; should a line of an earlier entry turn up, the pass is redone in
// explicit entry order.
bool stream_lines(const reports::Counted& c, const std::string& order, CashStream& stream) {
    auto [first, last] = reports::line_range(c);
    bool in_order = true;
    sql::scan("SELECT journal_id, account_id, debit, credit FROM journal_lines "
              "WHERE id BETWEEN ? AND ? AND marked(journal_id)" + order,
              {first, last}, [&](const sql::Cursor& r) {
                  if (in_order) in_order = stream.add(r.i(0), r.i(1), r.d(2), r.d(3));
              });
    return in_order;
}

// One pass over the period's counted lines in entry order: each entry's cash movement
// decides on which side its contra lines fall.
void stream_cash_journals(const std::string& date_from, const std::string& date_to,
                          const Rows& accs, FlowTotals& in, FlowTotals& out) {
    reports::Counted c = reports::counted_entries(date_from, date_to);
    if (c.empty()) return;
    reports::Marking marking(c);
    CashStream stream(accs, in, out);
    if (!stream_lines(c, "", stream)) {
        in = FlowTotals{};
        out = FlowTotals{};
        CashStream again(accs, in, out);
        stream_lines(c, " ORDER BY journal_id, id", again);
        again.finish();
        return;
    }
    stream.finish();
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

// Marks every entry of the book that counts within the bounds.
Counted wide_counted(const std::string& date_from, const std::string& date_to) {
    Counted c;
    // two queries: each of MIN and MAX alone is a single step of the key
    auto lo = q1("SELECT MIN(id) FROM journal"), hi = q1("SELECT MAX(id) FROM journal");
    if (!lo || (*lo)[0].is_null()) return c;
    c.lo = (*lo)[0].as_int();
    c.hi = (*hi)[0].as_int();
    c.ok.assign(static_cast<std::size_t>(c.hi - c.lo + 1), 1);
    auto drop = [&](const sql::Cursor& r) { c.ok[static_cast<std::size_t>(r.i(0) - c.lo)] = 0; };
    // the few voided entries, through their partial index
    sql::scan("SELECT id FROM journal WHERE voided IS NOT 0", {}, drop);
    if (!date_from.empty()) sql::scan("SELECT id FROM journal WHERE entry_date < ?", {date_from}, drop);
    if (!date_to.empty()) sql::scan("SELECT id FROM journal WHERE entry_date > ?", {date_to}, drop);
    return c;
}

// The entries of a short period, found through the date index alone (it holds the ids), less
// the few voided ones found through their own index.
Counted narrow_counted(const std::string& date_from, const std::string& date_to) {
    Params params;
    std::string sql = "SELECT id FROM journal j WHERE 1 = 1" + date_bounds(date_from, date_to, params);
    std::vector<Id> ids;
    sql::scan(sql, params, [&](const sql::Cursor& r) { ids.push_back(r.i(0)); });
    Counted c;
    if (ids.empty()) return c;
    auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
    c.lo = *lo;
    c.hi = *hi;
    c.ok.assign(static_cast<std::size_t>(c.hi - c.lo + 1), 0);
    for (Id id : ids) c.ok[static_cast<std::size_t>(id - c.lo)] = 1;
    sql::scan("SELECT id FROM journal WHERE voided IS NOT 0", {}, [&](const sql::Cursor& r) {
        if (r.i(0) >= c.lo && r.i(0) <= c.hi) c.ok[static_cast<std::size_t>(r.i(0) - c.lo)] = 0;
    });
    return c;
}

void add_line(std::pair<double, double>& s, double debit, bool debit_null, double credit,
              bool credit_null) {
    if (!debit_null) s.first += debit;
    if (!credit_null) s.second += credit;
}

std::string account_filter(const std::vector<Id>& only, Params& params) {
    if (only.empty()) return "";
    std::string sql = " WHERE account_id IN (";
    for (std::size_t i = 0; i < only.size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back(only[i]);
    }
    return sql + ")";
}

std::vector<Id> every_account() {
    std::vector<Id> ids;
    sql::scan("SELECT id FROM accounts ORDER BY id", {}, [&](const sql::Cursor& r) { ids.push_back(r.i(0)); });
    return ids;
}

// Every listed account's lines (every account's when none is listed) read in line order from
// the covering index, skipping the lines of entries that do not count; each sum adds the same
// lines in the same order as the account's own activity does, to the last bit. The accounts
// are summed on several connections at once.
SumsById sums_in_account_order(const Counted& c, const std::vector<Id>& only) {
    std::vector<Id> ids = only.empty() ? every_account() : only;
    std::vector<std::pair<double, double>> sums(ids.size());
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < ids.size(); ++i)
        jobs.push_back([&, i] {
            Marking marking(c);
            sql::scan("SELECT TOTAL(debit), TOTAL(credit) FROM journal_lines "
                      "INDEXED BY ix_lines_account_sums WHERE account_id = ? "
                      "AND marked(journal_id)",
                      {ids[i]},
                      [&](const sql::Cursor& r) { sums[i] = {r.d(0), r.d(1)}; });
        });
    sql::in_parallel(jobs);
    SumsById out;
    for (std::size_t i = 0; i < ids.size(); ++i) out.emplace(ids[i], sums[i]);
    return out;
}

}  // namespace

std::pair<Id, Id> line_range(const Counted& c) {
    auto row = q1("SELECT MIN(id), MAX(id) FROM journal_lines WHERE journal_id BETWEEN ? AND ?",
                  {c.lo, c.hi});
    if (!row || (*row)[0].is_null()) return {1, 0};
    return {(*row)[0].as_int(), (*row)[1].as_int()};
}

namespace {

// The lines of a short period's entries, read in line order from the stretch of the table
// that holds them; per account that is the order of the account's own activity.
SumsById sums_of_entry_range(const Counted& c, const std::vector<Id>& only) {
    SumsById out;
    if (c.empty()) return out;
    auto [first, last] = line_range(c);
    Params params{first, last};
    std::string filter = account_filter(only, params);
    std::string sql = "SELECT account_id, debit, credit, debit IS NULL, credit IS NULL "
                      "FROM journal_lines WHERE id BETWEEN ? AND ?" +
                      (filter.empty() ? "" : " AND" + filter.substr(6)) +
                      " AND marked(journal_id)";
    Marking marking(c);
    Id current = -1;
    std::pair<double, double>* sums = nullptr;
    sql::scan(sql, params, [&](const sql::Cursor& r) {
        Id aid = r.i(0);
        if (aid != current || !sums) {
            current = aid;
            sums = &out[aid];
        }
        add_line(*sums, r.d(1), r.i(3) != 0, r.d(2), r.i(4) != 0);
    });
    return out;
}

}  // namespace

Counted counted_entries(const std::string& date_from, const std::string& date_to) {
    return narrow_period(date_from, date_to) ? narrow_counted(date_from, date_to)
                                             : wide_counted(date_from, date_to);
}

SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::vector<Id>& only) {
    double share = period_share(date_from, date_to);
    if (share * 3 < 1.0) {
        Counted c = narrow_counted(date_from, date_to);
        if (c.empty()) return {};
        // a few accounts over a period of more than a sixth of the book (a year of a
        // five-year book): their own lines in the statement index are fewer to read than
        // twice the period's lines
        if (!only.empty() && share * 6 >= 1.0) return sums_in_account_order(c, only);
        return sums_of_entry_range(c, only);
    }
    Counted c = wide_counted(date_from, date_to);
    if (c.empty()) return {};
    return sums_in_account_order(c, only);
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

namespace reports {

BalanceSheet balance_sheet_of(const std::string& as_of, const SumsById& sums) {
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

}  // namespace reports

BalanceSheet balance_sheet(const std::string& as_of_in) {
    std::string as_of = as_of_in.empty() ? today() : as_of_in;
    return reports::balance_sheet_of(as_of, reports::grouped_sums("", as_of));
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
