// The general ledger of one account: its lines in date order with running balances.
//
// The lines are read in index order, never sorted by the database: the account's lines of the
// entries that count come from the statement index (in line order, which is entry order, as an
// entry's lines are written with it), then their entries' dates and text in one pass of the
// journal in id order, and the rows are put in date order in memory (a counting sort by day)
// only when some entry is dated before an earlier one. The database's sort of the joined rows
// spilled to temporary files on a large book and cost as much as the reading.
#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>

#include "store/store.h"
#include "reports/report_internal.h"

namespace core {

namespace {

// One of the account's lines: its entry, debit and credit.
struct AccountLine {
    Id journal;
    Money debit, credit;
};

// The account's lines of the counted entries, in entry order then line order.
std::vector<AccountLine> account_lines(Id account_id, const reports::Counted& c) {
    std::vector<AccountLine> out;
    if (c.empty()) return out;
    bool in_entry_order = true;
    store().scan("SELECT journal_id, debit, credit FROM journal_lines " +
                     store().plan(PlanHint::lines_by_account) +
                     " WHERE account_id = ? AND journal_id BETWEEN ? AND ? ORDER BY id",
                 {account_id, c.lo, c.hi}, [&](const Cursor& r) {
                     Id journal = r.i(0);
                     if (!c.counts(journal)) return;
                     if (!out.empty() && journal < out.back().journal) in_entry_order = false;
                     out.push_back({journal, r.money(1), r.money(2)});
                 });
    if (!in_entry_order)
        std::stable_sort(out.begin(), out.end(),
                         [](const AccountLine& a, const AccountLine& b) { return a.journal < b.journal; });
    return out;
}

const char* const ENTRY_TEXT = "SELECT id, entry_date, memo, reference, source FROM journal ";

// Calls `fn` with the date, memo, reference and source of each entry of `ids` (ascending, each
// once), in id order: in one pass over their stretch of the journal when they fill a good part
// of it, else one look-up each.
void each_entry(const std::vector<Id>& ids, const std::function<void(const Cursor&)>& fn) {
    if (ids.empty()) return;
    reports::Counted wanted;
    wanted.lo = ids.front();
    wanted.hi = ids.back();
    const auto stretch = static_cast<std::size_t>(wanted.hi - wanted.lo + 1);
    if (ids.size() * 16 < stretch) {
        for (Id id : ids) store().scan(std::string(ENTRY_TEXT) + "WHERE id = ?", {id}, fn);
        return;
    }
    wanted.ok.assign(stretch, 0);
    for (Id id : ids) wanted.ok[static_cast<std::size_t>(id - wanted.lo)] = 1;
    reports::Marking marking(wanted);
    store().scan(std::string(ENTRY_TEXT) + "WHERE id BETWEEN ? AND ? AND " + store().marked("id") +
                     " ORDER BY id",
                 {wanted.lo, wanted.hi}, fn);
}

// The rows, and each row's debit less its credit, exactly.
struct LedgerLines {
    std::vector<LedgerRow> rows;
    std::vector<Exact> net;
};

// A store that reads faster by one join (Store::reads_by_join: a server) joins the lines to
// their entries and puts them in order itself.
LedgerLines ledger_by_join(Id account_id, const std::string& date_from, const std::string& date_to) {
    Params params{account_id};
    std::string sql = "SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit "
                      "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                      "WHERE l.account_id = ? AND j.voided = 0" +
                      reports::date_bounds(date_from, date_to, params, false) +
                      " ORDER BY j.entry_date, j.id, l.id";
    LedgerLines out;
    store().scan(sql, params, [&](const Cursor& r) {
        Money dr = r.money(4), cr = r.money(5);
        out.rows.push_back({r.value(0).as_text(), r.value(1).as_text(), r.value(2).as_text(),
                            r.value(3).as_text(), dr, cr, Money()});
        out.net.push_back(Exact::from_units(dr.units()) - Exact::from_units(cr.units()));
    });
    return out;
}

// Puts the rows, which are in entry then line order, in date order, keeping that order within
// a day: a counting sort by the rank of each row's date among the distinct dates (a few
// thousand in a book of millions of lines), when some entry is dated before an earlier one.
void date_order(LedgerLines& l, const std::vector<const std::uint32_t*>& day_of_row,
                std::map<std::string, std::uint32_t>& days) {
    std::uint32_t rank = 0;
    for (auto& [day, r] : days) r = rank++;
    const std::size_t n = l.rows.size();
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = *day_of_row[i - 1] <= *day_of_row[i];
    if (sorted) return;
    std::vector<std::size_t> start(days.size() + 1, 0);
    for (const auto* d : day_of_row) ++start[*d + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::size_t> place(n);  // where each row goes
    for (std::size_t i = 0; i < n; ++i) place[i] = start[*day_of_row[i]]++;
    // each row to its place, one cycle of the permutation at a time
    for (std::size_t i = 0; i < n; ++i)
        while (place[i] != i) {
            std::size_t to = place[i];
            std::swap(l.rows[i], l.rows[to]);
            std::swap(l.net[i], l.net[to]);
            std::swap(place[i], place[to]);
        }
}

// The account's lines within the period in date order, their running balances not yet set.
LedgerLines ledger_lines(Id account_id, const std::string& date_from, const std::string& date_to) {
    if (store().reads_by_join()) return ledger_by_join(account_id, date_from, date_to);
    std::vector<AccountLine> lines =
        account_lines(account_id, reports::counted_entries(date_from, date_to));
    std::vector<Id> entries;
    for (const auto& l : lines)
        if (entries.empty() || entries.back() != l.journal) entries.push_back(l.journal);
    LedgerLines out;
    out.rows.reserve(lines.size());
    out.net.reserve(lines.size());
    std::map<std::string, std::uint32_t> days;  // each distinct date, later its rank
    std::vector<const std::uint32_t*> day_of_row;
    day_of_row.reserve(lines.size());
    std::size_t k = 0;
    each_entry(entries, [&](const Cursor& r) {
        const Id id = r.i(0);
        while (k < lines.size() && lines[k].journal < id) ++k;
        LedgerRow row{r.value(1).as_text(), r.value(2).as_text(), r.value(3).as_text(),
                      r.value(4).as_text(), Money(), Money(), Money()};
        const std::uint32_t* day = &days.try_emplace(row.date, 0).first->second;
        for (; k < lines.size() && lines[k].journal == id; ++k) {
            row.debit = lines[k].debit;
            row.credit = lines[k].credit;
            out.net.push_back(Exact::from_units(row.debit.units()) -
                              Exact::from_units(row.credit.units()));
            day_of_row.push_back(day);
            bool last = k + 1 == lines.size() || lines[k + 1].journal != id;
            out.rows.push_back(last ? std::move(row) : row);
        }
    });
    std::vector<AccountLine>().swap(lines);  // not needed for the ordering
    std::vector<Id>().swap(entries);
    date_order(out, day_of_row, days);
    return out;
}

}  // namespace

GeneralLedger general_ledger(Id account_id, const std::string& date_from,
                             const std::string& date_to) {
    reports::Reading reading;
    GeneralLedger gl;
    auto found = account(account_id);
    if (!found) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    gl.account = *found;
    bool debit_normal = NORMAL_DEBIT.count(gl.account.type) > 0;
    Exact opening;
    LedgerLines lines;
    // the balance through the day before and the period's lines are read at the same time (on
    // reader connections, which copy the pages they read: the book's own connection maps the
    // file, and a whole-book ledger would show the whole file in the process's memory)
    store().in_parallel({[&] { lines = ledger_lines(account_id, date_from, date_to); },
                         [&] {
                             if (date_from.empty()) return;
                             auto sums = reports::grouped_sums("", *_prev_day(date_from), {account_id});
                             opening = reports::normal_amount(gl.account.type,
                                                              reports::sums_of(sums, account_id));
                         }});
    gl.opening = opening.cents();
    gl.rows = std::move(lines.rows);
    Exact running = opening;
    for (std::size_t i = 0; i < gl.rows.size(); ++i) {
        running += debit_normal ? lines.net[i] : -lines.net[i];
        gl.rows[i].balance = running.cents();
    }
    gl.closing = running.cents();
    return gl;
}

}  // namespace core
