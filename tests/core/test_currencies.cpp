// Accounts kept in US dollars beside shilling ones: each line keeps its dollars and its
// shillings at the entry's rate (one rounding to the cent), transfers across the currencies
// keep both sides, a revaluation worked by hand books the gain or loss and is undone the
// next day, and the dollar statement reconciles in dollars.
#include <fstream>

#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;

namespace {
Money m(const char* text) { return *Money::parse(text); }
}  // namespace

class Currencies : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        usd = add_account("1030", "Dollar Account", "Asset", "Current Asset", true);
        set_account_currency(usd, "usd", "admin");
    }
    // (foreign, base) of the entry's line on `account`
    std::pair<Money, Money> line(Id entry, Id account) {
        auto r = q1("SELECT fx_debit, fx_credit, debit, credit FROM journal_lines "
                    "WHERE journal_id = ? AND account_id = ?",
                    {entry, account});
        return {r->m("fx_debit") - r->m("fx_credit"), r->m("debit") - r->m("credit")};
    }
    std::string file(const std::string& name, const std::string& content) {
        std::string path = dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    Id usd = 0;
};

// Base = dollars × rate, rounded half away from zero to the cent, once per line.
TEST_F(Currencies, EntriesOnADollarAccountKeepBothAmounts) {
    struct Case {
        bool income;
        const char* dollars;
        double rate;
        const char* base;
    } cases[] = {
        {true, "100", 3700, "370000"},
        {true, "123.45", 3712.5, "458308.13"},         // 458,308.125 rounds up
        {false, "0.01", 3650.5, "36.51"},              // 36.505 rounds away from zero
        {true, "2500", 3698.123456789, "9245308.64"},  // 9,245,308.6419725
        {false, "19.99", 3725.25, "74467.75"},         // 74,467.7475
    };
    Money dollars, shillings;
    for (const auto& c : cases) {
        Id e = c.income ? record_income("2026-06-01", m(c.dollars), acc("4010"), usd, "", std::nullopt, "", "USD", c.rate)
                        : record_expense("2026-06-01", m(c.dollars), acc("5900"), usd, "", std::nullopt, "", std::nullopt, c.rate);
        Money fx = m(c.dollars), base = m(c.base);
        EXPECT_EQ(line(e, usd), std::make_pair(c.income ? fx : -fx, c.income ? base : -base)) << c.dollars;
        EXPECT_EQ(foreign_to_base(fx, c.rate), base) << c.dollars;
        dollars += c.income ? fx : -fx;
        shillings += c.income ? base : -base;
    }
    EXPECT_EQ(foreign_balance(usd), (ForeignBalance{dollars, shillings}));
    EXPECT_EQ(account_currency(usd), "USD");
    EXPECT_EQ(account_currency(acc("1010")), "UGX");

    // the rate kept for the day (the latest on or before it) when none is given
    EXPECT_EQ(error_of([&] { record_income("2026-06-02", m("10"), acc("4010"), usd); }),
              "The exchange rate of USD on 2026-06-02 is missing.");
    set_exchange_rate("USD", "2026-05-31", 3705);
    Id e = record_income("2026-06-02", m("10"), acc("4010"), usd);
    EXPECT_EQ(line(e, usd), std::make_pair(m("10"), m("37050")));
    // a reversal takes the dollars off again
    reverse_journal(e, "2026-06-03");
    EXPECT_EQ(foreign_balance(usd).foreign, dollars);
}

// What would leave the account's dollars and shillings out of step is refused.
TEST_F(Currencies, WhatWouldUnsettleADollarAccountIsRefused) {
    set_exchange_rate("USD", "2026-06-01", 3700);
    record_income("2026-06-01", m("10"), acc("4010"), usd);
    struct Case {
        std::function<void()> op;
        std::string message;
    } cases[] = {
        {[&] { record_capital("2026-06-01", m("100"), usd); },
         "Account 1030 is kept in USD: record its amounts in USD with their rate."},
        {[&] { record_income("2026-06-01", m("10"), acc("4010"), usd, "", std::nullopt, "", "EUR", 4100); },
         "Account 1030 is kept in USD; the amount must be in USD."},
        {[&] { record_transfer("2026-06-01", m("5"), usd, acc("1010")); },
         "Account 1030 is kept in USD: record the transfer with the amounts of both sides."},
        {[&] { set_account_currency(usd, "EUR"); }, "Account 1030 has entries; its currency cannot change."},
        {[&] { set_account_currency(acc("4010"), "USD"); },
         "Only an asset or liability account can be kept in a foreign currency."},
        {[&] { set_account_currency(acc("1020"), "US$"); }, "A currency is a three-letter code, e.g. USD: US$"},
        {[&] { set_exchange_rate("UGX", "2026-06-01", 1); }, "The book's own currency UGX has no exchange rate."},
        {[&] { set_exchange_rate("USD", "2026-06-01", 0); }, "The exchange rate must be greater than zero: 0"},
        {[&] { record_exchange("2026-06-01", acc("1000"), m("1"), acc("1010"), m("1")); },
         "Both accounts are kept in UGX: record a plain transfer of one amount."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.op), c.message);
}

