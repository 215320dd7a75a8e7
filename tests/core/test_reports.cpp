#include "book_fixture.h"
#include "report_json.h"

using namespace core;
using testing_support::BookTest;

class Reports : public BookTest {
protected:
    Id post(const std::string& date, const JournalLines& lines, const std::string& memo = "m") {
        return post_journal(date, memo, lines);
    }
};

TEST_F(Reports, CapitalThenExpenseBalances) {
    post("2026-01-05", {{acc("1010"), 8000000, 0, ""}, {acc("3000"), 0, 8000000, ""}});
    post("2026-02-05", {{acc("5200"), 1200000, 0, ""}, {acc("1010"), 0, 1200000, ""}});
    auto bs = balance_sheet("2026-06-30");
    EXPECT_EQ(bs.total_assets, 6800000);
    ASSERT_EQ(bs.equity.size(), 2u);
    EXPECT_EQ(bs.equity[1].amount, -1200000);
    EXPECT_EQ(bs.total_equity, 6800000);
    EXPECT_TRUE(bs.balances);
    auto cf = cash_flow("2026-01-01", "2026-12-31");
    EXPECT_EQ(cf.closing, 6800000);
    auto d = dashboard();
    EXPECT_EQ(d.cash, 6800000);
    EXPECT_EQ(d.profit, -1200000);
}
