// Amounts in tests: written as the decimals a test reads (M(1234.5), or 1234.5_m), compared
// with them exactly, and printed in full when a check fails.
#pragma once

#include <ostream>

#include "base/money.h"

namespace core {
// Tests compare an amount with the decimal they write: 1234.5 is the amount 1234.5 exactly.
inline bool operator==(Money m, double written) {
    auto w = Money::of(written);
    return w && *w == m;
}
inline std::ostream& operator<<(std::ostream& os, Money m) { return os << m.exact_text(); }
}  // namespace core

namespace testing_support {

// An amount a test writes as a decimal (its shortest text, exactly; 0 for no number).
inline core::Money M(double v) { return core::Money::of(v).value_or(core::Money()); }

}  // namespace testing_support
