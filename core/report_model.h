// The report record: every report the engine makes, as one value that the command line's
// text and CSV, the desktop's view and CSV export and the PDF module render without
// computing anything. The engine fills every figure, every label and every total; a front
// end only chooses fonts, colours and where lines break.
//
//   auto r = core::make_report("trial-balance", {.to = "2026-06-30"});
//   for (const auto& s : r.sections)            // captioned groups of rows
//       for (const auto& row : s.rows)          // lines, then the section's subtotals
//           ... core::cell_text(r, row, column) // the text every front end shows
//   ... r.totals, r.notes
//
// The CSV of a report is its exported columns over its exported rows, in order, with the
// raw cell values (numbers unformatted): core::csv_headings(r), core::csv_rows(r).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace core {

// What a column holds, which decides how each front end writes and aligns it.
enum class CellKind {
    text,   // shown as stored
    money,  // an amount in the engine's amount type; money text, right-aligned
    count,  // a whole number (days), right-aligned
    date,   // an ISO date
    figure, // a figure the engine has written as text (a ratio, a quantity), right-aligned
};

struct ReportColumn {
    std::string heading;
    CellKind kind = CellKind::text;
    bool shown = true;        // in the text, the view and the PDF
    bool exported = true;     // in the CSV
    bool blank_zero = false;  // a line's zero amount is left blank (a trial balance's sides);
                              // totals show their 0
    bool operator==(const ReportColumn&) const = default;
};

enum class RowKind {
    line,      // one account, document or figure
    subtotal,  // closes its section
    total,     // the report's own totals, after every section
};

// The colour a row carries on screen and paper, by meaning.
enum class Tone { plain, muted, good, bad, key, dark };

struct ReportRow {
    std::vector<Value> cells;  // one per column, raw: money as an amount, days as a number
    RowKind kind = RowKind::line;
    Tone tone = Tone::plain;
    bool exported = true;   // a row of the CSV
    bool brackets = false;  // a negative amount is written "(250,000)" instead of "-250,000"
    bool large = false;     // the report's bottom line (net profit), set larger where shown
    // The CSV's own cells for this row when they differ from those shown (the raw quantity
    // behind its text, the export's shorter label); empty: the cells.
    std::vector<Value> export_cells;
    bool operator==(const ReportRow&) const = default;
};

struct ReportSection {
    std::string title;  // the caption above the rows; empty: none
    std::vector<ReportRow> rows;
    bool operator==(const ReportSection&) const = default;
};

struct ReportNote {
    std::string text;
    Tone tone = Tone::muted;
    bool operator==(const ReportNote&) const = default;
};

struct Report {
    std::string name;         // the command line's name: "trial-balance"
    std::string title;        // "Trial Balance"
    std::string period;       // "2026-01-01 to 2026-06-30", "as at 2026-06-30"
    std::string export_name;  // the CSV's title, from which its file is named
    std::vector<ReportColumn> columns;
    std::vector<ReportSection> sections;
    std::vector<ReportRow> totals;
    std::vector<ReportNote> notes;  // under the figures
    bool operator==(const Report&) const = default;
};

// What a report is asked for, as typed: dates as given (an empty bound is no bound, an empty
// as-at date today), the ledger's account code, the budget's year (empty: the year of `to`),
// the customer of a statement of account.
struct ReportRequest {
    std::string from, to;
    std::string account;
    std::string year;
    std::optional<std::int64_t> contact_id = std::nullopt;
};

// The names make_report knows, in the order the reports screen offers them.
const std::vector<std::string>& report_names();
// One report; refuses an unknown name or account ("No account has the code %s.").
Report make_report(const std::string& name, const ReportRequest& request);

// The text a cell shows: money text without the symbol (blank for a zero in a blank_zero
// column, bracketed when the row says so), a whole number, or the stored text.
std::string cell_text(const Report& r, const ReportRow& row, std::size_t column);
bool right_aligned(CellKind kind);
// Every row in reading order: each section's rows, then the totals.
std::vector<const ReportRow*> all_rows(const Report& r);
// The CSV: the exported columns' headings and the exported rows' raw values.
std::vector<std::string> csv_headings(const Report& r);
std::vector<std::vector<Value>> csv_rows(const Report& r);

}  // namespace core
