// Number formatting and rounding shared by every report and message.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/numtext.h"

namespace core {

namespace {

std::string fixed(double v, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // "-0" and "-0.00" read as zero
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace

double round_to(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    std::string s = fixed(v, decimals);
    double out = 0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

double round2(double v) { return round_to(v, 2); }

std::string fixed2(double v) { return fixed(v, 2); }

std::string grouped(double v, int decimals) {
    std::string s = fixed(v, decimals);
    std::size_t start = (s.front() == '-') ? 1 : 0;
    std::size_t point = std::min(s.find('.'), s.size());
    std::string out(s, 0, start);
    for (std::size_t i = start; i < point; ++i) {
        if (i > start && (point - i) % 3 == 0) out.push_back(',');
        out.push_back(s[i]);
    }
    out.append(s, point, std::string::npos);
    return out;
}

std::string quantity_text(double qty, std::string_view unit) {
    // Six decimals are more than any unit needs and hide the dust of summed fractions.
    std::string s = grouped(qty, 6);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    if (!unit.empty()) s.append(" ").append(unit);
    return s;
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(b, e - b + 1));
}

std::optional<double> parse_number(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string_view t = text.substr(b, e - b);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) return std::nullopt;  // "+-5"
    }
    if (t.empty()) return std::nullopt;
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

}  // namespace core
