// Money as the book shows it: grouped figures with the book's currency.
#include <cmath>
#include <cstdlib>

#include "quorvel.h"

namespace core {

std::string money(Money m, bool symbol) {
    std::string text = m.grouped(std::llabs(m.units() % Money::SCALE) < 50 ||
                                         std::llabs(m.units() % Money::SCALE) > Money::SCALE - 50
                                     ? 0
                                     : 2);
    if (!symbol) return text;
    return get_setting("currency", DEFAULT_CURRENCY) + " " + text;
}

std::string money(const Value& n, bool symbol) {
    if (n.is_money()) return money(n.as_money(), symbol);
    double v = 0;
    if (n.is_number())
        v = n.as_double();
    else if (n.is_text())
        v = parse_number(n.as_text()).value_or(0.0);
    if (!std::isfinite(v)) v = 0;
    std::string text = grouped(v, std::fabs(v - std::round(v)) < 0.005 ? 0 : 2);
    if (!symbol) return text;
    return get_setting("currency", DEFAULT_CURRENCY) + " " + text;
}

}  // namespace core
