// The business details: defaults, the checks and the all-or-nothing save; the switches of
// documents and stock.
#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;

// Exercises the business settings through the store: reading them as one struct, saving that
// struct, and the helpers that turn them into a question or a label. A test typically takes the
// struct from business_settings(), changes a few members, hands it to save_business_settings() and
// looks at the result. Single rows are checked with get_setting(), which tells a stored empty
// string from an absent row (nullopt).
class BookSettings : public BookTest {};

TEST_F(BookSettings, AbsentRowsReadAsTheValuesShown) {
    ex("DELETE FROM settings WHERE key IN ('currency', 'fy_start', 'invoice_prefix')");
    BusinessSettings s = business_settings();
    EXPECT_EQ(s.currency, "UGX");
    EXPECT_EQ(s.fy_start, "2026-01-01");
    EXPECT_EQ(s.invoice_prefix, "INV-");
    EXPECT_EQ(s.invoice_footer, "Thank you for your business.");
    EXPECT_EQ(s.company_name, "");
    EXPECT_EQ(BUSINESS_SETTING_KEYS.size(), 12u);
    EXPECT_EQ(BUSINESS_SETTING_KEYS.front(), "company_name");
    EXPECT_EQ(BUSINESS_SETTING_KEYS.back(), "mobile_money");
}

TEST_F(BookSettings, SaveTrimsAndKeepsTheTwoRequiredValuesWhenEmptied) {
    BusinessSettings s = business_settings();
    s.company_name = "  Mukono Dairy  ";
    s.phone = "0772 000111";
    save_business_settings(s);
    s = business_settings();
    EXPECT_EQ(s.company_name, "Mukono Dairy");
    s.fy_start = "";
    s.invoice_prefix = "";
    s.phone = "";
    s.invoice_footer = "";
    save_business_settings(s);
    EXPECT_EQ(get_setting("currency"), "UGX");
    EXPECT_EQ(get_setting("fy_start"), "2026-01-01");
    EXPECT_EQ(get_setting("invoice_prefix"), "INV-");
    EXPECT_EQ(get_setting("phone"), "");
    EXPECT_EQ(get_setting("invoice_footer"), "");  // stored empty, not the default
    EXPECT_EQ(business_settings().invoice_footer, "");
}

TEST_F(BookSettings, FinancialYearStartMustBeARealDate) {
    for (const char* bad : {"2026-02-30", "2026-13-01", "2026-1-01", "01/07/2026", "2026-07-01x",
                            "July"}) {
        BusinessSettings s = business_settings();
        s.fy_start = bad;
        s.company_name = "Not saved";
        try {
            save_business_settings(s);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("The date must be written YYYY-MM-DD: ") + bad);
        }
    }
    EXPECT_EQ(get_setting("company_name"), std::nullopt);  // nothing of a refused save
    BusinessSettings s = business_settings();
    s.fy_start = "2024-02-29";
    save_business_settings(s);
    EXPECT_EQ(fy_start(), "2024-02-29");
}

// Without a currency every amount would read "amounts in " and no income could be recorded.
TEST_F(BookSettings, CurrencyMustBeAThreeLetterCode) {
    for (const char* bad : {"", "  ", "UG", "UGXX", "US$", "Shillings"}) {
        BusinessSettings s = business_settings();
        s.currency = bad;
        s.company_name = "Not saved";
        try {
            save_business_settings(s);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Choose the book's currency, e.g. UGX.") << bad;
        }
    }
    EXPECT_EQ(get_setting("company_name"), std::nullopt);
    EXPECT_EQ(get_setting("currency"), "UGX");
    BusinessSettings s = business_settings();
    s.currency = " usd ";
    save_business_settings(s);
    EXPECT_EQ(base_currency(), "USD");
}

TEST_F(BookSettings, CurrencyQuestionOnlyForABookWithEntries) {
    EXPECT_EQ(currency_change_question("USD"), std::nullopt);
    record_capital("2026-06-01", 1000, acc("1010"));
    EXPECT_EQ(currency_change_question("USD"),
              "Change the currency from UGX to USD? Amounts already recorded are not converted.");
    // Trimmed, this is the currency already in use, so there is nothing to ask.
    EXPECT_EQ(currency_change_question(" UGX "), std::nullopt);
    EXPECT_EQ(currency_change_question(""), std::nullopt);
}

TEST_F(BookSettings, KeysNameTheirFields) {
    BusinessSettings s;
    // The call returns a reference to the member, so the assignment lands in s itself.
    business_setting(s, "bank_account") = "MoMo 0772";
    EXPECT_EQ(s.bank_account, "MoMo 0772");
    EXPECT_THROW(business_setting(s, "vat_rate"), Error);
}

TEST_F(BookSettings, BookLabelNamesTheCompanyOrTheDemo) {
    EXPECT_EQ(book_label(), "this book");
    set_setting("company_name", "Mukono Dairy");
    EXPECT_EQ(book_label(), "Mukono Dairy");
    set_demo(true);
    EXPECT_EQ(book_label(), "demo company");
    set_demo(false);
}

TEST_F(BookSettings, TheMobileMoneyNumberIsDigits) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    } cases[] = {{" 0772 123456 ", "0772 123456"}, {"+256-772-123456", "+256-772-123456"}, {"", ""},
                 {"MTN 0772", nullptr}, {"+ -", nullptr}, {"0772\n123", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        BusinessSettings s = business_settings();
        s.mobile_money = c.typed;
        if (c.stored) {
            save_business_settings(s);
            EXPECT_EQ(business_settings().mobile_money, c.stored);
        } else {
            EXPECT_EQ(error_of([&] { save_business_settings(s); }),
                      "Type the mobile-money number in digits, e.g. 0772 123456.");
        }
    }
}

// The switches read off when absent; on and off in the words people type; anything else and
// any other key refused with nothing written. Switching the stock into the ledger posts its value.
TEST_F(BookSettings, SwitchesOfDocumentsAndStock) {
    for (const auto& key : BOOK_SWITCH_KEYS) EXPECT_FALSE(book_switch(key)) << key;
    add_item("Maize flour", "bag", 30000, 45000, 10);
    struct Case {
        const char* key;
        const char* value;
        bool on;
    } cases[] = {{"allow_negative_stock", " ON ", true}, {"allow_negative_stock", "0", false},
                 {"allow_negative_stock", "yes", true}, {"stock_in_ledger", "on", true},
                 {"stock_in_ledger", "off", false}, {"stock_in_ledger", "1", true}};
    for (const auto& c : cases) {
        set_book_switch(c.key, c.value);
        EXPECT_EQ(book_switch(c.key), c.on) << c.key << " " << c.value;
    }
    EXPECT_EQ(get_setting("allow_negative_stock"), "1");
    // brought in once, at its value, however often it is switched
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), 1);
    EXPECT_EQ(error_of([] { set_book_switch("stock_in_ledger", "maybe"); }),
              "The setting stock_in_ledger is on or off, not maybe.");
    EXPECT_EQ(error_of([] { set_book_switch("lock_date", "on"); }), "No such setting: lock_date.");
    EXPECT_EQ(error_of([] { book_switch("currency"); }), "No such setting: currency.");
    EXPECT_TRUE(book_switch("stock_in_ledger"));
}
