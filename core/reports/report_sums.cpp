// How the statements read their sums: which entries count within a period, then every
// account's lines summed in one pass per account, several accounts at once.
//
// The planning rests on three facts of how the book is written: entry ids only grow between
// erasures (an erasure may start them at 1 again); an entry's lines are written with it, in the
// same scope; and voiding is the only update that changes whether an entry's lines count. The
// plan and the sums are read within one read scope, so they see one state; the marks are still
// checked against their range, so an id the plan did not see can never index outside them.
#include <algorithm>
#include <functional>

#include "store/store.h"
#include "reports/report_internal.h"

namespace core::reports {

std::string date_bounds(const std::string& from, const std::string& to, Params& params,
                        bool by_date) {
    const std::string col = " AND " + (by_date ? "j.entry_date" : store().unindexed("j.entry_date"));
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

double period_share(const std::string& date_from, const std::string& date_to) {
    if (date_from.empty()) return 1.0;
    Params params;
    std::string sql = "SELECT COUNT(*) FROM journal j WHERE 1 = 1" +
                      date_bounds(date_from, date_to, params);
    double all = _amt("SELECT MAX(id) FROM journal");
    return all > 0 ? _amt(sql, params) / all : 1.0;
}

bool narrow_period(const std::string& date_from, const std::string& date_to) {
    return period_share(date_from, date_to) * 3 < 1.0;
}

// The entries of a short period, found through the date index alone (it holds the ids), less
// the few voided ones found through their own index.
Counted narrow_counted(const std::string& date_from, const std::string& date_to) {
    Params params;
    std::string sql = "SELECT id FROM journal j WHERE 1 = 1" + date_bounds(date_from, date_to, params);
    std::vector<Id> ids;
    store().scan(sql, params, [&](const Cursor& r) { ids.push_back(r.i(0)); });
    Counted c;
    c.narrow = true;
    if (ids.empty()) return c;
    auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
    c.lo = *lo;
    c.hi = *hi;
    c.ok.assign(static_cast<std::size_t>(c.hi - c.lo + 1), 0);
    for (Id id : ids) c.ok[static_cast<std::size_t>(id - c.lo)] = 1;
    store().scan("SELECT id FROM journal WHERE voided IS NOT 0", {}, [&](const Cursor& r) {
        if (r.i(0) >= c.lo && r.i(0) <= c.hi) c.ok[static_cast<std::size_t>(r.i(0) - c.lo)] = 0;
    });
    return c;
}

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
    auto drop = [&](const Cursor& r) {
        Id id = r.i(0);
        if (id >= c.lo && id <= c.hi) c.ok[static_cast<std::size_t>(id - c.lo)] = 0;
    };
    // the few voided entries, through their partial index
    store().scan("SELECT id FROM journal WHERE voided IS NOT 0", {}, drop);
    if (!date_from.empty()) store().scan("SELECT id FROM journal WHERE entry_date < ?", {date_from}, drop);
    if (!date_to.empty()) store().scan("SELECT id FROM journal WHERE entry_date > ?", {date_to}, drop);
    return c;
}

// " AND <column> IN (...)" for the accounts asked for; "" for every account.
std::string account_filter(const std::vector<Id>& only, Params& params,
                           const std::string& column = "account_id") {
    if (only.empty()) return "";
    std::string sql = " AND " + column + " IN (";
    for (std::size_t i = 0; i < only.size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back(only[i]);
    }
    return sql + ")";
}

std::vector<Id> every_account() {
    std::vector<Id> ids;
    store().scan("SELECT id FROM accounts ORDER BY id", {}, [&](const Cursor& r) { ids.push_back(r.i(0)); });
    return ids;
}

// The exact sum of every line of one account, read from the covering index.
DrCr all_account_sums(Id account_id) {
    DrCr sums;
    store().scan(std::string("SELECT SUM(debit), SUM(credit) FROM journal_lines ") +
                     store().plan(PlanHint::lines_by_account) + " WHERE account_id = ?",
                 {account_id}, [&](const Cursor& r) { sums = {r.exact(0), r.exact(1)}; });
    return sums;
}

// The exact sum of one account's lines read from the covering index, skipping the lines of
// entries that do not count.
DrCr account_sums(const Counted& c, Id account_id) {
    Marking marking(c);
    DrCr sums;
    store().scan(std::string("SELECT SUM(debit), SUM(credit) FROM journal_lines ") +
                  store().plan(PlanHint::lines_by_account) + " WHERE account_id = ? AND " +
                  store().marked("journal_id"),
              {account_id}, [&](const Cursor& r) { sums = {r.exact(0), r.exact(1)}; });
    return sums;
}

}  // namespace

