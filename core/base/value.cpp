#include "base/value.h"

#include "base/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace core {

namespace {

// Locale-independent: the desktop toolkit may switch the C locale to the user's.
std::optional<double> parse_double(const std::string& s) { return parse_number(s); }

// Whole part of a double; out-of-range values saturate and non-finite ones read as 0
// (a plain cast of either is undefined).
std::int64_t whole(double d) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(d)) return 0;
    if (d >= limit) return std::numeric_limits<std::int64_t>::max();
    if (d < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}  // namespace

std::string shortest(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::int64_t Value::as_int() const {
    switch (v_.index()) {
        case 1: return std::get<1>(v_);
        case 2: return whole(std::get<2>(v_));
        case 3: return whole(parse_double(std::get<3>(v_)).value_or(0.0));
        case 4: return std::get<4>(v_).units() / Money::SCALE;
        default: return 0;
    }
}

double Value::as_double() const {
    switch (v_.index()) {
        case 1: return static_cast<double>(std::get<1>(v_));
        case 2: return std::get<2>(v_);
        case 3: return parse_double(std::get<3>(v_)).value_or(0.0);
        case 4: return std::get<4>(v_).to_double();
        default: return 0.0;
    }
}

Money Value::as_money() const {
    switch (v_.index()) {
        case 1: return Money::from_units(std::get<1>(v_));
        case 2: return Money::of(std::get<2>(v_)).value_or(Money());
        case 3: return Money::parse(std::get<3>(v_)).value_or(Money());
        case 4: return std::get<4>(v_);
        default: return Money();
    }
}

std::string Value::as_text() const {
    switch (v_.index()) {
        case 1: return std::to_string(std::get<1>(v_));
        case 2: return shortest(std::get<2>(v_));
        case 3: return std::get<3>(v_);
        case 4: return std::get<4>(v_).exact_text();
        case 5: return std::get<5>(v_).data;
        default: return {};
    }
}

std::optional<std::int64_t> Value::opt_int() const {
    if (is_null()) return std::nullopt;
    return as_int();
}

std::optional<double> Value::opt_double() const {
    if (is_null()) return std::nullopt;
    return as_double();
}

std::optional<std::string> Value::opt_text() const {
    if (is_null()) return std::nullopt;
    return as_text();
}

}  // namespace core
