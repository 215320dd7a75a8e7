// Bank reconciliation: open lines of a cash account, ticking by hand, and matching a
// bank statement CSV against the open lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

constexpr Money AMOUNT_TOLERANCE = Money::from_units(Money::SCALE / 100);  // a cent
constexpr std::int64_t DAYS_TOLERANCE = 5;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int y, unsigned m) {
    static const unsigned n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : n[m - 1];
}

// The digits of text[from, from+n) as a number, or -1 when any is not a digit.
int digits(std::string_view text, std::size_t from, std::size_t n) {
    if (from + n > text.size()) return -1;
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

std::optional<std::int64_t> calendar_day(int y, int m, int d) {
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > static_cast<int>(days_in_month(y, m)))
        return std::nullopt;
    return days_from_civil(y, m, d);
}

// Monday of ISO week 1 is the Monday of the week holding 4 January.
std::optional<std::int64_t> week_day(int y, int w, int d) {
    if (y < 1 || w < 1 || d < 1 || d > 7) return std::nullopt;
    auto weekday = [](std::int64_t z) { return static_cast<int>(((z % 7) + 7 + 3) % 7) + 1; };
    std::int64_t jan4 = days_from_civil(y, 1, 4);
    std::int64_t week1 = jan4 - (weekday(jan4) - 1);
    std::int64_t next_week1 = days_from_civil(y + 1, 1, 4);
    next_week1 -= weekday(next_week1) - 1;
    std::int64_t day = week1 + (w - 1) * 7 + (d - 1);
    if (w > 53 || week1 + (w - 1) * 7 >= next_week1) return std::nullopt;
    return day;
}

std::optional<std::int64_t> week_form(std::string_view t, bool extended) {
    // YYYY-Www[-D] or YYYYWww[D]
    std::size_t w = extended ? 5 : 4;
    if (t.size() <= w || t[w] != 'W') return std::nullopt;
    int week = digits(t, w + 1, 2);
    std::size_t rest = w + 3;
    int day = 1;
    if (t.size() != rest) {
        if (extended) {
            if (t.size() != rest + 2 || t[rest] != '-') return std::nullopt;
            ++rest;
        } else if (t.size() != rest + 1) {
            return std::nullopt;
        }
        day = digits(t, rest, 1);
    }
    if (week < 0 || day < 0) return std::nullopt;
    return week_day(digits(t, 0, 4), week, day);
}

// The rows a statement shows as having gone through, in file order.
std::vector<StatementRow> statement_rows(const std::string& path, const std::string& layout) {
    std::vector<StatementRow> rows;
    const auto given = layouts::by_name(layout);
    layouts::each_row(path, given ? &*given : nullptr, [&](StatementRecord&& r, double) {
        if (!r.problem.empty() || !r.success || !r.amount) return true;
        // what reached the account: the fee and the tax come off it too
        Money moved = *r.amount - r.fee - r.tax;
        rows.push_back({r.date, r.description.empty() ? r.name : r.description, moved});
        return true;
    });
    return rows;
}

struct OpenLine {
    Id id;
    std::optional<std::int64_t> day;  // nothing when the date is not ISO 8601
    Money amount;
};

// Dates that do not read as ISO 8601 count as no distance, so such rows match on amount.
bool fits(const OpenLine& line, const StatementRow& row, std::optional<std::int64_t> row_day) {
    if (!((line.amount - row.amount).abs() < AMOUNT_TOLERANCE)) return false;
    if (!line.day || !row_day) return true;
    return std::llabs(*line.day - *row_day) <= DAYS_TOLERANCE;
}

std::list<OpenLine> open_pool(Id account_id) {
    std::list<OpenLine> pool;
    for (const auto& r : unreconciled_lines(account_id))
        pool.push_back({r.line_id, _iso_day(r.entry_date), r.debit - r.credit});
    return pool;
}

}  // namespace

std::optional<std::int64_t> _iso_day(std::string_view t) {
    if (t.size() >= 5 && t[4] == 'W') return week_form(t, false);
    if (t.size() >= 6 && t[4] == '-' && t[5] == 'W') return week_form(t, true);
    if (t.size() == 10 && t[4] == '-' && t[7] == '-')
        return calendar_day(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2));
    if (t.size() == 8) return calendar_day(digits(t, 0, 4), digits(t, 4, 2), digits(t, 6, 2));
    return std::nullopt;
}

std::vector<BankLine> unreconciled_lines(Id account_id, const std::string& date_to) {
    std::string sql =
        "SELECT l.id AS line_id, j.entry_date, j.memo, l.debit, l.credit "
        "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND COALESCE(j.voided, 0) = 0 AND COALESCE(l.reconciled, 0) = 0";
    Params params{account_id};
    if (!date_to.empty()) {
        sql += " AND j.entry_date <= ?";
        params.emplace_back(date_to);
    }
    sql += " ORDER BY j.entry_date, l.id";
    return _records(_bank_line_of, sql, params);
}

void mark_reconciled(const std::vector<Id>& line_ids, bool on) {
    tx([&] {  // all the lines or none
        for (Id id : line_ids)
            ex("UPDATE journal_lines SET reconciled = ? WHERE id = ?", {on ? 1 : 0, id});
    });
}

std::vector<BankLine> reconciled_lines(Id account_id) {
    return _records(_bank_line_of, "SELECT l.id AS line_id, j.entry_date, j.memo, l.debit, l.credit "
             "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
             "WHERE l.account_id = ? AND COALESCE(j.voided, 0) = 0 AND l.reconciled = 1 "
             "ORDER BY j.entry_date, l.id",
             {account_id});
}

// The statement is read and checked whole before anything is ticked; the ticks are then
// written in one scope that keeps what was ticked should a write fail part-way.
StatementImport import_bank_statement(Id account_id, const std::string& path) {
    return reconcile_statement(account_id, path, "bank-statement");
}

StatementImport reconcile_statement(Id account_id, const std::string& path, const std::string& layout) {
    auto rows = statement_rows(path, layout);
    StatementImport result;
    result.statement_rows = static_cast<int>(rows.size());
    auto pool = open_pool(account_id);
    std::vector<Id> ticked;
    auto body = [&] {
        for (const auto& row : rows) {
            const auto row_day = _iso_day(row.date);
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](const OpenLine& l) { return fits(l, row, row_day); });
            if (it == pool.end()) {
                result.unmatched.push_back(row);
                continue;
            }
            mark_reconciled({it->id}, true);
            ticked.push_back(it->id);
            result.matched_lines.push_back(it->id);
            pool.erase(it);
            ++result.matched;
        }
    };
    _commit_done(body, [&] { mark_reconciled(ticked, true); });
    return result;
}

}  // namespace core
