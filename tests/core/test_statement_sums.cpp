// The statements read every account's sums in grouped queries; these tests compare them,
// figure by figure and to the last bit, with the plain computation that asks each account
// for its own activity, on a small book full of the cases that change which lines count.
#include <cmath>

#include "book_fixture.h"
#include "plain_reports.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;
namespace plain = testing_support::plain;

namespace {

// --- the book

class StatementSums : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        // amounts whose sums are not exact in binary, so a changed order would show
        const double a[] = {0.1, 0.2, 0.7, 1234.56, 99.99, 100000.01, 3.3, 7777.77};
        int n = 0;
        for (const char* day : {"2025-11-30", "2025-12-31", "2026-01-01", "2026-02-14",
                                "2026-03-31", "2026-04-01", "2026-06-15", "2026-06-16"}) {
            double x = a[n++ % 8];
            post_journal(day, "sale", {{acc("1010"), M(x), 0, ""}, {acc("4000"), 0, M(x), ""}});
            post_journal(day, "cost", {{acc("5300"), M(x * 3), 0, ""}, {acc("1000"), 0, M(x * 3), ""}});
            post_journal(day, "credit sale",
                         {{acc("1100"), M(x * 2 + 0.18), 0, ""}, {acc("4010"), 0, M(x * 2), ""},
                          {acc("2100"), 0, M(0.18), ""}});
            post_journal(day, "bill", {{acc("5010"), M(x), 0, ""}, {acc("2000"), 0, M(x), ""}});
            // two lines on one account in one journal
            post_journal(day, "split", {{acc("5600"), M(x), 0, ""}, {acc("5600"), M(0.3), 0, ""},
                                        {acc("1020"), 0, M(x + 0.3), ""}});
        }
        void_journal(post_journal("2026-02-14", "mistake",
                                  {{acc("1010"), M(500.5), 0, ""}, {acc("4200"), 0, M(500.5), ""}}));
        post_journal("2027-03-01", "future", {{acc("1010"), M(42.42), 0, ""}, {acc("4000"), 0, M(42.42), ""}});
        // an inactive cash account with a balance
        Id old = add_account("1030", "Old till", "Asset", "Current Asset", true);
        post_journal("2026-01-10", "till", {{old, M(10.1), 0, ""}, {acc("3000"), 0, M(10.1), ""}});
        update_account(old, "Old till", "1030", "Current Asset", true, false);
    }
};

const char* const AS_OF[] = {"", "2025-12-31", "2026-01-01", "2026-03-31", "2026-06-15",
                             "2099-01-01"};

TEST_F(StatementSums, TrialBalanceAndBalanceSheetMatchThePlainComputation) {
    for (const char* as_of : AS_OF) {
        SCOPED_TRACE(as_of);
        EXPECT_EQ(trial_balance(as_of), plain::trial_balance(as_of));
        std::string day = *as_of ? as_of : today();
        EXPECT_EQ(balance_sheet(as_of), plain::balance_sheet(day));
    }
}

TEST_F(StatementSums, IncomeStatementMatchesForOpenAndClosedPeriods) {
    const std::pair<const char*, const char*> periods[] = {
        {"", ""}, {"", "2026-03-31"}, {"2026-01-01", ""}, {"2026-01-01", "2026-12-31"},
        {"2026-04-01", "2026-04-01"}, {"0000-01-01", "9999-12-31"}};
    for (auto [from, to] : periods) {
        SCOPED_TRACE(std::string(from) + ".." + to);
        EXPECT_EQ(income_statement(from, to), plain::income_statement(from, to));
    }
}

TEST_F(StatementSums, CashFiguresMatchTheCashAccountsOwnBalances) {
    for (const char* from : {"2025-12-31", "2026-01-01", "2026-04-01", "2027-01-01"}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(cash_flow(from, "2026-12-31").opening,
                  plain::cash(*_prev_day(std::string(from)), false).cents());
    }
    for (const char* to : {"2025-12-31", "2026-03-31", "2026-06-15"}) {
        SCOPED_TRACE(to);
        auto ratios = financial_ratios("2026-01-01", to);
        ASSERT_EQ(ratios.size(), 7u);
        EXPECT_EQ(ratios[5].value, money(plain::cash(to, true)));
    }
    EXPECT_EQ(dashboard(), plain::dashboard());
}

// A journal dated before every ISO date still counts in the balances, but not in the
// current earnings, which run from 0000-01-01.
TEST_F(StatementSums, EntryDatedBeforeTheFirstIsoDateStaysOutOfCurrentEarnings) {
    // an older book's entry without a date
    testing_support::stored_entry("", {{acc("1010"), M(70.07), 0, ""}, {acc("4000"), 0, M(70.07), ""}},
                                  "undated");
    for (const char* as_of : {"", "2026-06-15"}) {
        SCOPED_TRACE(as_of);
        std::string day = *as_of ? as_of : today();
        EXPECT_EQ(trial_balance(as_of), plain::trial_balance(as_of));
        EXPECT_EQ(balance_sheet(as_of), plain::balance_sheet(day));
    }
}

}  // namespace

