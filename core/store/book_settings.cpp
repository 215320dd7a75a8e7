// The business details of a book: read with the values shown when absent, checked and
// saved together.
#include <algorithm>

#include "store/store.h"

namespace core {

namespace {

using Field = std::string BusinessSettings::*;

struct Entry {
    const char* key;
    Field field;
    const char* absent;  // shown when the row is missing (fy_start: computed)
};

const Entry ENTRIES[] = {
    {"company_name", &BusinessSettings::company_name, ""},
    {"currency", &BusinessSettings::currency, DEFAULT_CURRENCY},
    {"fy_start", &BusinessSettings::fy_start, ""},
    {"tin", &BusinessSettings::tin, ""},
    {"phone", &BusinessSettings::phone, ""},
    {"address", &BusinessSettings::address, ""},
    {"invoice_prefix", &BusinessSettings::invoice_prefix, "INV-"},
    {"bank_name", &BusinessSettings::bank_name, ""},
    {"bank_account", &BusinessSettings::bank_account, ""},
    {"payment_terms", &BusinessSettings::payment_terms, ""},
    {"invoice_footer", &BusinessSettings::invoice_footer, "Thank you for your business."},
    {"mobile_money", &BusinessSettings::mobile_money, ""},
};

// A mobile-money number as customers dial it: digits, spaces, "+" and "-"; empty is none.
void check_mobile_money(const std::string& text) {
    if (text.empty()) return;
    if (text.find_first_not_of("0123456789 +-") != std::string::npos ||
        text.find_first_of("0123456789") == std::string::npos)
        throw Error("Type the mobile-money number in digits, e.g. 0772 123456.");
}

// These two are never stored empty: an empty text keeps the stored value.
bool kept_when_empty(const std::string& key) { return key == "fy_start" || key == "invoice_prefix"; }

// A currency code: three letters, as "UGX" or "USD" (written in capitals).
std::string currency_code(const std::string& text) {
    std::string code;
    for (char c : text) code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        throw Error("Choose the book's currency, e.g. UGX.");
    return code;
}

const Entry& entry(const std::string& key) {
    for (const auto& e : ENTRIES)
        if (key == e.key) return e;
    throw Error("No such setting: " + key + ".");
}

}  // namespace

const std::vector<std::string> BUSINESS_SETTING_KEYS = [] {
    std::vector<std::string> keys;
    for (const auto& e : ENTRIES) keys.emplace_back(e.key);
    return keys;
}();

std::string& business_setting(BusinessSettings& s, const std::string& key) {
    return s.*entry(key).field;
}

BusinessSettings business_settings() {
    BusinessSettings s;
    for (const auto& e : ENTRIES) s.*e.field = get_setting(e.key, e.absent);
    s.fy_start = fy_start();
    return s;
}

std::optional<std::string> currency_change_question(const std::string& new_currency) {
    std::string wanted = trim(new_currency), current = base_currency();
    if (wanted.empty() || wanted == current) return std::nullopt;
    if (!q1("SELECT 1 FROM journal LIMIT 1")) return std::nullopt;
    return "Change the currency from " + current + " to " + wanted +
           "? Amounts already recorded are not converted.";
}

void save_business_settings(const BusinessSettings& s) {
    BusinessSettings t;
    for (const auto& e : ENTRIES) t.*e.field = trim(s.*e.field);
    _check_optional_date(t.fy_start);
    t.currency = currency_code(t.currency);
    check_mobile_money(t.mobile_money);
    tx([&] {
        for (const auto& e : ENTRIES) {
            const std::string& v = t.*e.field;
            if (v.empty() && kept_when_empty(e.key)) continue;
            set_setting(e.key, v);
        }
    });
}

std::string book_label() {
    if (in_demo()) return "demo company";
    std::string name = trim(get_setting("company_name", ""));
    return name.empty() ? "this book" : name;
}

}  // namespace core
