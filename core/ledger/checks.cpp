// The validators every operation applies before it writes: calendar dates, amounts within
// the range that keeps cents exact, well-formed UTF-8 text and usable accounts. Each
// refusal names the value it refuses.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "store/store.h"

namespace core {

namespace {

bool digits(std::string_view s, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int number_at(std::string_view s, std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// The number as a person would write it back: positional up to 16 digits, else scientific.
std::string number_text(double v) {
    if (std::fabs(v) >= 1e16) return shortest(v);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

bool is_iso_date(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    if (!digits(s, 0, 4) || !digits(s, 5, 2) || !digits(s, 8, 2)) return false;
    std::chrono::year_month_day day{std::chrono::year(number_at(s, 0, 4)),
                                    std::chrono::month(static_cast<unsigned>(number_at(s, 5, 2))),
                                    std::chrono::day(static_cast<unsigned>(number_at(s, 8, 2)))};
    return day.ok();
}

const std::string& _check_date(const std::string& text) {
    if (!is_iso_date(text)) throw Error("The date must be written YYYY-MM-DD: " + text);
    return text;
}

const std::string& _check_optional_date(const std::string& text) {
    return text.empty() ? text : _check_date(text);
}

double _check_number(double v, std::string_view what, Sign sign) {
    const std::string name(what);
    if (!std::isfinite(v)) throw Error("The " + name + " is not a number.");
    if (std::fabs(v) > MAX_AMOUNT) throw Error("The " + name + " is too large: " + number_text(v));
    if (sign == Sign::positive && !(v > 0))
        throw Error("The " + name + " must be greater than zero: " + number_text(v));
    if (sign == Sign::not_negative && v < 0)
        throw Error("The " + name + " must not be negative: " + number_text(v));
    return v;
}

std::size_t utf8_char_len(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_char_len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

Money _money(double v, std::string_view what, Sign sign) {
    _check_number(v, what, sign);
    return *Money::of(v);  // within MAX_AMOUNT, so it fits
}

Money _check_money(Money m, std::string_view what, Sign sign) {
    static const Money largest = *Money::parse("9999999999999.99");
    const std::string name(what);
    if (m.abs() > largest) throw Error("The " + name + " is too large: " + m.exact_text());
    if (sign == Sign::positive && !(m > Money()))
        throw Error("The " + name + " must be greater than zero: " + m.exact_text());
    if (sign == Sign::not_negative && m < Money())
        throw Error("The " + name + " must not be negative: " + m.exact_text());
    return m;
}

const std::string& _check_text(const std::string& text, std::string_view what) {
    if (!is_utf8(text)) throw Error("The " + std::string(what) + " is not valid UTF-8 text.");
    return text;
}

const std::string& _check_line(const std::string& text, std::string_view what) {
    _check_text(text, what);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned c = p[i];
        // C0 controls and DEL; C1 controls (U+0080..U+009F); the line and paragraph separators
        bool control = c < 0x20 || c == 0x7f || (c == 0xc2 && i + 1 < text.size() && p[i + 1] < 0xa0) ||
                       (c == 0xe2 && i + 2 < text.size() && p[i + 1] == 0x80 &&
                        (p[i + 2] == 0xa8 || p[i + 2] == 0xa9));
        if (control) throw Error("The " + std::string(what) + " must be one line of printable text.");
    }
    return text;
}

std::string _check_name(const std::string& name) {
    std::string t = trim(_check_text(name, "name"));
    if (t.empty()) throw Error("Enter a name.");
    return t;
}

Account _usable_account(Id account_id, const std::vector<std::string>& types, bool cash) {
    auto row = account(account_id);
    if (!row) throw Error("Account " + std::to_string(account_id) + " does not exist.");
    const std::string code = row->code;
    if (!row->active) throw Error("Account " + code + " is inactive.");
    if (!types.empty() && std::find(types.begin(), types.end(), row->type) == types.end()) {
        std::string joined;
        for (std::size_t i = 0; i < types.size(); ++i) joined += (i ? " or " : "") + types[i];
        throw Error("Account " + code + " is not an account of type " + joined + ".");
    }
    if (cash && !row->is_cash)
        throw Error("Account " + code + " is not a cash or bank account.");
    return *row;
}

void _check_contact(OptId contact_id) {
    if (contact_id && !q1("SELECT 1 FROM contacts WHERE id = ?", {*contact_id}))
        throw Error("Contact " + std::to_string(*contact_id) + " does not exist.");
}

}  // namespace core
