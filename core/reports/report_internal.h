// Shared steps of the statement and ratio computations (engine-internal).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/store.h"

namespace core::reports {

// " AND j.entry_date >= ? AND j.entry_date <= ?" for the bounds that are given. Without
// `by_date` the terms are written so that SQLite does not drive the query from the date index.
std::string date_bounds(const std::string& from, const std::string& to, Params& params,
                        bool by_date = true);
// The share of the book's entries that lie in the period (1 without a start date).
double period_share(const std::string& date_from, const std::string& date_to);
// True when the period holds under a third of the book's entries: then reaching the lines
// through the journal's date index beats reading them all in account or entry order (measured
// on a 300,000-line book: the two cost the same at about a third).
bool narrow_period(const std::string& date_from, const std::string& date_to);

// The exact sums of an account's debits and credits.
struct DrCr {
    Exact debit, credit;
};
// Sums per account id.
using SumsById = std::unordered_map<Id, DrCr>;

// The entries whose lines count within a period: not voided, dated within the bounds. Read
// in one read scope, so the marks and the lines summed later are of one committed state; an
// id outside [lo, hi] never counts (and never indexes the marks).
struct Counted {
    Id lo = 1, hi = 0;      // every counted entry's id lies in [lo, hi]
    std::vector<char> ok;   // ok[id - lo]: the entry counts
    bool narrow = false;    // found through the date index: a short period
    bool counts(Id id) const { return id >= lo && id <= hi && ok[static_cast<std::size_t>(id - lo)]; }
    bool empty() const { return hi < lo; }
};

// While alive, the store's marked(journal_id) condition answers from `c`.
class Marking {
public:
    explicit Marking(const Counted& c) : marks_{c.lo, c.hi, c.ok.data()} { store().set_marks(&marks_); }
    ~Marking() { store().set_marks(nullptr); }
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;

private:
    IdMarks marks_;
};
Counted counted_entries(const std::string& date_from, const std::string& date_to);
// The counted entries of a period known to be short, found through the date index.
Counted narrow_counted(const std::string& date_from, const std::string& date_to);
// The first and last line id of the entries in [c.lo, c.hi]; (1, 0) when there are none.
std::pair<Id, Id> line_range(const Counted& c);

// Every account's sums over the counted lines within [date_from, date_to] (an empty bound is
// no bound); only the listed accounts when `only` is not empty. The accounts are read on
// several connections at once.
SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::vector<Id>& only = {});
struct SumsRequest {
    std::string date_from, date_to;
    std::vector<Id> only;
};
// The sums of several requests, all read at once; one result per request, in order.
std::vector<SumsById> grouped_sums(const std::vector<SumsRequest>& requests);
// (debits, credits) of one account, 0 each when it has no counted lines.
DrCr sums_of(const SumsById& sums, Id account_id);
// The balance sheet as of a date from every account's sums through that date.
BalanceSheet balance_sheet_of(const std::string& as_of, const SumsById& sums);
// Balance in the normal direction of the account type.
Exact normal_amount(const std::string& type, const DrCr& dr_cr);

// The figures of one report come from one committed state of the book: the connection is
// opened, then a read scope held for the report's life.
struct Reading {
    Reading() { connect(); }
    ReadScope scope;
};

}  // namespace core::reports
