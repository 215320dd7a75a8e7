// The fields of a statement row: dates and times by profile, amounts with their separators,
// phone numbers; and the file's cells, CSV in its encodings and separators or XLSX, read a piece
// at a time.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <memory>

#include "exchange/csv.h"
#include "exchange/layouts.h"
#include "exchange/xlsx.h"

namespace core::layouts {

namespace {

struct When {
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    int half = 0;  // 1 AM, 2 PM, 0 a 24-hour clock
    bool twelve = false;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Up to `most` digits (at least `least`), greedy.
bool number(std::string_view t, std::size_t& i, int least, int most, int& out) {
    int n = 0, v = 0;
    while (i < t.size() && n < most && std::isdigit(static_cast<unsigned char>(t[i]))) {
        v = v * 10 + (t[i] - '0');
        ++i;
        ++n;
    }
    if (n < least) return false;
    out = v;
    return true;
}

const char* const MONTHS[] = {"jan", "feb", "mar", "apr", "may", "jun",
                              "jul", "aug", "sep", "oct", "nov", "dec"};

bool starts(std::string_view p, std::size_t at, std::string_view token) {
    return p.substr(at, token.size()) == token;
}

// The end of the [..] group opening at `open`.
std::size_t group_end(std::string_view p, std::size_t open) {
    int depth = 0;
    for (std::size_t k = open; k < p.size(); ++k) {
        if (p[k] == '[') ++depth;
        if (p[k] == ']' && --depth == 0) return k;
    }
    return p.size();
}

// Matches pattern p[pi, pend) against t from ti, then the rest of the pattern up to its end.
bool match(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti, When& w);

bool match(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti, When& w) {
    if (pi >= p.size()) return ti == t.size();
    if (p[pi] == '[') {
        std::size_t close = group_end(p, pi);
        std::string with(p.substr(0, pi));
        with += p.substr(pi + 1, close - pi - 1);
        with += p.substr(std::min(close + 1, p.size()));
        When tried = w;
        if (match(with, pi, t, ti, tried)) {
            w = tried;
            return true;
        }
        std::string without(p.substr(0, pi));
        without += p.substr(std::min(close + 1, p.size()));
        return match(without, pi, t, ti, w);
    }
    std::size_t i = ti;
    auto next = [&](std::size_t len) { return match(p, pi + len, t, i, w); };
    if (p[pi] == ' ') {
        if (i >= t.size() || !is_space(t[i])) return false;
        while (i < t.size() && is_space(t[i])) ++i;
        return next(1);
    }
    if (starts(p, pi, "YYYY")) return number(t, i, 4, 4, w.year) && next(4);
    if (starts(p, pi, "YY")) {
        if (!number(t, i, 2, 2, w.year)) return false;
        w.year += 2000;
        return next(2);
    }
    if (starts(p, pi, "MON")) {
        if (i + 3 > t.size()) return false;
        std::string m;
        for (std::size_t k = i; k < i + 3; ++k)
            m += static_cast<char>(std::tolower(static_cast<unsigned char>(t[k])));
        auto it = std::find(std::begin(MONTHS), std::end(MONTHS), m);
        if (it == std::end(MONTHS)) return false;
        w.month = static_cast<int>(it - std::begin(MONTHS)) + 1;
        i += 3;
        while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) ++i;  // "Sept"
        return next(3);
    }
    if (starts(p, pi, "MM")) return number(t, i, 1, 2, w.month) && next(2);
    if (starts(p, pi, "DD")) return number(t, i, 1, 2, w.day) && next(2);
    if (starts(p, pi, "HH")) return number(t, i, 1, 2, w.hour) && next(2);
    if (starts(p, pi, "hh")) {
        w.twelve = true;
        return number(t, i, 1, 2, w.hour) && next(2);
    }
    if (starts(p, pi, "mm")) return number(t, i, 2, 2, w.minute) && next(2);
    if (starts(p, pi, "ss")) return number(t, i, 2, 2, w.second) && next(2);
    if (starts(p, pi, "AM")) {
        if (i + 2 > t.size()) return false;
        char a = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
        char m = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 1])));
        if ((a != 'A' && a != 'P') || m != 'M') return false;
        w.half = a == 'A' ? 1 : 2;
        i += 2;
        return next(2);
    }
    if (i >= t.size() || t[i] != p[pi]) return false;
    ++i;
    return next(1);
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<std::pair<std::string, std::string>> checked(When w, bool has_time) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (w.year < 1 || w.year > 9999 || w.month < 1 || w.month > 12 || w.day < 1) return std::nullopt;
    if (w.day > DAYS[w.month - 1] + (w.month == 2 && leap(w.year))) return std::nullopt;
    if (w.twelve) {
        if (w.hour < 1 || w.hour > 12 || w.half == 0) return std::nullopt;
        w.hour = w.hour % 12 + (w.half == 2 ? 12 : 0);
    }
    if (w.hour < 0 || w.hour > 23 || w.minute < 0 || w.minute > 59 || w.second < 0 || w.second > 59)
        return std::nullopt;
    // room for any int, so that the compiler sees no truncation whatever the checks above
    char date[48], time[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", w.year, w.month, w.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", w.hour, w.minute, w.second);
    return std::pair<std::string, std::string>{date, has_time ? time : ""};
}

