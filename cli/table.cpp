#include "table.h"

#include <algorithm>
#include <cstdio>

#include "quorvel.h"

namespace cli {

namespace {

bool bidi_control(unsigned cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// Joins the payload bits of the n bytes at i; n must be the sequence's true length. For E2 80 AE
// the lead byte is masked with 0x0F to 2, and two 6-bit shifts give 0x202E.
unsigned code_point(std::string_view s, std::size_t i, std::size_t n) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (n == 1) return b(i);
    unsigned cp = b(i) & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    return cp;
}

// True when the text needs no escape: printable ASCII only (the common case, checked first).
bool plain(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::string shown(std::string_view s) {
    if (plain(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    char esc[16];
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = core::utf8_char_len(s, i);
        if (n == 0) {
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(s[i]));
            out += esc;
            ++i;
            continue;
        }
        unsigned cp = code_point(s, i, n);
        if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\x%02X", cp);
            out += esc;
        } else if ((cp >= 0x80 && cp <= 0x9F) || bidi_control(cp)) {
            std::snprintf(esc, sizeof esc, "\\u%04X", cp);
            out += esc;
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::size_t text_width(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

Table::Table(std::vector<Column> columns) : columns_(std::move(columns)) {
    for (const auto& c : columns_) widest_.push_back(text_width(c.heading));
}

void Table::row(std::vector<std::string> c) {
    c.resize(columns_.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (!plain(c[i])) c[i] = shown(c[i]);
        widest_[i] = std::max(widest_[i], text_width(c[i]));
    }
    lines_.push_back({cells, std::move(c)});
}
void Table::rule() { lines_.push_back({line, {}}); }
void Table::heading(std::string text) { lines_.push_back({section, {shown(text)}}); }
void Table::blank() { lines_.push_back({empty, {}}); }

// One pass over the lines, each written from its cells (made safe and measured for the
// column widths as they were added) into one buffer that goes out in large pieces.
void Table::print(std::ostream& out) const {
    const std::vector<std::size_t>& width = widest_;
    std::size_t total = 0;
    for (auto w : width) total += w;
    total += 2 * (width.empty() ? 0 : width.size() - 1);
    const std::string dashes = std::string(total, '-') + "\n";

    std::string text;
    auto flush = [&](bool all) {
        if (!all && text.size() < (1 << 16)) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    auto put = [&](const std::vector<std::string>& c) {
        const std::size_t start = text.size();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            std::size_t pad = width[i] - text_width(c[i]);
            if (i) text.append(2, ' ');
            if (columns_[i].align == right) text.append(pad, ' ');
            text += c[i];
            if (columns_[i].align != right) text.append(pad, ' ');
        }
        while (text.size() > start && text.back() == ' ') text.pop_back();
        text += '\n';
        flush(false);
    };
    std::vector<std::string> heads;
    for (const auto& c : columns_) heads.push_back(c.heading);
    put(heads);
    text += dashes;
    for (const auto& l : lines_) {
        switch (l.kind) {
            case cells: put(l.cells); break;
            case line: text += dashes; break;
            case section: text += l.cells[0] + "\n"; break;
            case empty: text += "\n"; break;
        }
    }
    flush(true);
}

// Reading the company name opens the book if it is not open yet.
void print_title(std::ostream& out, const std::string& title, const std::string& period) {
    auto company = core::get_setting("company_name", "");
    if (!company.empty()) out << shown(company) << "\n";
    out << shown(title) << "\n";
    if (!period.empty()) out << shown(period) << "\n";
    out << "\n";
}

}  // namespace cli
