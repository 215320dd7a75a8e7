// The statements read every account's sums in grouped queries; these tests compare them,
// figure by figure and to the last bit, with the plain computation that asks each account
// for its own activity, on a small book full of the cases that change which lines count.
#include <cmath>

#include "book_fixture.h"
#include "plain_reports.h"
#include "store.h"

using namespace core;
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
            post_journal(day, "sale", {{acc("1010"), x, 0, ""}, {acc("4000"), 0, x, ""}});
            post_journal(day, "cost", {{acc("5300"), x * 3, 0, ""}, {acc("1000"), 0, x * 3, ""}});
            post_journal(day, "credit sale",
                         {{acc("1100"), x * 2 + 0.18, 0, ""}, {acc("4010"), 0, x * 2, ""},
                          {acc("2100"), 0, 0.18, ""}});
            post_journal(day, "bill", {{acc("5010"), x, 0, ""}, {acc("2000"), 0, x, ""}});
            // two lines on one account in one journal
            post_journal(day, "split", {{acc("5600"), x, 0, ""}, {acc("5600"), 0.3, 0, ""},
                                        {acc("1020"), 0, x + 0.3, ""}});
        }
        void_journal(post_journal("2026-02-14", "mistake",
                                  {{acc("1010"), 500.5, 0, ""}, {acc("4200"), 0, 500.5, ""}}));
        post_journal("2027-03-01", "future", {{acc("1010"), 42.42, 0, ""}, {acc("4000"), 0, 42.42, ""}});
        // an inactive cash account with a balance
        Id old = add_account("1030", "Old till", "Asset", "Current Asset", true);
        post_journal("2026-01-10", "till", {{old, 10.1, 0, ""}, {acc("3000"), 0, 10.1, ""}});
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
                  round2(plain::cash(*_prev_day(std::string(from)), false)));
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
    post_journal("", "undated", {{acc("1010"), 70.07, 0, ""}, {acc("4000"), 0, 70.07, ""}});
    for (const char* as_of : {"", "2026-06-15"}) {
        SCOPED_TRACE(as_of);
        std::string day = *as_of ? as_of : today();
        EXPECT_EQ(trial_balance(as_of), plain::trial_balance(as_of));
        EXPECT_EQ(balance_sheet(as_of), plain::balance_sheet(day));
    }
}

}  // namespace
