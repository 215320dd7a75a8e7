// Exact money sums: every amount is taken as a whole number of ten-thousandths in a 128-bit
// integer, so a sum is the same whatever order its terms come in and whatever its size, and is
// rounded once, when it is shown. The book sums its integer columns with SQL SUM; the
// aggregate exact_units(x) adds an old book's REAL column the same way (see store_sqlite.cpp).
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>

#include "base/error.h"
#include "base/money.h"

namespace core {

class Exact {
public:
    static constexpr int SCALE = 10000;
    using Units = __int128;

    Exact() = default;
    // The amount to the nearest ten-thousandth; a value that is not a finite number adds nothing.
    static Exact of(double v) { return from_units(units_of(v)); }
    static Exact from_units(Units u) {
        Exact e;
        e.units_ = u;
        return e;
    }
    // An integer count of units, or the decimal text of one too large for 64 bits.
    static Exact parse_units(const std::string& text);

    // As Money::of takes it (the shortest decimal text, to the unit); beyond Money's range the
    // whole part and the fraction separately.
    static Units units_of(double v) {
        if (!std::isfinite(v) || std::fabs(v) >= 1e33) return 0;
        if (auto m = Money::of(v)) return m->units();
        double whole = std::trunc(v);
        double frac = v - whole;  // exact
        return static_cast<Units>(whole) * SCALE + static_cast<Units>(std::llround(frac * SCALE));
    }

    void add(double v) { units_ += units_of(v); }
    Exact& operator+=(Exact o) {
        units_ += o.units_;
        return *this;
    }
    Exact& operator-=(Exact o) {
        units_ -= o.units_;
        return *this;
    }
    friend Exact operator+(Exact a, Exact b) { return a += b; }
    friend Exact operator-(Exact a, Exact b) { return a -= b; }
    Exact operator-() const { return from_units(-units_); }
    friend bool operator==(Exact a, Exact b) { return a.units_ == b.units_; }
    friend auto operator<=>(Exact a, Exact b) { return a.units_ <=> b.units_; }

    Units units() const { return units_; }
    bool is_zero() const { return units_ == 0; }
    Exact abs() const { return units_ < 0 ? -*this : *this; }
    // True when the amount rounds to 0.00 (within half a cent).
    bool below_cent() const { return units_ <= 50 && units_ >= -50; }

    // The nearest double (one rounding while it fits 53 bits, well past any book's totals).
    double value() const {
        if (units_ < (Units(1) << 53) && units_ > -(Units(1) << 53))
            return static_cast<double>(static_cast<std::int64_t>(units_)) / SCALE;
        return static_cast<double>(static_cast<long double>(units_) / SCALE);
    }
    // Rounded to cents, half away from zero (as Money rounds).
    Exact rounded() const {
        Units q = units_ / 100, r = units_ % 100;
        if (r >= 50 || r <= -50) q += r < 0 ? -1 : 1;
        return from_units(q * 100);
    }
    // The sum as money; Error ("The amount is too large: …") beyond Money's range.
    Money money() const {
        constexpr Units most = std::numeric_limits<std::int64_t>::max();
        if (units_ > most || units_ < -most - 1)
            throw Error("The amount is too large: " + units_text() + " units");
        return Money::from_units(static_cast<std::int64_t>(units_));
    }
    // The sum rounded to cents, as money.
    Money cents() const { return rounded().money(); }
    // The decimal text of the unit count (for the SQL aggregate's large results).
    std::string units_text() const;

private:
    Units units_ = 0;
};

inline std::string Exact::units_text() const {
    Units u = units_ < 0 ? -units_ : units_;
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u != 0);
    if (units_ < 0) s.insert(s.begin(), '-');
    return s;
}

inline Exact Exact::parse_units(const std::string& text) {
    Units u = 0;
    std::size_t i = 0;
    bool neg = !text.empty() && text[0] == '-';
    if (neg) i = 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) u = u * 10 + (text[i] - '0');
    return from_units(neg ? -u : u);
}

}  // namespace core
