#include "book_fixture.h"
#include "store/store.h"

#include <functional>

#include <cmath>
#include <limits>

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Transactions : public BookTest {
protected:
    Entry entry(Id id) { return journal_detail(id)->entry; }
    // Lines in posting order (id), not the debits-first order of journal_detail.
    Rows lines(Id id) {
        return q("SELECT l.*, a.code FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                 "WHERE journal_id = ? ORDER BY l.id",
                 {id});
    }
    std::int64_t entries() { return q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    void expect_lines(Id id, const std::string& dr_code, const std::string& cr_code, double amount,
                      const std::string& desc) {
        auto ls = lines(id);
        ASSERT_EQ(ls.size(), 2u);
        EXPECT_EQ(ls[0].s("code"), dr_code);
        EXPECT_EQ(ls[0].m("debit").to_double(), amount);
        EXPECT_EQ(ls[0].m("credit").to_double(), 0);
        EXPECT_EQ(ls[1].s("code"), cr_code);
        EXPECT_EQ(ls[1].m("debit").to_double(), 0);
        EXPECT_EQ(ls[1].m("credit").to_double(), amount);
        EXPECT_EQ(ls[0].s("description"), desc);
        EXPECT_EQ(ls[1].s("description"), desc);
    }
};

TEST_F(Transactions, CurrencyConversion) {
    struct Case {
        const char* name;
        std::optional<std::string> currency;
        std::optional<double> rate;
        const char* memo;
        FxResult want;
    };
    const Case cases[] = {
        {"foreign, empty memo", "usd", 3750, "", {Money::whole(3750000), "(USD 1,000.00 @ 3,750.00)", "USD", 3750}},
        {"foreign with memo", "USD", 3750, "Seeds",
         {Money::whole(3750000), "Seeds  (USD 1,000.00 @ 3,750.00)", "USD", 3750}},
        {"rate shown with two decimals", "EUR", 3712.456, "",
         {Money::whole(3712456), "(EUR 1,000.00 @ 3,712.46)", "EUR", 3712.456}},
        {"tiny rate noted as 0.00", "KES", 0.001, "", {Money::whole(1), "(KES 1,000.00 @ 0.00)", "KES", 0.001}},
        {"base currency in small letters", "ugx", 3750, "m", {Money::whole(1000), "m", "UGX", 1}},
        {"empty currency", "", 3750, "", {Money::whole(1000), "", "UGX", 1}},
        {"no currency", std::nullopt, 3750, "", {Money::whole(1000), "", "UGX", 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_fx_to_base(1000, c.currency, c.rate, c.memo), c.want) << c.name;
}

TEST_F(Transactions, ConversionRoundsHalfCentsAwayFromZeroAndKeepsTheStoredBase) {
    EXPECT_EQ(_fx_to_base(0.125, "USD", 1, "").amount, *Money::parse("0.13"));
    EXPECT_EQ(_fx_to_base(0.375, "USD", 1, "").amount, *Money::parse("0.38"));
    // 125.37 dollars at 3,712.45: 465,429.8565 posts as 465,429.86
    EXPECT_EQ(_fx_to_base(125.37, "USD", 3712.45, "").amount, *Money::parse("465429.86"));
    set_setting("currency", "ugx");
    // no conversion: the base is returned exactly as stored
    EXPECT_EQ(_fx_to_base(5, "UGX", 2, "").currency, "ugx");
}

TEST_F(Transactions, ForeignAmountsNeedAPositiveRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> rate;
        double amount;
        const char* error;
    } cases[] = {
        {nan, 10, "The exchange rate is not a number."},
        {0, 10, "The exchange rate must be greater than zero: 0"},
        {-2, 10, "The exchange rate must be greater than zero: -2"},
        {std::nullopt, 10, "The exchange rate of USD is missing."},
        {1e11, 1000, "The amount is too large: 100000000000000"},  // too large once converted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { _fx_to_base(c.amount, "usd", c.rate, ""); }), c.error);
        EXPECT_EQ(error_of([&] { record_income("2026-03-01", M(c.amount), acc("4000"), acc("1000"), "",
                                               {}, "", "USD", c.rate); }),
                  c.error);
    }
    EXPECT_EQ(entries(), 0);
}

// What every everyday operation refuses before it writes.
TEST_F(Transactions, RefusalsBeforeWriting) {
    update_account(acc("1020"), "Mobile Money", "1020", "Current Asset", true, false);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { record_income("2026-03-01", -10, acc("4000"), acc("1000")); },
         "The amount must be greater than zero: -10"},
        {[&] { record_expense("2026-03-01", 0, acc("5200"), acc("1000")); },
         "The amount must be greater than zero: 0"},
        {[&] { record_loan("2026-03-01", 10000000000000, acc("1000")); }, "The amount is too large: 10000000000000"},
        {[&] { record_transfer("2026-03-01", 10, acc("1000"), acc("1000")); },
         "A transfer needs two different accounts."},
        {[&] { record_transfer("2026-03-01", 10, acc("1000"), acc("5200")); },
         "Account 5200 is not a cash or bank account."},
        {[&] { record_income("2026-03-01", 10, acc("1000"), acc("1010")); },
         "Account 1000 is not an account of type Income."},
        {[&] { record_income("2026-03-01", 10, acc("4000"), acc("1100")); },
         "Account 1100 is not a cash or bank account."},
        {[&] { record_expense("2026-03-01", 10, acc("4000"), acc("1000")); },
         "Account 4000 is not an account of type Expense."},
        {[&] { record_expense("2026-03-01", 10, acc("5200"), acc("1020")); },
         "Account 1020 is inactive."},
        {[&] { record_capital("2026-03-01", 10, acc("5200")); },
         "Account 5200 is not a cash or bank account."},
        {[&] { record_drawings("2026-03-01", 10, 0); }, "Account 0 does not exist."},
        {[&] { record_income("2026-03-01", 10, acc("4000"), acc("1000"), "", 4242); },
         "Contact 4242 does not exist."},
        {[&] { record_income("", 10, acc("4000"), acc("1000")); },
         "The date must be written YYYY-MM-DD: "},
        {[&] { record_expense("2026-2-5", 10, acc("5200"), acc("1000")); },
         "The date must be written YYYY-MM-DD: 2026-2-5"},
        {[&] { record_expense("2026-03-01", 10, acc("5200"), acc("1000"), "bad\xff"); },
         "The memo is not valid UTF-8 text."},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    EXPECT_EQ(entries(), 0);
}

TEST_F(Transactions, ForeignIncomeIsConvertedAndNoted) {
    Id id = record_income("2026-03-01", 1000, acc("4010"), acc("1010"), "", {}, "amina", "usd", 3750);
    auto e = entry(id);
    EXPECT_EQ(e.memo, "(USD 1,000.00 @ 3,750.00)");
    EXPECT_EQ(e.currency, "USD");
    EXPECT_EQ(e.fx_rate, 3750);
    EXPECT_EQ(e.source, "Income");
    EXPECT_EQ(e.reference, "");
    EXPECT_EQ(e.created_by, "amina");
    expect_lines(id, "1010", "4010", 3750000, "(USD 1,000.00 @ 3,750.00)");
}

TEST_F(Transactions, UnconvertedIncomeRecordsTheBaseCurrency) {
    Id cid = ex("INSERT INTO contacts(name) VALUES ('Kato')");
    Id id = record_income("2026-03-01", 500, acc("4010"), acc("1000"), "", cid, "", "", 3750);
    auto e = entry(id);
    EXPECT_EQ(e.memo, "Income");
    EXPECT_EQ(e.currency, "UGX");
    EXPECT_EQ(e.fx_rate, 1);
    EXPECT_EQ(e.contact_id, cid);
    expect_lines(id, "1000", "4010", 500, "Income");
}

TEST_F(Transactions, EachOperationPostsItsEntry) {
    struct Case {
        const char* name;
        std::function<Id()> post;
        const char *memo, *source, *dr, *cr;
        double amount;
    };
    const Case cases[] = {
        {"expense, empty memo", [&] { return record_expense("2026-03-02", 80, acc("5200"), acc("1010")); },
         "Expense", "Expense", "5200", "1010", 80},
        {"expense with memo", [&] { return record_expense("2026-03-02", 80, acc("5300"), acc("1000"), "Fuel"); },
         "Fuel", "Expense", "5300", "1000", 80},
        {"transfer 1010 to 1000", [&] { return record_transfer("2026-03-02", 40, acc("1010"), acc("1000")); },
         "Transfer", "Transfer", "1000", "1010", 40},
        {"capital, default memo", [&] { return record_capital("2026-03-02", 900, acc("1010")); },
         "Owner investment", "Capital", "1010", "3000", 900},
        {"capital, empty memo", [&] { return record_capital("2026-03-02", 900, acc("1010"), ""); },
         "", "Capital", "1010", "3000", 900},
        {"drawings", [&] { return record_drawings("2026-03-02", 60, acc("1000")); },
         "Owner drawings", "Drawings", "3200", "1000", 60},
        {"drawings, empty memo", [&] { return record_drawings("2026-03-02", 60, acc("1000"), ""); },
         "", "Drawings", "3200", "1000", 60},
        {"loan", [&] { return record_loan("2026-03-02", 5000, acc("1010")); },
         "Loan received", "Loan", "1010", "2500", 5000},
        {"opening balance on a liability", [&] { return record_opening_balance(acc("2500"), 500, "2026-01-01"); },
         "Opening balance", "Opening", "3000", "2500", 500},
        {"opening balance on an asset", [&] { return record_opening_balance(acc("1000"), 500, "2026-01-01"); },
         "Opening balance", "Opening", "1000", "3000", 500},
        {"negative opening balance", [&] { return record_opening_balance(acc("1000"), -70, "2026-01-01"); },
         "Opening balance", "Opening", "3000", "1000", 70},  // an overdrawn asset
        {"expense of 0.005 posts unrounded", [&] { return record_expense("2026-03-02", 0.005_m, acc("5200"), acc("1000")); },
         "Expense", "Expense", "5200", "1000", 0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Id id = c.post();
        auto e = entry(id);
        EXPECT_EQ(e.memo, c.memo);
        EXPECT_EQ(e.source, c.source);
        EXPECT_EQ(e.reference, "");
        EXPECT_FALSE(e.contact_id);
        expect_lines(id, c.dr, c.cr, c.amount, c.memo);
    }
}

TEST_F(Transactions, OnlyIncomeAndExpenseWriteTheCurrencyColumns) {
    auto e = entry(record_expense("2026-03-02", 80, acc("5200"), acc("1010")));
    EXPECT_EQ(e.currency, "UGX");
    auto t = entry(record_transfer("2026-03-02", 40, acc("1010"), acc("1000")));
    EXPECT_FALSE(t.currency);
    EXPECT_EQ(t.fx_rate, 1);
}

TEST_F(Transactions, OpeningBalanceDatedAsAtWithoutCreator) {
    auto e = entry(record_opening_balance(acc("1000"), 500, "2025-12-31"));
    EXPECT_EQ(e.entry_date, "2025-12-31");
    EXPECT_EQ(e.created_by, "");
}

TEST_F(Transactions, TinyAmountsHaveNoAmounts) {
    EXPECT_EQ(error_of([&] { record_expense("2026-03-02", 0.004_m, acc("5200"), acc("1000")); }),
              "Entry has no amounts.");
    EXPECT_EQ(entries(), 0);
}

TEST_F(Transactions, UnknownAccountLeavesNothingBehind) {
    // The currency and rate are valid, so the unknown account is the only reason to fail, even
    // with a conversion requested.
    EXPECT_EQ(error_of([&] { record_income("2026-03-02", 10, 99999, acc("1000"), "", {}, "", "USD", 2); }),
              "Account 99999 does not exist.");
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(error_of([&] { record_opening_balance(99999, 10, "2026-01-01"); }),
              "Account 99999 does not exist.");
    EXPECT_EQ(entries(), 0);
}

TEST_F(Transactions, MissingCodedAccountsFailBeforeWriting) {
    struct Case {
        const char* code;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"3000", [&] { record_capital("2026-03-02", 10, acc("1000")); }},
        {"3000", [&] { record_opening_balance(acc("1000"), 10, "2026-01-01"); }},
        {"3200", [&] { record_drawings("2026-03-02", 10, acc("1000")); }},
        {"2500", [&] { record_loan("2026-03-02", 10, acc("1000")); }},
    };
    for (const auto& c : cases) {
        // The id is fetched before the rename, because the code no longer finds the account
        // afterwards.
        Id id = acc(c.code);
        // Renaming the code hides the account from a lookup by code without deleting the row. The
        // accounts passed to the calls keep their codes, so only the fixed counterpart is missing.
        ex("UPDATE accounts SET code = ? WHERE id = ?", {std::string("X") + c.code, id});
        EXPECT_EQ(error_of(c.post), std::string("Account ") + c.code + " is missing from the chart.");
        // Puts the code back so that the next case again lacks just one account.
        ex("UPDATE accounts SET code = ? WHERE id = ?", {c.code, id});
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(Transactions, CurrencyNoteJoinsACallersScope) {
    // A failure after the posting inside the caller's scope undoes the entry and its note.
    EXPECT_THROW(tx([&] {
                     // This call succeeds by itself. If it committed its own transaction instead
                     // of joining the outer one, the entry would outlive the throw and the count
                     // below would be 1.
                     record_income("2026-03-02", 10, acc("4000"), acc("1000"), "", {}, "", "USD", 2);
                     throw Error("later step failed");
                 }),
                 Error);
    EXPECT_EQ(entries(), 0);
}
