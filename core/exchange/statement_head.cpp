// The lines above a statement's header: its opening and closing balances and its period.
#include <cctype>

#include "exchange/layouts.h"

namespace core::layouts {

namespace {

// The text after a line's label: the rest of its first cell after a colon or a comma, else its
// other cells joined again (an unquoted "Ugx 65,859.50" is cut into two cells); quotes dropped.
std::optional<std::string> labelled(const std::vector<std::string>& cells, const std::string& label) {
    if (label.empty()) return std::nullopt;
    std::size_t first = 0;
    while (first < cells.size() && trim(cells[first]).empty()) ++first;
    if (first == cells.size()) return std::nullopt;
    const std::string lead = trim(cells[first]);
    if (lower(lead.substr(0, label.size())) != lower(label)) return std::nullopt;
    std::string text = trim(lead.substr(label.size()));
    if (!text.empty() && (text[0] == ':' || text[0] == ',')) text = trim(text.substr(1));
    for (std::size_t i = first + 1; i < cells.size(); ++i)
        if (!trim(cells[i]).empty()) text += (text.empty() ? "" : ",") + trim(cells[i]);
    std::erase(text, '"');
    return trim(text);
}

}  // namespace

Head head_of(const StatementLayout& l, const Cells& cells, std::size_t header, const std::string& path) {
    Head out;
    const std::string PERIOD_DATES = "DD-MON-YY|DD-MON-YYYY|DD-MM-YY|DD-MM-YYYY|DD/MM/YYYY";
    for (std::size_t i = 0; i < header && i < cells.size(); ++i) {
        for (auto [label, target] : {std::pair{&l.opening_label, &out.opening}, {&l.closing_label, &out.closing}}) {
            if (auto text = labelled(cells[i], *label)) {
                *target = parse_amount(*text, l.thousands, l.decimal);
                if (!*target)
                    throw Error(path + ": the line \"" + *label + "\" above the header gives \"" + *text +
                                "\", which is not an amount. Nothing was imported.");
            }
        }
        if (auto text = labelled(cells[i], l.period_label)) {
            const std::size_t to = lower(*text).find(" to ");
            auto from = to == std::string::npos ? std::nullopt : parse_when(text->substr(0, to), PERIOD_DATES);
            auto until = to == std::string::npos ? std::nullopt : parse_when(text->substr(to + 4), PERIOD_DATES);
            if (!from || !until)
                throw Error(path + ": the line \"" + l.period_label + "\" above the header gives \"" + *text +
                            "\", which is not a period (from a date to a date). Nothing was imported.");
            out.period_from = from->first;
            out.period_to = until->first;
        }
    }
    return out;
}

}  // namespace core::layouts
