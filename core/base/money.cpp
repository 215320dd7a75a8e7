#include "money.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "error.h"

namespace core {

namespace {

using Wide = __int128;
constexpr Wide NANO = 1000000000;  // 10^FACTOR_DECIMALS
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void too_large(const std::string& what) {
    throw Error("The amount is too large: " + what);
}

std::int64_t narrow(Wide v, const std::string& what) {
    if (v > MAX || v < MIN) too_large(what);
    return static_cast<std::int64_t>(v);
}

// n / d rounded half away from zero (d != 0).
Wide divide_rounded(Wide n, Wide d) {
    Wide q = n / d, r = n % d;
    Wide ar = r < 0 ? -r : r, ad = d < 0 ? -d : d;
    if (2 * ar >= ad) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

// The factor to nine decimals, nearest: the whole part exactly, the fraction rounded.
Wide nanos_of(double f, const char* what) {
    if (!std::isfinite(f) || std::fabs(f) >= 1e20)
        throw Error(std::string("The ") + what + " is not a usable number.");
    double whole = std::trunc(f);
    return static_cast<Wide>(whole) * NANO + static_cast<Wide>(std::llround((f - whole) * 1e9));
}

std::string digits_of(Wide v) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// Whole units of `scale`, rounded as every figure is (the shown figure).
Wide shown(std::int64_t units, Wide scale) { return divide_rounded(units, scale); }

std::string with_point(Wide cents, int decimals, bool group) {
    bool neg = cents < 0;
    Wide a = neg ? -cents : cents;
    Wide div = decimals == 2 ? 100 : 1;
    std::string whole = digits_of(a / div);
    if (group)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ",");
    std::string out = (neg && a != 0 ? "-" : "") + whole;
    if (decimals == 2) {
        std::string frac = digits_of(a % div);
        out += "." + std::string(2 - frac.size(), '0') + frac;
    }
    return out;
}

}  // namespace

Money Money::whole(std::int64_t amount) {
    return from_units(narrow(Wide(amount) * SCALE, std::to_string(amount)));
}

std::optional<Money> Money::of(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 9.2e14) return std::nullopt;
    // the shortest decimal text that reads back as the double: the amount that was meant
    // (1234.005, not the binary 1234.00499999999988...); then to the unit, half away from zero
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::fixed);
    std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
    auto point = t.find('.');
    std::string_view whole = t.substr(0, point), frac = point == t.npos ? "" : t.substr(point + 1);
    Wide u = 0;
    for (char c : whole) u = u * 10 + (c - '0');
    for (std::size_t i = 0; i < 4; ++i) u = u * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    if (frac.size() > 4 && frac[4] >= '5') ++u;
    if (amount < 0) u = -u;
    if (u > MAX || u < MIN) return std::nullopt;
    return from_units(static_cast<std::int64_t>(u));
}

std::optional<Money> Money::parse(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    Wide u = 0;
    int whole_digits = 0, decimals = -1;
    for (char c : t) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (decimals >= 0 && ++decimals > 4) return std::nullopt;
        if (decimals < 0) ++whole_digits;
        u = u * 10 + (c - '0');
        if (u > Wide(MAX) * 10) return std::nullopt;
    }
    if (whole_digits == 0 && decimals <= 0) return std::nullopt;
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) u *= 10;
    if (neg) u = -u;
    if (u > MAX || u < MIN) return std::nullopt;
    return from_units(static_cast<std::int64_t>(u));
}

double Money::to_double() const {
    return static_cast<double>(static_cast<long double>(units_) / SCALE);
}

Money& Money::operator+=(Money o) {
    if (__builtin_add_overflow(units_, o.units_, &units_))
        too_large(exact_text() + " + " + o.exact_text());
    return *this;
}

Money& Money::operator-=(Money o) {
    if (__builtin_sub_overflow(units_, o.units_, &units_))
        too_large(exact_text() + " - " + o.exact_text());
    return *this;
}

Money Money::operator-() const {
    if (units_ == MIN) too_large("-(" + exact_text() + ")");
    return from_units(-units_);
}

Money Money::times(double factor) const {
    Wide n = nanos_of(factor, "rate");
    Wide p;
    if (__builtin_mul_overflow(Wide(units_), n, &p)) too_large(exact_text() + " × factor");
    return from_units(narrow(divide_rounded(p, NANO), exact_text() + " × factor"));
}

Money Money::divided(double divisor) const {
    Wide d = nanos_of(divisor, "divisor");
    if (d == 0) throw Error("An amount cannot be divided by zero.");
    return from_units(narrow(divide_rounded(Wide(units_) * NANO, d), exact_text() + " ÷ divisor"));
}

Money Money::average(Money a, double qa, Money b, double qb) {
    Wide na = nanos_of(qa, "quantity"), nb = nanos_of(qb, "quantity"), pa, pb, sum;
    if (na + nb == 0) throw Error("An amount cannot be divided by zero.");
    if (__builtin_mul_overflow(Wide(a.units_), na, &pa) ||
        __builtin_mul_overflow(Wide(b.units_), nb, &pb) || __builtin_add_overflow(pa, pb, &sum))
        too_large(a.exact_text() + " × quantity");
    return from_units(narrow(divide_rounded(sum, na + nb), a.exact_text()));
}

Money Money::cents() const {
    return from_units(narrow(divide_rounded(units_, 100) * 100, exact_text()));
}

std::optional<double> Money::ratio_to(Money whole) const {
    if (whole.units_ == 0) return std::nullopt;
    return static_cast<double>(static_cast<long double>(units_) / whole.units_);
}

std::string Money::fixed2() const { return with_point(shown(units_, 100), 2, false); }

std::string Money::grouped(int decimals) const {
    return decimals == 0 ? with_point(shown(units_, SCALE), 0, true)
                         : with_point(shown(units_, 100), 2, true);
}

std::string Money::exact_text() const {
    Wide u = units_;
    bool neg = u < 0;
    if (neg) u = -u;
    std::string out = (neg ? "-" : "") + digits_of(u / SCALE);
    std::string frac = digits_of(u % SCALE);
    frac = std::string(4 - frac.size(), '0') + frac;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) out += "." + frac;
    return out;
}

inline namespace money_literals {
Money operator""_m(const char* digits) {
    auto m = Money::parse(digits);
    if (!m) throw Error(std::string("Not an amount: ") + digits);
    return *m;
}
}  // namespace money_literals

}  // namespace core
