// The business details of a book: read with the values shown when absent, checked and
// saved together.
#include <chrono>

#include "store.h"

namespace core {

namespace {

using Field = std::string BusinessSettings::*;

// The member pointer ties a stored key to its place in BusinessSettings, so reading, saving and
// look-up by key all run from the one table below.
struct Entry {
    const char* key;
    Field field;
    const char* absent;  // shown when the row is missing (fy_start: computed)
};

// The order here is also the order of BUSINESS_SETTING_KEYS and of the writes on saving.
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
};

// These three are never stored empty: an empty text keeps the stored value.
bool kept_when_empty(const std::string& key) {
    return key == "currency" || key == "fy_start" || key == "invoice_prefix";
}

// The shape is tested first, so stoi and stoul see nothing but digits and cannot throw. ok() then
// refuses days the month lacks: "2023-02-29" has the right shape but fails, "2024-02-29" passes.
bool real_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    std::chrono::year_month_day day{std::chrono::year(std::stoi(text.substr(0, 4))),
                                    std::chrono::month(std::stoul(text.substr(5, 2))),
                                    std::chrono::day(std::stoul(text.substr(8, 2)))};
    return day.ok();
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

// The reference points into `s`, so a caller can assign through it; it lasts as long as `s` does.
// An unknown key throws from entry().
std::string& business_setting(BusinessSettings& s, const std::string& key) {
    return s.*entry(key).field;
}

BusinessSettings business_settings() {
    BusinessSettings s;
    for (const auto& e : ENTRIES) s.*e.field = get_setting(e.key, e.absent);
    // Must follow the loop, which has put the bare row, or an empty text, in this field.
    s.fy_start = fy_start();
    return s;
}

// Asks only when the currency would really change and the journal holds an entry. A blank text
// counts as no change, since saving it keeps the stored currency.
std::optional<std::string> currency_change_question(const std::string& new_currency) {
    std::string wanted = trim(new_currency), current = base_currency();
    if (wanted.empty() || wanted == current) return std::nullopt;
    if (!q1("SELECT 1 FROM journal LIMIT 1")) return std::nullopt;
    return "Change the currency from " + current + " to " + wanted +
           "? Amounts already recorded are not converted.";
}

// Trimming and the date check work on a copy before the transaction opens, so a refused date
// leaves every setting as it was.
void save_business_settings(const BusinessSettings& s) {
    BusinessSettings t;
    for (const auto& e : ENTRIES) t.*e.field = trim(s.*e.field);
    if (!t.fy_start.empty() && !real_date(t.fy_start))
        throw Error("The financial-year start must be a date YYYY-MM-DD, such as " +
                    today().substr(0, 4) + "-01-01.");
    tx([&] {
        for (const auto& e : ENTRIES) {
            const std::string& v = t.*e.field;
            // A cleared phone is stored as an empty text, while a cleared invoice prefix leaves
            // the old one in place.
            if (v.empty() && kept_when_empty(e.key)) continue;
            set_setting(e.key, v);
        }
    });
}

// The demo wins over any stored name, and a name of blanks alone counts as none.
std::string book_label() {
    if (in_demo()) return "demo company";
    std::string name = trim(get_setting("company_name", ""));
    return name.empty() ? "this book" : name;
}

}  // namespace core
