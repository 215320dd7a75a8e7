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

std::optional<Money> parse_amount(std::string_view text) {
    std::string t = trim(text);
    std::erase(t, ',');
    std::string_view kept = t, beyond;
    if (auto point = t.find('.'); point != std::string::npos && t.size() - point > 5) {
        kept = std::string_view(t).substr(0, point + 5);
        beyond = std::string_view(t).substr(point + 5);
    }
    auto m = Money::parse(kept);
    if (!m) return std::nullopt;
    for (char c : beyond)
        if (c < '0' || c > '9') return std::nullopt;
    if (!beyond.empty() && beyond.front() >= '5') {
        Money unit = Money::from_units(t.front() == '-' ? -1 : 1);
        try {
            *m += unit;
        } catch (const Error&) {
            return std::nullopt;
        }
    }
    return m;
}

}  // namespace core