std::vector<std::string> alternatives(const std::string& profile) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t bar = profile.find('|', from);
        std::string alt = trim(profile.substr(from, bar == std::string::npos ? bar : bar - from));
        if (!alt.empty()) out.push_back(alt);
        if (bar == std::string::npos) return out;
        from = bar + 1;
    }
}

// Windows-1252 bytes as UTF-8 (the five unassigned bytes read as the C1 controls).
std::string from_cp1252(std::string_view s) {
    static const char16_t HIGH[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (unsigned char c : s) {
        char32_t u = c >= 0x80 && c < 0xA0 ? HIGH[c - 0x80] : c;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// UTF-16 text after its mark as UTF-8; refuses a lone surrogate or an odd length.
std::string from_utf16(std::string_view s, bool big, const std::string& name) {
    if (s.size() % 2) throw Error(name + " ends in the middle of a UTF-16 character.");
    std::string out;
    out.reserve(s.size() / 2);
    auto unit = [&](std::size_t i) {
        unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return static_cast<char32_t>(big ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t i = 0; i < s.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 2 >= s.size() || unit(i + 2) < 0xDC00 || unit(i + 2) >= 0xE000)
                throw Error(name + " is not valid UTF-16 text.");
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u < 0xE000) {
            throw Error(name + " is not valid UTF-16 text.");
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The separator the first line uses most, of comma, semicolon, tab and bar (outside quotes).
char found_separator(std::string_view text) {
    const char CANDIDATES[] = {',', ';', '\t', '|'};
    int counts[4] = {0, 0, 0, 0};
    bool quoted = false;
    for (char c : text.substr(0, 4096)) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        for (int k = 0; k < 4; ++k) counts[k] += c == CANDIDATES[k];
    }
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (counts[k] > counts[best]) best = k;
    return CANDIDATES[best];
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_when(std::string_view text,
                                                               const std::string& profile) {
    std::string t = trim(text);
    for (const std::string& alt : alternatives(profile)) {
        When w;
        if (match(alt, 0, t, 0, w)) {
            bool has_time = alt.find("HH") != std::string::npos || alt.find("hh") != std::string::npos;
            if (auto r = checked(w, has_time)) return r;
        }
    }
    When iso;
    if (match("YYYY-MM-DD[ HH:mm[:ss]]", 0, t, 0, iso))
        return checked(iso, t.size() > 10);
    return std::nullopt;
}

std::optional<Money> parse_amount(std::string_view text, const std::string& thousands,
                                  const std::string& decimal) {
    std::string t = trim(text);
    bool negative = false;
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        negative = true;
        t = trim(t.substr(1, t.size() - 2));
    }
    auto sign = [&] {
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            negative = negative != (t[0] == '-');
            t = trim(t.substr(1));
        } else if (t.rfind("\xE2\x88\x92", 0) == 0) {  // U+2212 minus sign
            negative = !negative;
            t = trim(t.substr(3));
        }
    };
    sign();
    for (const char* unit : {"UGX", "Ugx", "ugx", "USh", "UShs", "Shs"}) {
        std::string_view u(unit);
        if (t.size() > u.size() && t.compare(0, u.size(), u) == 0 &&
            !std::isalpha(static_cast<unsigned char>(t[u.size()]))) {
            t = trim(t.substr(u.size()));
            break;
        }
    }
    sign();
    std::string plain;
    int group = -1;  // digits since the last thousands separator; -1 before the first
    bool in_decimals = false;
    auto group_done = [&] { return group < 0 || group == 3; };
    for (std::size_t i = 0; i < t.size();) {
        if (!in_decimals && !thousands.empty() && t.compare(i, thousands.size(), thousands) == 0 &&
            thousands != " ") {
            // a separator stands between groups of three digits
            if (plain.empty() || !group_done()) return std::nullopt;
            group = 0;
            i += thousands.size();
        } else if (t[i] == ' ') {
            ++i;
        } else if (t.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
            i += 2;
        } else if (t.compare(i, 3, "\xE2\x80\xAF") == 0) {  // narrow no-break space
            i += 3;
        } else if (!in_decimals && !decimal.empty() && t.compare(i, decimal.size(), decimal) == 0) {
            if (!group_done()) return std::nullopt;
            plain += '.';
            in_decimals = true;
            i += decimal.size();
        } else {
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
            if (group >= 0 && !in_decimals) ++group;
            plain += t[i++];
        }
    }
    if (plain.empty() || (!in_decimals && !group_done())) return std::nullopt;
    auto m = Money::parse(plain);
    if (!m) return std::nullopt;
    return negative ? -*m : *m;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string normalise_phone(std::string_view text) {
    std::string_view t = text.substr(0, text.find('@'));
    std::string digits;
    for (char c : t)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() == 9) return "256" + digits;
    if (digits.size() == 10 && digits[0] == '0') return "256" + digits.substr(1);
    return digits;
}

struct RowReader::Impl {
    enum class Text { utf8, cp1252, utf16le, utf16be };
    std::string path;
    gzFile gz = nullptr;
    csv::Stream stream{""};
    Text text = Text::utf8;
    std::string odd;       // UTF-16 bytes held back until their character is whole
    bool at_end = false;
    std::unique_ptr<xlsx::SheetReader> sheet;  // an XLSX workbook's first sheet
    std::deque<std::vector<std::string>> ready;
    long long size = 0;

    ~Impl() {
        if (gz) gzclose(gz);
    }

    // The next piece of the file as UTF-8 text; empty at the end.
    std::string piece(std::size_t want = 1 << 16) {
        std::string bytes(want, '\0');
        int n = gzread(gz, bytes.data(), static_cast<unsigned>(want));
        int err = Z_OK;
        const char* why = gzerror(gz, &err);
        if (n < 0 || (err != Z_OK && err != Z_STREAM_END))
            throw Error(path + " is a damaged gzip file (" + (why ? why : "unreadable") +
                        "). Nothing was imported.");
        bytes.resize(static_cast<std::size_t>(n));
        switch (text) {
            case Text::utf8:
                return bytes;
            case Text::cp1252:
                return from_cp1252(bytes);
            case Text::utf16le:
            case Text::utf16be: {
                odd += bytes;
                std::size_t whole = odd.size() - odd.size() % 2;
                // a high surrogate at the end waits for its pair
                if (n > 0 && whole >= 2) {
                    bool big = text == Text::utf16be;
                    unsigned char a = static_cast<unsigned char>(odd[whole - 2]),
                                  b = static_cast<unsigned char>(odd[whole - 1]);
                    unsigned u = big ? (a << 8 | b) : (b << 8 | a);
                    if (u >= 0xD800 && u < 0xDC00) whole -= 2;
                }
                if (n == 0) whole = odd.size();
                std::string out = from_utf16(std::string_view(odd).substr(0, whole), text == Text::utf16be, path);
                odd.erase(0, whole);
                return out;
            }
        }
        return bytes;
    }

    void feed(const std::string& t) {
        if (t.find('\0') != std::string::npos)
            throw Error(path + " is not a text file (CSV) nor an XLSX workbook.");
        std::vector<csv::Record> out;
        stream.feed(t, t.empty(), out);
        for (auto& r : out) ready.push_back(std::move(r));
        if (t.empty()) at_end = true;
    }
};

RowReader::RowReader(const std::string& path, const std::string& separator, const std::string& encoding)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.path = path;
    int fd = csv::open_regular(path);
    struct stat st {};
    if (::fstat(fd, &st) == 0) m.size = st.st_size;
    char magic[4] = {};
    if (::pread(fd, magic, sizeof magic, 0) == 4 && std::string_view(magic, 4) == std::string_view("PK\x03\x04", 4)) {
        m.sheet = std::make_unique<xlsx::SheetReader>(fd, path);
        return;
    }
    m.gz = gzdopen(fd, "rb");  // a plain file reads as it is, a gzip file unpacked
    if (!m.gz) {
        ::close(fd);
        throw Error("Cannot read " + path + ".");
    }
    gzbuffer(m.gz, 1 << 16);
    std::string head = m.piece(4);  // raw: the mark says how the rest is decoded
    if (head.rfind("PK\x03\x04", 0) == 0)
        throw Error(path + " is a compressed workbook: unpack it first, then import the XLSX inside.");
    if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0) {
        m.text = head[0] == '\xFF' ? Impl::Text::utf16le : Impl::Text::utf16be;
        m.odd = head.substr(2);
        head.clear();
    } else if (encoding == "windows-1252" && head.rfind("\xEF\xBB\xBF", 0) != 0) {
        m.text = Impl::Text::cp1252;
        head = from_cp1252(head);
    }
    head += m.piece();
    char sep = separator.empty() ? found_separator(head) : separator == "\\t" ? '\t' : separator[0];
    m.stream = csv::Stream(path, sep);
    m.feed(head);
}

RowReader::~RowReader() = default;

bool RowReader::next(std::vector<std::string>& row) {
    Impl& m = *impl_;
    if (m.sheet) return m.sheet->next(row);
    while (m.ready.empty() && !m.at_end) m.feed(m.piece());
    if (m.ready.empty()) return false;
    row = std::move(m.ready.front());
    m.ready.pop_front();
    return true;
}

double RowReader::done() const {
    const Impl& m = *impl_;
    if (m.sheet) return m.sheet->done();
    if (m.size <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(gzoffset(m.gz)) / static_cast<double>(m.size));
}

Cells read_cells(const std::string& path, const std::string& separator, const std::string& encoding,
                 std::size_t most) {
    RowReader rows(path, separator, encoding);
    Cells out;
    std::vector<std::string> row;
    while (out.size() < most && rows.next(row)) out.push_back(std::move(row));
    return out;
}

}  // namespace core::layouts