std::pair<Id, Id> line_range(const Counted& c) {
    auto row = q1("SELECT MIN(id), MAX(id) FROM journal_lines WHERE journal_id BETWEEN ? AND ?",
                  {c.lo, c.hi});
    if (!row || (*row)[0].is_null()) return {1, 0};
    return {(*row)[0].as_int(), (*row)[1].as_int()};
}

namespace {

// The lines of a short period's entries, read from the stretch of the table that holds them.
SumsById sums_of_entry_range(const Counted& c, const std::vector<Id>& only) {
    SumsById out;
    if (c.empty()) return out;
    auto [first, last] = line_range(c);
    Params params{first, last};
    std::string filter = account_filter(only, params);
    std::string sql = "SELECT account_id, debit, credit "
                      "FROM journal_lines WHERE id BETWEEN ? AND ?" + filter +
                      " AND " + store().marked("journal_id");
    Marking marking(c);
    Id current = -1;
    DrCr* sums = nullptr;
    store().scan(sql, params, [&](const Cursor& r) {
        Id aid = r.i(0);
        if (aid != current || !sums) {
            current = aid;
            sums = &out[aid];
        }
        sums->debit += Exact::from_units(r.i(1));  // a null adds 0
        sums->credit += Exact::from_units(r.i(2));
    });
    return out;
}

// Every asked account's sums of the counted entries in one grouped statement, for a store that
// answers that faster than a statement per account (Store::reads_by_join).
SumsById sums_by_join(const SumsRequest& r) {
    Params params;
    std::string sql = "SELECT l.account_id, SUM(l.debit), SUM(l.credit) FROM journal_lines l "
                      "JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0" +
                      date_bounds(r.date_from, r.date_to, params);
    sql += account_filter(r.only, params, "l.account_id") + " GROUP BY l.account_id";
    SumsById out;
    store().scan(sql, params, [&](const Cursor& c) { out[c.i(0)] = {c.exact(1), c.exact(2)}; });
    return out;
}

}  // namespace

Counted counted_entries(const std::string& date_from, const std::string& date_to) {
    return narrow_period(date_from, date_to) ? narrow_counted(date_from, date_to)
                                             : wide_counted(date_from, date_to);
}

