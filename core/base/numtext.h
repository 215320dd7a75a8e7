// Number text and rounding: locale-independent, shared by every report and message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

double round2(double v);              // 2 decimals, exact halves to even on the exact double
double round_to(double v, int decimals);  // the same rule at any number of decimals
std::string fixed2(double v);         // exactly two decimals, point, no grouping ("1234.50")
std::string grouped(double v, int decimals);  // comma-grouped with that many decimals
// A quantity as people read it: comma-grouped, at most 6 decimals with the trailing zeros
// dropped, then the unit when one is given ("1,250,000.5 kg", "300").
std::string quantity_text(double qty, std::string_view unit = {});
std::optional<double> parse_number(std::string_view text);  // plain decimal text, or nothing
std::string trim(std::string_view text);  // without surrounding white space

}  // namespace core
