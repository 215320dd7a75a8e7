// Plain-text tables laid out like a printed statement: a title, column headings,
// aligned columns (numbers to the right) and rule lines.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class Table {
public:
    enum Align { left, right };
    struct Column {
        std::string heading;
        Align align = left;
    };

    explicit Table(std::vector<Column> columns);
    void row(std::vector<std::string> cells);   // one line of cells
    void rule();                                // a line of dashes under the columns
    void heading(std::string text);             // a section heading spanning the table
    void blank();
    void print(std::ostream& out) const;

private:
    enum Kind { cells, line, section, empty };
    struct Line {
        Kind kind;
        std::vector<std::string> cells;
    };
    std::vector<Column> columns_;
    std::vector<Line> lines_;
    // each cell is made safe as its row is added, and its column widened to fit it
    std::vector<std::size_t> widest_;
};

// Stored text made safe for a terminal: control characters (C0, DEL, C1), the
// bidirectional controls and bytes that are not UTF-8 become visible escapes
// ("\x1B", "\u202E", "\xFF"); all other text stays as it is.
std::string shown(std::string_view text);
// The width of UTF-8 text in characters.
std::size_t text_width(const std::string& s);
// A statement title: the company name (when set), the report's name and its period.
void print_title(std::ostream& out, const std::string& title, const std::string& period);

}  // namespace cli