// Dollars to shillings: the rate is what the two amounts imply; both sides keep their amounts.
TEST_F(Currencies, ATransferAcrossCurrenciesKeepsBothAmountsAndTheRate) {
    record_income("2026-06-01", m("1000"), acc("4010"), usd, "", std::nullopt, "", "USD", 3700);
    Id e = record_exchange("2026-06-10", usd, m("200"), acc("1010"), m("744000"), "Sold dollars");
    EXPECT_EQ(line(e, usd), std::make_pair(m("-200"), m("-744000")));
    EXPECT_EQ(line(e, acc("1010")).second, m("744000"));
    auto d = journal_detail(e);
    EXPECT_EQ(d->entry.memo, "Sold dollars  (USD 200.00 → UGX 744,000.00 @ 3,720)");
    EXPECT_EQ(foreign_balance(usd), (ForeignBalance{m("800"), m("2956000")}));
    // shillings into dollars
    e = record_exchange("2026-06-11", acc("1010"), m("373000"), usd, m("100"));
    EXPECT_EQ(line(e, usd), std::make_pair(m("100"), m("373000")));
    EXPECT_EQ(q1("SELECT fx_rate FROM journal_lines WHERE journal_id = ? AND account_id = ?", {e, usd})->d("fx_rate"),
              3730.0);

    auto ledger = foreign_ledger(usd, "2026-06-05", "2026-06-30");
    EXPECT_EQ(ledger.currency, "USD");
    EXPECT_EQ(ledger.opening, m("1000"));
    ASSERT_EQ(ledger.rows.size(), 2u);
    EXPECT_EQ(ledger.rows[0].credit, m("200"));
    EXPECT_EQ(ledger.rows[0].rate, 3720.0);
    EXPECT_EQ(ledger.rows[0].balance, m("800"));
    EXPECT_EQ(ledger.rows[1].balance, m("900"));
    EXPECT_EQ(ledger.closing, m("900"));
    EXPECT_EQ(ledger.closing_base, m("3329000"));
}