// --- exact sums

// Nine trillion in, a hundred lines of one cent, nine trillion out: added as doubles in line
// order the cents are lost (1010 shows 0.98); every figure must be the exact sum.
class ExactSums : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        const double big = 9'000'000'000'000.0;
        post_journal("2026-01-02", "capital", {{acc("1010"), M(big), 0, ""}, {acc("3000"), 0, M(big), ""}});
        JournalLines takings(100, JournalLine{acc("1010"), M(0.01), 0, ""});
        takings.push_back({acc("4000"), 0, M(1.0), ""});
        post_journal("2026-02-01", "takings", takings);
        post_journal("2026-03-01", "expense", {{acc("5300"), M(big), 0, ""}, {acc("1010"), 0, M(big), ""}});
        // VAT: nine trillion of output, a hundred cents more, the nine trillion paid in
        post_journal("2026-02-02", "vat out", {{acc("1100"), M(big), 0, ""}, {acc("2100"), 0, M(big), ""}});
        JournalLines cents(100, JournalLine{acc("2100"), 0, M(0.01), ""});
        cents.push_back({acc("1100"), M(1.0), 0, ""});
        post_journal("2026-02-03", "vat cents", cents);
        post_journal("2026-02-04", "vat in", {{acc("2100"), M(big), 0, ""}, {acc("1100"), 0, M(big), ""}});
    }
};

TEST_F(ExactSums, TheFixtureLosesCentsWhenAddedAsDoublesInLineOrder) {
    double sum = 0;
    each("SELECT debit - credit AS net FROM journal_lines WHERE account_id = ? ORDER BY id",
         {acc("1010")}, [&](const Row& r) { sum += r.m("net").to_double(); });
    EXPECT_NE(sum, 1.0);
}

TEST_F(ExactSums, EveryFigureIsTheExactSum) {
    TrialBalance tb = trial_balance();
    auto row = [&](const std::string& code) {
        for (const auto& r : tb.rows)
            if (r.code == code) return r;
        return TrialBalanceRow{};
    };
    EXPECT_EQ(row("1010").debit, 1.0);
    EXPECT_EQ(row("1100").debit, 1.0);
    EXPECT_EQ(tb.total_debit, 9'000'000'000'002.0);
    EXPECT_EQ(tb.total_credit, tb.total_debit);
    EXPECT_EQ(tb, plain::trial_balance(""));

    BalanceSheet bs = balance_sheet("2026-12-31");
    EXPECT_EQ(bs.total_assets, 2.0);
    EXPECT_EQ(bs.total_assets, bs.total_liabilities + bs.total_equity);
    EXPECT_TRUE(bs.balances);
    EXPECT_EQ(bs, plain::balance_sheet("2026-12-31"));

    EXPECT_EQ(income_statement("2026-01-01", "2026-12-31").total_income, 1.0);
    Dashboard d = dashboard();
    EXPECT_EQ(d.cash, 1.0);
    EXPECT_EQ(d.receivable, 1.0);
    EXPECT_EQ(d, plain::dashboard());
    EXPECT_EQ(account_balance(acc("1010")), 1.0);
    EXPECT_EQ(general_ledger(acc("1010"), "2026-02-01", "").closing, 1.0);
    EXPECT_EQ(general_ledger(acc("1010"), "2026-02-01", ""),
              plain::general_ledger(acc("1010"), "2026-02-01", ""));
    EXPECT_EQ(cash_flow("2026-01-01", "2026-12-31").closing, 1.0);
    EXPECT_EQ(cash_flow("2026-02-01", "2026-12-31"), plain::cash_flow("2026-02-01", "2026-12-31"));

    VatReturn vat = vat_return("2026-01-01", "2026-12-31");
    EXPECT_EQ(vat.output_vat, 9'000'000'000'001.0);
    EXPECT_EQ(vat.net_payable, 1.0);
}

TEST(Exact, RoundsEachAmountToTenThousandthsAndTheSumOnceToCents) {
    struct Case {
        double amount;
        long long units;
    };
    for (const auto& c : {Case{0.01, 100}, Case{-0.01, -100}, Case{0.1 + 0.2, 3000},
                          Case{1234.5678, 12345678}, Case{-7.00006, -70001},
                          Case{143977929480.93, 1439779294809300LL},
                          Case{9e12, 90000000000000000LL}})
        EXPECT_EQ(static_cast<long long>(Exact::of(c.amount).units()), c.units) << c.amount;
    struct Cents {
        long long units;
        double cents;
    };
    for (const auto& c : {Cents{50, 0.01}, Cents{49, 0.0}, Cents{150, 0.02}, Cents{250, 0.03},
                          Cents{-150, -0.02}, Cents{12349, 1.23}, Cents{-12351, -1.24}})
        EXPECT_EQ(Exact::from_units(c.units).cents(), c.cents) << c.units;
    Exact huge = Exact::from_units(Exact::Units(1) << 100);
    EXPECT_EQ(Exact::parse_units(huge.units_text()), huge);
}
