// Month-by-month totals for the trend charts: income, expenses, profit and the cash at each
// month's end over a range of months, from one committed state of the book in one pass.
//
// The entries are first given their month through the date index (ids only), then every
// income, expense and cash account's lines are read once from the statement index, several
// accounts at once, and added to their entry's month. Amounts are added exactly, as whole
// ten-thousandths, so a month's figure does not depend on the order its lines come in.
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/exact.h"
#include "reports/report_internal.h"
#include "store/store.h"

namespace core {

namespace {

int month_number(const std::string& month) {  // YYYY-MM, already checked
    return std::stoi(month.substr(0, 4)) * 12 + std::stoi(month.substr(5, 2)) - 1;
}

std::string month_text(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", number / 12, number % 12 + 1);
    return buf;
}

// Where each entry's lines go: the month whose cash they move (0 for before the range,
// k + 1 for the k-th month) and whether they count in that month's income and expenses.
// An entry that does not count (voided, after the range) has no place.
class Places {
public:
    static constexpr int NONE = -1;
    void reset(Id lo, Id hi) {
        lo_ = lo;
        hi_ = hi;
        place_.assign(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0, NONE);
    }
    void set(Id id, int cash_slot, bool earnings) {
        if (id >= lo_ && id <= hi_) place_[static_cast<std::size_t>(id - lo_)] = cash_slot * 2 + earnings;
    }
    void drop(Id id) {
        if (id >= lo_ && id <= hi_) place_[static_cast<std::size_t>(id - lo_)] = NONE;
    }
    // NONE, or the encoded place
    int of(Id id) const {
        return id >= lo_ && id <= hi_ ? place_[static_cast<std::size_t>(id - lo_)] : NONE;
    }

private:
    Id lo_ = 1, hi_ = 0;
    std::vector<int> place_;
};

void place_entries(Places& places, const std::vector<std::string>& months) {
    places.reset(1, 0);
    auto lo = q1("SELECT MIN(id) FROM journal"), hi = q1("SELECT MAX(id) FROM journal");
    if (!lo || (*lo)[0].is_null()) return;
    places.reset((*lo)[0].as_int(), (*hi)[0].as_int());
    auto mark = [&](const std::string& sql, const Params& params, int slot, bool earnings) {
        store().scan(sql, params, [&](const Cursor& r) { places.set(r.i(0), slot, earnings); });
    };
    const std::size_t n = months.size();
    mark("SELECT id FROM journal WHERE entry_date < ?", {months[0] + "-01"}, 0, false);
    for (std::size_t k = 0; k < n; ++k) {
        int slot = static_cast<int>(k) + 1;
        mark("SELECT id FROM journal WHERE entry_date BETWEEN ? AND ?",
             {months[k] + "-01", months[k] + "-31"}, slot, true);
        // a date text that sorts after the month's days but before the next month moves the
        // cash of the next month's end, like any other balance read through that day
        if (k + 1 < n)
            mark("SELECT id FROM journal WHERE entry_date > ? AND entry_date < ?",
                 {months[k] + "-31", months[k + 1] + "-01"}, slot + 1, false);
    }
    store().scan("SELECT id FROM journal WHERE voided IS NOT 0", {},
              [&](const Cursor& r) { places.drop(r.i(0)); });
}

struct Job {
    Id account_id = 0;
    bool income = false, expense = false, cash = false;
    bool debit_normal = false;  // Asset and Expense accounts grow with debits
    std::vector<Exact> earnings;   // per month slot, in the account's normal direction
    std::vector<Exact> cash_move;  // per cash slot, in the account's normal direction
};

void sum_account(const Places& places, Job& job, std::size_t slots) {
    job.earnings.assign(slots, Exact{});
    job.cash_move.assign(slots, Exact{});
    store().scan(std::string("SELECT journal_id, debit, credit FROM journal_lines ") +
                  store().plan(PlanHint::lines_by_account) + " WHERE account_id = ?",
              {job.account_id}, [&](const Cursor& r) {
                  int place = places.of(r.i(0));
                  if (place < 0) return;
                  Exact net = Exact::from_units(r.i(1)) - Exact::from_units(r.i(2));
                  if (!job.debit_normal) net = -net;
                  std::size_t slot = static_cast<std::size_t>(place / 2);
                  if (job.cash) job.cash_move[slot] += net;
                  if ((place & 1) && (job.income || job.expense)) job.earnings[slot] += net;
              });
}

}  // namespace

std::vector<MonthTotals> monthly_totals(const std::string& first_month,
                                        const std::string& last_month) {
    _check_month(first_month);
    _check_month(last_month);
    if (first_month > last_month)
        throw Error("The first month comes after the last: " + first_month + " to " + last_month + ".");
    std::vector<std::string> months;
    for (int m = month_number(first_month), end = month_number(last_month); m <= end; ++m)
        months.push_back(month_text(m));
    const std::size_t slots = months.size() + 1;

    std::vector<MonthTotals> out;
    Places places;
    std::vector<Job> jobs;
    {
        reports::Reading reading;  // one committed state for the places and every line read
        place_entries(places, months);
        for (const auto& a : accounts(false)) {
            Job job;
            job.account_id = a.id;
            std::string type = a.type;
            job.income = type == "Income";
            job.expense = type == "Expense";
            job.cash = a.is_cash;
            job.debit_normal = NORMAL_DEBIT.count(type) > 0;
            if (job.income || job.expense || job.cash) jobs.push_back(std::move(job));
        }
        std::vector<std::function<void()>> work;
        for (auto& job : jobs) work.push_back([&] { sum_account(places, job, slots); });
        store().in_parallel(work);
    }

    std::vector<Exact> income(slots), expense(slots), cash(slots);
    for (const auto& job : jobs)
        for (std::size_t s = 0; s < slots; ++s) {
            if (job.income) income[s] += job.earnings[s];
            if (job.expense) expense[s] += job.earnings[s];
            if (job.cash) cash[s] += job.cash_move[s];
        }
    Exact running = cash[0];
    for (std::size_t k = 0; k < months.size(); ++k) {
        running += cash[k + 1];
        out.push_back({months[k], income[k + 1].cents(), expense[k + 1].cents(),
                       (income[k + 1] - expense[k + 1]).cents(), running.cents()});
    }
    return out;
}

}  // namespace core
