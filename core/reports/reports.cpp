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

#include "store/store.h"
#include "reports/report_internal.h"

namespace core {

namespace {

// Open ends of a period for net income.
const std::string BOOK_BEGIN = "0000-01-01";
const std::string BOOK_END = "9999-12-31";

Account require_account(Id account_id) {
    auto row = account(account_id);
    if (!row) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    return *row;
}

// Statement lines for every account of one type, in code order, listed when |amount| > 0.005.
// Returns the exact sum of the listed amounts.
Exact statement_lines(const std::vector<Account>& accs, const std::string& type, const reports::SumsById& sums,
                      std::vector<StatementLine>& out) {
    Exact total;
    for (const auto& a : accs) {
        if (a.type != type) continue;
        Exact amount = reports::normal_amount(type, reports::sums_of(sums, a.id));
        if (amount.below_cent()) continue;
        out.push_back({a.code, a.name, amount.money(), a.subtype});
        total += amount;
    }
    return total;
}

struct Earnings {
    IncomeStatement st;
    Exact net;  // income − expense, exact
};

Earnings income_statement_from(const std::vector<Account>& accs, const reports::SumsById& sums) {
    Earnings e;
    Exact income = statement_lines(accs, "Income", sums, e.st.income);
    Exact expense = statement_lines(accs, "Expense", sums, e.st.expense);
    e.net = income - expense;
    e.st.total_income = income.cents();
    e.st.total_expense = expense.cents();
    e.st.net_profit = e.net.cents();
    return e;
}

std::vector<Id> ids_of(const std::vector<Account>& accs, const std::set<std::string>& types) {
    std::vector<Id> ids;
    for (const auto& a : accs)
        if (types.count(a.type)) ids.push_back(a.id);
    return ids;
}

// The income statement's sums: only Income and Expense lines are read.
reports::SumsById earnings_sums(const std::vector<Account>& accs, const std::string& from, const std::string& to) {
    std::vector<Id> ids = ids_of(accs, {"Income", "Expense"});
    if (ids.empty()) return {};
    return reports::grouped_sums(from, to, ids);
}

std::vector<Id> cash_ids(const std::vector<Account>& accs, bool active_only) {
    std::vector<Id> ids;
    for (const auto& a : accs)
        if (a.is_cash && (!active_only || a.active)) ids.push_back(a.id);
    return ids;
}

std::optional<Account> by_code(const std::vector<Account>& accs, const std::string& code) {
    for (const auto& a : accs)
        if (a.code == code) return a;
    return std::nullopt;
}

Money balance_of(const std::optional<Account>& a, const reports::SumsById& sums) {
    if (!a) return Money();  // a renamed or removed code shows nothing owed
    return reports::normal_amount(a->type, reports::sums_of(sums, a->id)).money();
}

// ---- cash flow

// The accounts as the cash flow meets them on its lines: whether each is a cash account and
// which of the distinct account names it bears.
class FlowAccounts {
public:
    explicit FlowAccounts(const std::vector<Account>& accs) {
        std::unordered_map<std::string, int> name_index;
        for (const auto& a : accs) {
            auto [it, fresh] = name_index.try_emplace(a.name, static_cast<int>(names_.size()));
            if (fresh) names_.push_back(a.name);
            slot_.emplace(a.id, Slot{a.is_cash, it->second});
        }
    }
    struct Slot {
        bool is_cash;
        int name;
    };
    const Slot& of(Id account_id) const { return slot_.at(account_id); }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::unordered_map<Id, Slot> slot_;
    std::vector<std::string> names_;
};

// Exact amounts per account name, in the order the names are first met.
struct FlowTotals {
    std::vector<int> order;       // name indexes in the order first met
    std::vector<Exact> amount;    // per entry of `order`
    std::vector<int> position;    // name index -> its place in `order`, -1 when not yet met
    void add(int name, Exact share) {
        if (position.size() <= static_cast<std::size_t>(name)) position.resize(name + 1, -1);
        if (position[name] < 0) {
            position[name] = static_cast<int>(order.size());
            order.push_back(name);
            amount.push_back(Exact{});
        }
        amount[position[name]] += share;
    }
    // Largest unrounded amount first; ties keep the order first met. Returns the exact sum
    // of the rounded lines.
    Exact to_lines(const std::vector<std::string>& names, std::vector<CashFlowLine>& out) const {
        std::vector<std::size_t> places(order.size());
        for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
        std::stable_sort(places.begin(), places.end(),
                         [&](std::size_t a, std::size_t b) { return amount[a] > amount[b]; });
        Exact sum;
        for (std::size_t p : places) {
            out.push_back({names[order[p]], amount[p].cents()});
            sum += amount[p].rounded();
        }
        return sum;
    }
};

struct ContraLine {
    int name;
    Exact share;
};

// Adds one entry's lines as they stream past, entry by entry: each entry's cash movement
// decides on which side its contra lines fall.
class CashStream {
public:
    CashStream(const FlowAccounts& accounts, FlowTotals& in, FlowTotals& out)
        : accounts_(accounts), in_(in), out_(out) {}
    // False when the line belongs to an earlier entry than the one before it.
    bool add(Id journal_id, Id account_id, std::int64_t debit, std::int64_t credit) {
        if (journal_id != journal_id_) {
            if (journal_id < journal_id_) return false;
            settle();
            journal_id_ = journal_id;
        }
        const auto& slot = accounts_.of(account_id);
        Exact dr = Exact::from_units(debit), cr = Exact::from_units(credit);
        if (slot.is_cash) {
            has_cash_ = true;
            movement_ += dr - cr;
        } else {
            contra_.push_back({slot.name, (cr - dr).abs()});
        }
        return true;
    }
    void finish() { settle(); }

private:
    void settle() {
        if (has_cash_)  // an entry without a cash line moves no cash
            for (const auto& c : contra_) (movement_ > Exact{} ? in_ : out_).add(c.name, c.share);
        has_cash_ = false;
        movement_ = Exact{};
        contra_.clear();
    }
    const FlowAccounts& accounts_;
    FlowTotals& in_;
    FlowTotals& out_;
    Id journal_id_ = -1;
    bool has_cash_ = false;
    Exact movement_;
    std::vector<ContraLine> contra_;
};

// Streams the counted lines into `stream` in `sql`'s order; false when that was not entry order.
bool stream_lines(const std::string& sql, const Params& params, CashStream& stream) {
    bool in_order = true;
    store().scan(sql, params, [&](const Cursor& r) {
        if (in_order) in_order = stream.add(r.i(0), r.i(1), r.i(2), r.i(3));
    });
    if (in_order) stream.finish();
    return in_order;
}

const char* const FLOW_LINES = "SELECT journal_id, account_id, debit, credit FROM journal_lines ";

// One pass over the period's counted lines in entry order, then line order. A short period's
// lines are read through the entry index, which holds them in that order. A long period reads
// the whole table in line order, which is entry order as lines are stored when their entry is
// posted; should a line of an earlier entry turn up, the pass is redone in explicit entry order.
void stream_cash_journals(const std::string& date_from, const std::string& date_to,
                          const FlowAccounts& accounts, FlowTotals& in, FlowTotals& out) {
    if (store().reads_by_join()) {  // the lines joined to their counted entries, in entry order
        Params params;
        CashStream stream(accounts, in, out);
        stream_lines("SELECT l.journal_id, l.account_id, l.debit, l.credit FROM journal_lines l "
                     "JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0" +
                         reports::date_bounds(date_from, date_to, params) +
                         " ORDER BY l.journal_id, l.id",
                     params, stream);
        return;
    }
    reports::Counted c = reports::counted_entries(date_from, date_to);
    if (c.empty()) return;
    reports::Marking marking(c);
    CashStream stream(accounts, in, out);
    if (c.narrow) {
        stream_lines(std::string(FLOW_LINES) + store().plan(PlanHint::lines_by_journal) +
                         " WHERE journal_id BETWEEN ? AND ? AND " + store().marked("journal_id") +
                         " ORDER BY journal_id, id",
                     {c.lo, c.hi}, stream);
        return;
    }
    const std::string marked = "WHERE " + store().marked("journal_id");
    if (stream_lines(std::string(FLOW_LINES) + marked, {}, stream)) return;
    in = FlowTotals{};
    out = FlowTotals{};
    CashStream again(accounts, in, out);
    stream_lines(std::string(FLOW_LINES) + marked + " ORDER BY journal_id, id", {}, again);
}

}  // namespace


double _amt(const std::string& sql, const Params& params) {
    auto row = q1(sql, params);
    if (!row || row->size() == 0) return 0.0;
    return (*row)[0].as_double();
}

namespace {

reports::DrCr activity_of(Id account_id, const std::string& date_from, const std::string& date_to) {
    Params params{account_id};
    std::string sql = "SELECT SUM(l.debit), SUM(l.credit) FROM journal_lines l "
                      "JOIN journal j ON j.id = l.journal_id WHERE l.account_id = ? AND j.voided = 0" +
                      reports::date_bounds(date_from, date_to, params);
    reports::DrCr sums;
    store().scan(sql, params, [&](const Cursor& r) { sums = {r.exact(0), r.exact(1)}; });
    return sums;
}

}  // namespace

std::pair<Money, Money> account_activity(Id account_id, const std::string& date_from,
                                           const std::string& date_to) {
    reports::Reading reading;
    auto sums = activity_of(account_id, date_from, date_to);
    return {sums.debit.money(), sums.credit.money()};
}

Money account_balance(Id account_id, const std::string& as_of) {
    reports::Reading reading;
    Account a = require_account(account_id);
    return reports::normal_amount(a.type, activity_of(account_id, "", as_of)).money();
}

TrialBalance trial_balance(const std::string& as_of) {
    reports::Reading reading;
    auto sums = reports::grouped_sums("", as_of);
    TrialBalance tb;
    Exact dr, cr;
    for (const auto& a : accounts(false)) {
        auto s = reports::sums_of(sums, a.id);
        Exact net = s.debit - s.credit;
        if (net.below_cent()) continue;
        bool debit_side = net > Exact{};
        TrialBalanceRow row{a.code, a.name, a.type, debit_side ? net.money() : Money(),
                            debit_side ? Money() : (-net).money()};
        (debit_side ? dr : cr) += net.abs();
        tb.rows.push_back(std::move(row));
    }
    tb.total_debit = dr.cents();
    tb.total_credit = cr.cents();
    return tb;
}

IncomeStatement income_statement(const std::string& date_from, const std::string& date_to) {
    reports::Reading reading;
    std::vector<Account> accs = accounts(false, {"Income", "Expense"});
    return income_statement_from(accs, earnings_sums(accs, date_from, date_to)).st;
}

Money net_income(const std::string& date_from, const std::string& date_to) {
    return income_statement(date_from.empty() ? BOOK_BEGIN : date_from,
                            date_to.empty() ? BOOK_END : date_to)
        .net_profit;
}

namespace reports {

BalanceSheet balance_sheet_of(const std::string& as_of, const SumsById& sums) {
    Reading reading;
    // the earnings run from BOOK_BEGIN: the same sums unless an entry is dated before it
    bool before_begin = q1("SELECT 1 FROM journal WHERE entry_date < ? LIMIT 1", {BOOK_BEGIN}).has_value();
    std::vector<Account> accs = accounts(false);
    BalanceSheet bs;
    Exact assets = statement_lines(accs, "Asset", sums, bs.assets);
    Exact liabilities = statement_lines(accs, "Liability", sums, bs.liabilities);
    Exact equity = statement_lines(accs, "Equity", sums, bs.equity);
    Earnings earnings =
        income_statement_from(accs, before_begin ? earnings_sums(accs, BOOK_BEGIN, as_of) : sums);
    bs.equity.push_back({"—", "Current earnings", earnings.st.net_profit, "Equity"});
    equity += earnings.net.rounded();
    bs.total_assets = assets.cents();
    bs.total_liabilities = liabilities.cents();
    bs.total_equity = equity.cents();
    bs.balances = (assets - (liabilities + equity)).abs() < Exact::from_units(Money::SCALE / 2);
    return bs;
}

}  // namespace reports

BalanceSheet balance_sheet(const std::string& as_of_in) {
    reports::Reading reading;
    std::string as_of = as_of_in.empty() ? today() : as_of_in;
    return reports::balance_sheet_of(as_of, reports::grouped_sums("", as_of));
}

CashFlow cash_flow(const std::string& date_from, const std::string& date_to) {
    reports::Reading reading;
    std::vector<Account> accs = accounts(false);
    std::vector<Id> cash = cash_ids(accs, false);
    CashFlow cf;
    if (cash.empty()) return cf;
    FlowAccounts flow_accounts(accs);
    Exact opening;
    FlowTotals in, out;
    // the opening balance and the period's flows are read at the same time, of one state
    store().in_parallel({[&] { stream_cash_journals(date_from, date_to, flow_accounts, in, out); },
                      [&] {
                          if (date_from.empty()) return;
                          auto sums = reports::grouped_sums("", *_prev_day(date_from), cash);
                          for (const auto& a : accs)
                              if (a.is_cash)
                                  opening += reports::normal_amount(
                                      a.type, reports::sums_of(sums, a.id));
                      }});
    Exact in_sum = in.to_lines(flow_accounts.names(), cf.inflows);
    Exact out_sum = out.to_lines(flow_accounts.names(), cf.outflows);
    Exact net = in_sum - out_sum;
    cf.net = net.cents();
    cf.opening = opening.cents();
    cf.closing = (opening + net).cents();
    return cf;
}

std::string fy_start() {
    if (auto v = get_setting("fy_start")) return *v;
    return today().substr(0, 4) + "-01-01";
}

Dashboard dashboard() {
    reports::Reading reading;
    std::string day = today();
    std::vector<Account> accs = accounts(false);
    auto receivable = by_code(accs, "1100"), payable = by_code(accs, "2000");
    std::vector<Id> wanted = cash_ids(accs, true);
    for (const auto& a : {receivable, payable})
        if (a) wanted.push_back(a->id);
    std::vector<Id> earning = ids_of(accs, {"Income", "Expense"});
    // the balances through today and the year's earnings, read at once
    std::vector<reports::SumsRequest> requests;
    if (!wanted.empty()) requests.push_back({"", day, wanted});
    if (!earning.empty()) requests.push_back({fy_start(), day, earning});
    auto sums = reports::grouped_sums(requests);
    if (wanted.empty()) sums.insert(sums.begin(), reports::SumsById{});
    if (earning.empty()) sums.emplace_back();
    Dashboard d;
    Exact cash;
    for (const auto& a : accs)
        if (a.is_cash && a.active)
            cash += reports::normal_amount(a.type, reports::sums_of(sums[0], a.id));
    d.cash = cash.money();
    d.receivable = balance_of(receivable, sums[0]);
    d.payable = balance_of(payable, sums[0]);
    IncomeStatement st = income_statement_from(accs, sums[1]).st;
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