namespace {

// How one request's sums are read: its counted entries, then either each account's stretch
// of the statement index (one job per account) or the stretch of lines the entries hold.
struct SumsPlan {
    Counted c;
    bool by_account = true;
    std::vector<Id> ids;  // by account: the accounts to sum
    // When few entries do not count (the voided ones of a whole book): every account's lines
    // are summed without a test per line, less these sums of the lines that do not count.
    bool less_left_out = false;
    SumsById left_out;
};

// True when at most one entry in 16 does not count.
bool few_left_out(const Counted& c) {
    return static_cast<std::size_t>(std::count(c.ok.begin(), c.ok.end(), 0)) * 16 <= c.ok.size();
}

// The lines of the entries that do not count, summed per account, one look-up per entry.
SumsById sum_left_out(const Counted& c) {
    SumsById out;
    for (std::size_t i = 0; i < c.ok.size(); ++i) {
        if (c.ok[i]) continue;
        store().scan("SELECT account_id, debit, credit FROM journal_lines WHERE journal_id = ?",
                     {c.lo + static_cast<Id>(i)}, [&](const Cursor& r) {
                         DrCr& sums = out[r.i(0)];
                         sums.debit += Exact::from_units(r.i(1));  // a null adds 0
                         sums.credit += Exact::from_units(r.i(2));
                     });
    }
    return out;
}

SumsPlan plan_sums(const SumsRequest& r) {
    SumsPlan plan;
    double share = period_share(r.date_from, r.date_to);
    if (share * 3 < 1.0) {
        plan.c = narrow_counted(r.date_from, r.date_to);
        // a few accounts over a period of more than a sixth of the book (a year of a
        // five-year book): their own lines in the statement index are fewer to read than
        // twice the period's lines
        plan.by_account = !r.only.empty() && share * 6 >= 1.0;
    } else {
        plan.c = wide_counted(r.date_from, r.date_to);
        plan.less_left_out = !plan.c.empty() && few_left_out(plan.c);
    }
    if (plan.by_account && !plan.c.empty()) plan.ids = r.only.empty() ? every_account() : r.only;
    return plan;
}

// The left-out entries' lines are read by a job of their own, beside the accounts' (on a reader
// connection, like them), and taken off once all have ended.
void add_sum_jobs(SumsPlan& plan, const SumsRequest& r, SumsById& out,
                  std::vector<DrCr>& by_account,
                  std::vector<std::function<void()>>& jobs) {
    if (plan.c.empty()) return;
    if (!plan.by_account) {
        jobs.push_back([&] { out = sums_of_entry_range(plan.c, r.only); });
        return;
    }
    by_account.resize(plan.ids.size());
    if (plan.less_left_out) jobs.push_back([&] { plan.left_out = sum_left_out(plan.c); });
    for (std::size_t i = 0; i < plan.ids.size(); ++i)
        jobs.push_back([&, i] {
            by_account[i] = plan.less_left_out ? all_account_sums(plan.ids[i])
                                               : account_sums(plan.c, plan.ids[i]);
        });
}

}  // namespace

std::vector<SumsById> grouped_sums(const std::vector<SumsRequest>& requests) {
    ReadScope state;  // the plans and the sums of one state
    const std::size_t n = requests.size();
    if (store().reads_by_join()) {
        std::vector<SumsById> out;
        for (const SumsRequest& r : requests) out.push_back(sums_by_join(r));
        return out;
    }
    std::vector<SumsPlan> plans(n);
    std::vector<std::function<void()>> jobs;
    for (std::size_t k = 0; k < n; ++k) jobs.push_back([&, k] { plans[k] = plan_sums(requests[k]); });
    store().in_parallel(jobs);
    // then every account of every request, read at once on several connections
    jobs.clear();
    std::vector<SumsById> out(n);
    std::vector<std::vector<DrCr>> by_account(n);
    for (std::size_t k = 0; k < n; ++k) add_sum_jobs(plans[k], requests[k], out[k], by_account[k], jobs);
    store().in_parallel(jobs);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < by_account[k].size(); ++i) {
            DrCr sums = by_account[k][i];
            if (plans[k].less_left_out) {
                DrCr off = sums_of(plans[k].left_out, plans[k].ids[i]);
                sums = {sums.debit - off.debit, sums.credit - off.credit};
            }
            out[k].emplace(plans[k].ids[i], sums);
        }
    return out;
}

SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::vector<Id>& only) {
    return std::move(grouped_sums({SumsRequest{date_from, date_to, only}}).front());
}

DrCr sums_of(const SumsById& sums, Id account_id) {
    auto it = sums.find(account_id);
    return it == sums.end() ? DrCr{} : it->second;
}

Exact normal_amount(const std::string& type, const DrCr& dr_cr) {
    return NORMAL_DEBIT.count(type) ? dr_cr.debit - dr_cr.credit : dr_cr.credit - dr_cr.debit;
}

}  // namespace core::reports
