// The lines above a statement's header: its opening and closing balances and its period.
#include <cctype>

#include "exchange/layouts.h"

namespace core::layouts {

namespace {

// The texts that may follow a label in a row: the rest of the cell the label leads (after a
// colon or a comma) when it has any, else the following cells joined again one more each time
// (an unquoted "Ugx 65,859.50" is cut into two cells); quotes dropped. Nothing when no cell of
// the row starts with the label.
std::vector<std::string> after_label(const std::vector<std::string>& cells, const std::string& label) {
    if (label.empty()) return {};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string lead = trim(cells[i]);
        if (lower(lead.substr(0, label.size())) != lower(label)) continue;
        std::string text = trim(lead.substr(label.size()));
        if (!text.empty() && (text[0] == ':' || text[0] == ',')) text = trim(text.substr(1));
        std::erase(text, '"');
        if (!text.empty()) return {text};
        std::vector<std::string> out;
        for (std::size_t k = i + 1; k < cells.size(); ++k) {
            std::string cell = trim(cells[k]);
            std::erase(cell, '"');
            if (cell.empty() && out.empty()) continue;
            out.push_back(out.empty() ? cell : out.back() + "," + cell);
        }
        return out.empty() ? std::vector<std::string>{""} : out;
    }
    return {};
}

}  // namespace

Head head_of(const StatementLayout& l, const Cells& cells, std::size_t header, const std::string& path) {
    Head out;
    const std::string PERIOD_DATES = "DD-MON-YY|DD-MON-YYYY|DD-MM-YY|DD-MM-YYYY|DD/MM/YYYY";
    for (std::size_t i = 0; i < header && i < cells.size(); ++i) {
        for (auto [label, target] : {std::pair{&l.opening_label, &out.opening}, {&l.closing_label, &out.closing}}) {
            const auto texts = after_label(cells[i], *label);
            for (const auto& text : texts)  // the longest that reads as an amount
                if (auto m = parse_amount(text, l.thousands, l.decimal)) *target = m;
            if (!texts.empty() && !*target)
                throw Error(path + ": the line \"" + *label + "\" above the header gives \"" + texts.front() +
                            "\", which is not an amount. Nothing was imported.");
        }
        if (const auto texts = after_label(cells[i], l.period_label); !texts.empty()) {
            const std::string* text = &texts.front();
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
