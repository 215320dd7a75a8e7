#include "table.h"

#include <algorithm>

#include "quorvel.h"

namespace cli {

std::size_t text_width(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void Table::row(std::vector<std::string> c) {
    c.resize(columns_.size());
    lines_.push_back({cells, std::move(c)});
}
void Table::rule() { lines_.push_back({line, {}}); }
void Table::heading(std::string text) { lines_.push_back({section, {std::move(text)}}); }
void Table::blank() { lines_.push_back({empty, {}}); }

void Table::print(std::ostream& out) const {
    std::vector<std::size_t> width(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) width[i] = text_width(columns_[i].heading);
    for (const auto& l : lines_)
        if (l.kind == cells)
            for (std::size_t i = 0; i < l.cells.size(); ++i)
                width[i] = std::max(width[i], text_width(l.cells[i]));
    std::size_t total = 0;
    for (auto w : width) total += w;
    total += 2 * (width.empty() ? 0 : width.size() - 1);

    auto put = [&](const std::vector<std::string>& c) {
        std::string text;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            std::string pad(width[i] - text_width(c[i]), ' ');
            if (i) text += "  ";
            text += columns_[i].align == right ? pad + c[i] : c[i] + pad;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << "\n";
    };
    std::vector<std::string> heads;
    for (const auto& c : columns_) heads.push_back(c.heading);
    put(heads);
    out << std::string(total, '-') << "\n";
    for (const auto& l : lines_) {
        switch (l.kind) {
            case cells: put(l.cells); break;
            case line: out << std::string(total, '-') << "\n"; break;
            case section: out << l.cells[0] << "\n"; break;
            case empty: out << "\n"; break;
        }
    }
}

void print_title(std::ostream& out, const std::string& title, const std::string& period) {
    auto company = core::get_setting("company_name", "");
    if (!company.empty()) out << company << "\n";
    out << title << "\n";
    if (!period.empty()) out << period << "\n";
    out << "\n";
}

}  // namespace cli
