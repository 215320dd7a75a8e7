#include <cstdio>
#include <string>

#include "book_fixture.h"
#include "plain_reports.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;
namespace plain = testing_support::plain;

class Trends : public BookTest {
protected:
    Id move(const std::string& date, const std::string& dr, const std::string& cr, double amount) {
        return post_journal(date, "m", {{acc(dr), M(amount), 0, ""}, {acc(cr), 0, M(amount), ""}});
    }
    static std::string day(int y, int m, int d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        return buf;
    }
};

// A book with entries in every month of 2025 and 2026: sales into three cash accounts,
// expenses, a split entry, transfers, an income refund, voided entries, an inactive cash
// account, and entries before and after the range.
TEST_F(Trends, EveryMonthOfTwoYearsAgreesWithThePlainComputation) {
    move("2024-11-30", "1010", "3000", 5000000);
    move("2024-12-31", "1000", "4000", 12345.67);
    for (int y = 2025; y <= 2026; ++y)
        for (int m = 1; m <= 12; ++m) {
            double k = (y - 2025) * 12 + m;
            move(day(y, m, 1), "1000", "4000", 100000 + k * 1234.56);
            move(day(y, m, 14), "1010", "4010", 250000.05 * k);
            move(day(y, m, 28), "5200", "1010", 180000.10 + k);
            post_journal(day(y, m, 20), "split",
                         {{acc("5300"), M(40000.33), 0, ""}, {acc("2000"), 0, 15000, ""},
                          {acc("1020"), 0, M(25000.33), ""}});
            move(day(y, m, 10), "1020", "1000", 30000);  // between cash accounts
            if (m % 3 == 0) void_journal(move(day(y, m, 15), "1000", "4200", 999999));
            if (m % 4 == 0) move(day(y, m, 16), "4010", "1010", 5000.5);  // a refund
            int last = m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
            move(day(y, m, last), "5900", "1000", 777.77);
        }
    move("2027-01-01", "1000", "4000", 424242);
    auto mm = *account_by_code("1020");
    update_account(mm.id, mm.name, "1020", mm.subtype, true, false);

    auto got = monthly_totals("2025-01", "2026-12");
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got, plain::monthly_totals("2025-01", "2026-12"));
    EXPECT_EQ(got.front().month, "2025-01");
    EXPECT_EQ(got.back().month, "2026-12");
    // a shorter range inside gives the same months
    auto part = monthly_totals("2025-11", "2026-02");
    EXPECT_EQ(part, std::vector<MonthTotals>(got.begin() + 10, got.begin() + 14));
    // the inactive cash account counts, as in the cash-flow statement
    EXPECT_NE(got.back().closing_cash, plain::cash("2026-12-31", true).cents());
}

TEST_F(Trends, EmptyMonthsCarryTheCashForward) {
    move("2026-01-31", "1010", "4000", 1000.25);
    move("2026-04-01", "5200", "1010", 200);
    auto got = monthly_totals("2025-12", "2026-05");
    EXPECT_EQ(got, (std::vector<MonthTotals>{{"2025-12", 0, 0, 0, 0},
                                             {"2026-01", 1000.25_m, 0, 1000.25_m, 1000.25_m},
                                             {"2026-02", 0, 0, 0, 1000.25_m},
                                             {"2026-03", 0, 0, 0, 1000.25_m},
                                             {"2026-04", 0, 200, -200, 800.25_m},
                                             {"2026-05", 0, 0, 0, 800.25_m}}));
}

TEST_F(Trends, AnEmptyBookGivesZeroMonths) {
    // The months come from the range asked for, not from the entries, and the step from December
    // to January has to change the year.
    EXPECT_EQ(monthly_totals("2026-12", "2027-01"),
              (std::vector<MonthTotals>{{"2026-12", 0, 0, 0, 0}, {"2027-01", 0, 0, 0, 0}}));
}

TEST_F(Trends, SumsAreExactWhateverTheOrderOfTheLines) {
    // the month's income is exactly 0.305, which rounds to 0.31 (half away from zero); adding
    // the lines in double arithmetic would give 9e12 + 0.005 = 9000000000000.0059 and lose the
    // exact half
    move("2026-03-02", "1000", "4000", 9e12);
    move("2026-03-03", "1000", "4000", 0.005);
    move("2026-03-04", "4000", "1000", 9e12);
    move("2026-03-05", "1000", "4000", 0.1);
    move("2026-03-05", "1000", "4000", 0.2);
    auto got = monthly_totals("2026-03", "2026-03");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].income, 0.31);
    EXPECT_EQ(got[0].closing_cash, 0.31);
}

TEST_F(Trends, RefusesMonthsThatAreNotYearAndMonth) {
    struct Case {
        std::string first, last, message;
    } cases[] = {
        {"2026-13", "2026-12", "The period must be a month as YYYY-MM: 2026-13"},
        {"2026-1", "2026-12", "The period must be a month as YYYY-MM: 2026-1"},
        {"2026-01", "", "The period must be a month as YYYY-MM: "},
        {"2026-05", "2026-04", "The first month comes after the last: 2026-05 to 2026-04."},
    };
    // ADD_FAILURE does not leave the test, so the remaining cases still run after one that was
    // wrongly accepted. The first two cases show that both the month number and the number of
    // digits are checked; in the last both months are valid and only their order is wrong.
    for (const auto& c : cases) {
        try {
            monthly_totals(c.first, c.last);
            ADD_FAILURE() << c.first << " " << c.last;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
