// Money: a whole number of ten-thousandths of the book's currency unit in 64 bits.
//
// Contract:
// - Addition, subtraction, negation and comparison are exact. A result beyond the 64-bit range
//   is refused with Error("The amount is too large: …"), never wrapped.
// - times(factor) and divided(divisor) take the factor as a decimal to nine places (nearest),
//   form the exact product or quotient and round it once, half away from zero, to the unit
//   (1/10,000). Rates, quantities and percentages therefore stay plain decimals: what is
//   exact about them is their first nine decimals.
// - cents() rounds half away from zero to the cent: the rule for every amount that is posted
//   (VAT, payroll, depreciation, stock values, converted foreign amounts).
// - Text: fixed2() and grouped() show two decimals by the same rule (a shown figure is the
//   posted one). parse() reads plain decimal text with at most four decimals.
// - A whole number converts to Money as that many currency units (exact); a double never
//   converts: a decimal amount comes from text (parse, parse_amount, the _m literal) or of().
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace core {

class Money {
public:
    static constexpr std::int64_t SCALE = 10000;  // units per currency unit
    static constexpr int FACTOR_DECIMALS = 9;     // decimals a rate or quantity is read to

    constexpr Money() = default;
    // A whole number of currency units (shillings), exact; refused beyond the range. A double
    // never converts: an amount with a fraction comes from text (parse, _m) or from of().
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
    Money(T amount) : Money(whole(static_cast<std::int64_t>(amount))) {}
    static constexpr Money from_units(std::int64_t units) {
        Money m;
        m.units_ = units;
        return m;
    }
    // Whole currency units (shillings); refused beyond the range.
    static Money whole(std::int64_t amount);
    // A double as money (amounts typed or computed outside the engine, and the old books' REAL
    // columns): its shortest decimal text, which is the amount meant (9999999999999.99, not the
    // binary ...990234375), to the unit, half away from zero; nothing when it is not a finite
    // number or out of range.
    static std::optional<Money> of(double amount);
    // Plain decimal text ("1234.5", "-0.0001", "+12"), at most four decimals, no grouping
    // or exponent; nothing for other text.
    static std::optional<Money> parse(std::string_view text);

    constexpr std::int64_t units() const { return units_; }
    constexpr bool is_zero() const { return units_ == 0; }
    // True when the amount shows as 0.00 (at most half a cent either way).
    constexpr bool below_cent() const { return units_ <= 50 && units_ >= -50; }
    // The nearest double: for charts and ratios only, never for further money arithmetic.
    double to_double() const;

    Money& operator+=(Money o);
    Money& operator-=(Money o);
    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }
    Money operator-() const;
    Money abs() const { return units_ < 0 ? -*this : *this; }
    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money a, Money b) { return a.units_ <=> b.units_; }

    // The product with a rate, quantity or percentage (as a fraction), rounded to the unit.
    Money times(double factor) const;
    // The quotient by a quantity or count, rounded to the unit; refused for zero.
    Money divided(double divisor) const;
    // The average of two prices weighted by their quantities, (a·qa + b·qb) / (qa + qb), formed
    // exactly and rounded once to the unit; refused when the quantities add up to zero.
    static Money average(Money a, double qa, Money b, double qb);
    // Rounded half away from zero to the cent.
    Money cents() const;
    // This amount as a fraction of `whole` (ratios, percentages); nothing when whole is zero.
    std::optional<double> ratio_to(Money whole) const;

    // "1234.50": two decimals (half away from zero), point, no grouping.
    std::string fixed2() const;
    // "1,234.50" with `decimals` (0 or 2) decimals, the same rounding.
    std::string grouped(int decimals = 2) const;
    // Every unit: "1234.005", "0.3", "-12": the shortest exact decimal text.
    std::string exact_text() const;

private:
    std::int64_t units_ = 0;
};

// JSON (nlohmann, found by argument lookup): an amount is a JSON number, its nearest double,
// which the shortest-text writer shows exactly for every amount of up to 15 significant digits.
template <class Json>
void to_json(Json& j, Money m) {
    j = m.to_double();
}

// Money written in code as decimal text: 250000_m, 1234.005_m (read from the literal's digits,
// so exactly; a literal that is no amount is refused with Error).
inline namespace money_literals {
Money operator""_m(const char* digits);
}  // namespace money_literals

}  // namespace core