// Worked by hand: USD 1,000 at 3,700 and USD 500 at 3,750 are booked at UGX 5,575,000.
// At 3,720 on 30 June they are worth 5,580,000: a gain of 5,000, reversed on 1 July. At 3,690
// on 31 July they are worth 5,535,000: a loss of 40,000 against the booked 5,575,000.
TEST_F(Currencies, ARevaluationWorkedByHandAndItsReversal) {
    record_income("2026-06-02", m("1000"), acc("4010"), usd, "", std::nullopt, "", "USD", 3700);
    record_income("2026-06-09", m("500"), acc("4010"), usd, "", std::nullopt, "", "USD", 3750);
    EXPECT_EQ(foreign_balance(usd, "2026-06-30").base, m("5575000"));

    Revaluation gain = revalue("2026-06-30", "USD", 3720, "admin");
    EXPECT_EQ(gain.gain, m("5000"));
    ASSERT_EQ(gain.lines.size(), 1u);
    EXPECT_EQ(gain.lines[0], (RevaluedAccount{"1030", "Dollar Account", m("1500"), m("5575000"),
                                              m("5580000"), m("5000")}));
    Id gains = account_by_code(EXCHANGE_GAINS_CODE)->id;
    EXPECT_EQ(line(gain.entry, usd), std::make_pair(Money(), m("5000")));  // no dollars move
    EXPECT_EQ(line(gain.entry, gains).second, m("-5000"));
    EXPECT_EQ(journal_detail(gain.reversal)->entry.entry_date, "2026-07-01");
    EXPECT_EQ(line(gain.reversal, usd), std::make_pair(Money(), m("-5000")));
    EXPECT_EQ(foreign_balance(usd, "2026-06-30"), (ForeignBalance{m("1500"), m("5580000")}));
    EXPECT_EQ(foreign_balance(usd, "2026-07-01"), (ForeignBalance{m("1500"), m("5575000")}));
    EXPECT_EQ(rate_on("USD", "2026-06-30"), 3720.0);  // the rate used is kept

    auto is = income_statement("2026-06-01", "2026-06-30");
    bool found = false;
    for (const auto& l : is.income)
        if (l.code == EXCHANGE_GAINS_CODE) found = l.amount == m("5000");
    EXPECT_TRUE(found);
    EXPECT_EQ(rate_notes("2026-06-30"),
              (std::vector<std::string>{"USD balances at 3,720 UGX (revalued on 2026-06-30)."}));
    EXPECT_EQ(rate_notes("2026-07-15"),
              (std::vector<std::string>{"USD balances are booked at the rates of their entries; the "
                                        "rate on 2026-06-30 was 3,720 UGX."}));
    EXPECT_TRUE(balance_sheet("2026-06-30").balances);

    Revaluation loss = revalue("2026-07-31", "USD", 3690);
    EXPECT_EQ(loss.gain, m("-40000"));
    EXPECT_EQ(line(loss.entry, gains).second, m("40000"));
    EXPECT_EQ(error_of([] { revalue("2026-06-30", "EUR", 4100); }),
              "No balance in EUR needs revaluing on 2026-06-30 at 4,100.");
    // the dollar ledger shows neither: it matches the bank's statement
    EXPECT_EQ(foreign_ledger(usd).rows.size(), 2u);
}

TEST_F(Currencies, RatesAreKeptByDayAndImportedWholeOrNotAtAll) {
    set_exchange_rate("usd", "2026-06-01", 3700.1234567891);
    set_exchange_rate("USD", "2026-06-01", 3701);  // the same day again: replaced
    set_exchange_rate("EUR", "2026-06-05", 4050.5);
    EXPECT_EQ(rate_on("USD", "2026-06-04"), 3701.0);
    EXPECT_EQ(rate_on("USD", "2026-05-31"), std::nullopt);
    EXPECT_EQ(import_exchange_rates(file("rates.csv", "Date,Currency,Rate\n2026-06-02,USD,3705.25\n"
                                                      "2026-06-03,eur,4060\n")),
              2);
    EXPECT_EQ(exchange_rates("USD"), (std::vector<ExchangeRate>{{"USD", "2026-06-01", 3701},
                                                                 {"USD", "2026-06-02", 3705.25}}));
    EXPECT_EQ(error_of([&] {
                  import_exchange_rates(file("bad.csv", "date,currency,rate\n2026-06-09,USD,3710\n"
                                                        "2026-06-10,USD,lots\n"));
              }),
              dir() + "/bad.csv row 2: Not a rate: lots");
    EXPECT_EQ(rate_on("USD", "2026-06-09"), 3705.25);  // nothing of the refused file
    EXPECT_EQ(error_of([&] { import_exchange_rates(file("x.csv", "day,code,value\n")); }),
              dir() + "/x.csv: the first line must name the columns date,currency,rate.");
    EXPECT_EQ(rate_text_of(3700.123456789), "3,700.123456789");
}

// The dollar statement matches the dollar amounts; the revaluation's lines are on no statement.
TEST_F(Currencies, ADollarStatementReconcilesInDollars) {
    record_income("2026-06-02", m("1000"), acc("4010"), usd, "", std::nullopt, "", "USD", 3700);
    record_expense("2026-06-05", m("35.5"), acc("5700"), usd, "Bank fee", std::nullopt, "", "USD", 3710);
    revalue("2026-06-30", "USD", 3720);
    auto result = import_bank_statement(usd, file("usd.csv", "date,description,amount\n"
                                                            "2026-06-02,Deposit,1000.00\n"
                                                            "2026-06-05,Charges,-35.50\n"));
    EXPECT_EQ(result.statement_rows, 2);
    EXPECT_EQ(result.matched, 2);
    EXPECT_TRUE(unreconciled_lines(usd).empty());
    ASSERT_EQ(reconciled_lines(usd).size(), 2u);
    EXPECT_EQ(reconciled_lines(usd)[1].credit, m("35.5"));
}
