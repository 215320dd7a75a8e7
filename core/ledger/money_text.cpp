// Money as the book shows it: grouped figures with the book's currency.
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "quorvel.h"

namespace core {

namespace {

const char* const ONES[] = {"", "one", "two", "three", "four", "five", "six", "seven", "eight",
                            "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
                            "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const TENS[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy",
                            "eighty", "ninety"};

// 1 to 999 in words ("one hundred and five" is written without "and", as on cheques here).
std::string hundreds(int n) {
    std::string out;
    if (n >= 100) {
        out = std::string(ONES[n / 100]) + " hundred";
        n %= 100;
        if (n) out += " ";
    }
    if (n >= 20) {
        out += TENS[n / 10];
        if (n % 10) out += std::string("-") + ONES[n % 10];
    } else if (n) {
        out += ONES[n];
    }
    return out;
}

std::string whole_words(std::int64_t n) {
    if (n == 0) return "zero";
    static const char* const SCALES[] = {"", " thousand", " million", " billion", " trillion",
                                         " quadrillion", " quintillion"};
    std::string out;
    for (int scale = 6; scale >= 0; --scale) {
        std::int64_t unit = 1;
        for (int i = 0; i < scale; ++i) unit *= 1000;
        int part = static_cast<int>((n / unit) % 1000);
        if (!part) continue;
        if (!out.empty()) out += " ";
        out += hundreds(part) + SCALES[scale];
    }
    return out;
}

// The words for the currencies a firm here is most often paid in; others are named by code.
const char* currency_words(const std::string& code) {
    static const std::pair<const char*, const char*> NAMES[] = {
        {"UGX", "Uganda shillings"}, {"USD", "US dollars"},         {"EUR", "euros"},
        {"GBP", "pounds sterling"},  {"KES", "Kenya shillings"},    {"TZS", "Tanzania shillings"},
        {"RWF", "Rwanda francs"},    {"CNY", "Chinese yuan"},       {"AED", "UAE dirhams"}};
    for (const auto& [c, words] : NAMES)
        if (code == c) return words;
    return nullptr;
}

}  // namespace

std::string amount_in_words(Money m) { return amount_in_words(m, get_setting("currency", DEFAULT_CURRENCY)); }

std::string money_in(Money m, const std::string& currency) {
    return currency.empty() ? money(m) : currency + " " + money(m, false);
}

std::string amount_in_words(Money m, const std::string& currency) {
    Money c = m.cents().abs();
    std::int64_t cents = c.units() / 100;
    std::int64_t whole = cents / 100;
    int rest = static_cast<int>(cents % 100);
    const char* named = currency_words(currency);
    std::string out = whole_words(whole) + " " + (named ? named : currency);
    if (rest && named) out += " and " + hundreds(rest) + " cents";
    if (rest && !named) {
        char part[8];
        std::snprintf(part, sizeof part, "%02d", rest);
        out += std::string(" and ") + part + "/100";
    }
    out += " only";
    if (m < Money() && !c.is_zero()) out = "minus " + out;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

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
