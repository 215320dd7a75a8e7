#include <cmath>

#include "book_fixture.h"
#include "reports/report_json.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Ratios : public BookTest {
protected:
    Id move(const std::string& date, const std::string& dr, const std::string& cr, double amount) {
        return post_journal(date, "m", {{acc(dr), M(amount), 0, ""}, {acc(cr), 0, M(amount), ""}});
    }
    std::vector<std::string> values(const std::string& from, const std::string& to) {
        std::vector<std::string> out;
        for (const auto& r : financial_ratios(from, to)) out.push_back(r.value);
        return out;
    }
    void deactivate(const std::string& code) {
        auto a = *account_by_code(code);
        update_account(a.id, a.name, code, a.subtype, a.is_cash, false);
    }
    // Bank 1,840; equipment 500; payables 1,000; capital 1,240; income 800; expenses 700.
    void small_business() {
        move("2026-01-05", "1010", "3000", 1240);
        move("2026-01-06", "1500", "2000", 500);
        move("2026-01-07", "5200", "2000", 500);
        move("2026-02-01", "1010", "4000", 800);
        move("2026-02-02", "5300", "1010", 200);
    }
};

TEST_F(Ratios, SevenEntriesInOrderWithTheirNotes) {
    small_business();
    auto rs = financial_ratios("2026-01-01", "2026-06-30");
    // Equity includes the period's profit: 1,000 / (1,240 + 100) = 0.746, shown as 0.75, where
    // capital alone would give 0.81. Return on assets is 100 / (1,840 + 500) = 4.27%, shown as
    // 4.3%.
    std::vector<Ratio> want = {
        {"Current ratio", "1.84", "Current assets ÷ current liabilities (≥1.5 is healthy)"},
        {"Working capital", "UGX 840", "Current assets − current liabilities"},
        {"Net profit margin", "12.5%", "Net profit as % of income"},
        {"Expense ratio", "87.5%", "Expenses as % of income"},
        {"Debt-to-equity", "0.75", "Total liabilities ÷ equity (lower is safer)"},
        {"Cash on hand", "UGX 1,840", "Cash + bank + mobile money today"},
        {"Return on assets", "4.3%", "Net profit as % of total assets"},
    };
    EXPECT_EQ(rs, want);
    // Compares the dumped text, so the order of the keys counts too. The raw string needs its J
    // delimiter because the note ends in a bracket followed by a quote, which would close a plain
    // one.
    EXPECT_EQ(ojson(rs[0]).dump(),
              R"J({"name":"Current ratio","value":"1.84","note":"Current assets ÷ current liabilities (≥1.5 is healthy)"})J");
}

// A ratio with a zero divisor has no value and reads n/a, while plain sums of money read as zero.
TEST_F(Ratios, EmptyBookReadsNotAvailableAndZeroMoney) {
    EXPECT_EQ(values("2026-01-01", "2026-12-31"),
              (std::vector<std::string>{"n/a", "UGX 0", "n/a", "n/a", "n/a", "UGX 0", "n/a"}));
}

TEST_F(Ratios, MissingDivisorsAndNegativeValues) {
    set_setting("currency", "USD");
    // Bank ends at 1,000.50 - 300 + 200 = 900.50. Income of 200 against expenses of 300 is a loss
    // of 100, hence -50.0% and 150.0%.
    move("2026-01-05", "1010", "3000", 1000.5);
    move("2026-02-01", "5200", "1010", 300);
    move("2026-02-02", "1010", "4000", 200);
    auto v = values("2026-01-01", "2026-06-30");
    EXPECT_EQ(v[0], "n/a");           // no current liabilities
    EXPECT_EQ(v[1], "USD 900.50");    // the current assets alone
    EXPECT_EQ(v[2], "-50.0%");        // a loss
    EXPECT_EQ(v[3], "150.0%");
    EXPECT_EQ(v[4], "0.00");
    // no income in the period: both income ratios have no value
    v = values("2026-03-01", "2026-06-30");
    EXPECT_EQ(v[2], "n/a");
    EXPECT_EQ(v[3], "n/a");
    // With no profit in the period but assets on the books the divisor is not zero, so this one
    // reads 0.0% and not n/a.
    EXPECT_EQ(v[6], "0.0%");
}

TEST_F(Ratios, OnlyCurrentSubtypesAndActiveCashCount) {
    small_business();
    move("2026-01-08", "1020", "2500", 400);  // long-term loan into mobile money
    deactivate("1020");
    auto v = values("2026-01-01", "2026-06-30");
    // current assets 1,840 + 400 (balance-sheet lines include inactive accounts)
    EXPECT_EQ(v[0], "2.24");
    // The loan of 400 raises current assets but is no current liability: 2,240 - 1,000 = 1,240.
    // Counting it as current would bring the ratio down to 1.60.
    EXPECT_EQ(v[1], "UGX 1,240");
    EXPECT_EQ(v[5], "UGX 1,840");  // the inactive mobile money is not cash on hand
}

// ---- budgets

TEST_F(Ratios, BudgetVariancesAreFavourableWhenPositive) {
    move("2026-03-01", "5200", "1010", 1200000);
    move("2026-03-02", "1010", "4000", 1200000);
    set_budget(acc("5200"), "2026", 1000000);
    set_budget(acc("4000"), "2026", 1000000);
    set_budget(acc("5300"), 2026, 50000);  // a number is stored as its text
    set_budget(acc("4010"), "2026", 70000);
    set_budget(acc("5400"), "2025", 999);  // another year
    auto rows = budget_vs_actual("2026");
    // Income varies as actual less budget, expense as budget less actual, so a plus is good news
    // in both. Rent overspent by 200,000 therefore shows -200,000. Rows come by account code, and
    // a budget without movement is still listed.
    std::vector<BudgetRow> want = {
        {acc("4000"), "4000", "Sales Revenue", "Income", 1000000, 1200000, 200000},
        {acc("4010"), "4010", "Produce Sales", "Income", 70000, 0, -70000},
        {acc("5200"), "5200", "Rent", "Expense", 1000000, 1200000, -200000},
        {acc("5300"), "5300", "Transport & Fuel", "Expense", 50000, 0, 50000},
    };
    EXPECT_EQ(rows, want);
    EXPECT_EQ(ojson(rows[0]).dump(),
              R"({"account_id":)" + std::to_string(acc("4000")) +
                  R"(,"code":"4000","name":"Sales Revenue","type":"Income","budget":1000000.0,"actual":1200000.0,"variance":200000.0})");
}

TEST_F(Ratios, SettingABudgetTwiceKeepsTheLastAmount) {
    set_budget(acc("5200"), "2026", 100);
    set_budget(acc("5200"), "2026", 250.5_m);
    auto n = q1("SELECT COUNT(*) AS n, MAX(amount) AS a FROM budgets WHERE account_id = ?",
                {acc("5200")});
    EXPECT_EQ(n->i("n"), 1);
    EXPECT_EQ(n->m("a").to_double(), 250.5);
    EXPECT_EQ(budget_vs_actual("2026").at(0).budget, 250.5);
}

TEST_F(Ratios, ABudgetOfZeroIsCleared) {
    set_budget(acc("5200"), "2026", 100);
    set_budget(acc("5200"), "2025", 100);
    set_budget(acc("5200"), "2026", 0);
    EXPECT_TRUE(budget_vs_actual("2026").empty());
    EXPECT_EQ(budget_vs_actual("2025").size(), 1u);  // another year stays
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM budgets")->i("n"), 1);
    EXPECT_NO_THROW(set_budget(acc("5300"), "2026", 0));  // nothing to clear
}

TEST_F(Ratios, BudgetYearIsTheCalendarYear) {
    set_setting("fy_start", "2025-07-01");
    // The amounts are powers of ten, so a wrong total tells which date slipped in: 111 would mean
    // the last day of 2025 was counted. Only 10 + 100 belong to 2026, even with a financial year
    // starting in July, and the voided 5,000 is left out.
    move("2025-12-31", "5200", "1010", 1);
    move("2026-01-01", "5200", "1010", 10);
    move("2026-12-31", "5200", "1010", 100);
    move("2027-01-01", "5200", "1010", 1000);
    Id voided = move("2026-06-01", "5200", "1010", 5000);
    void_journal(voided);
    auto rows = budget_vs_actual("2026");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].actual, 110);
    // No budget was set; the account is listed for its movement alone, and its budget counts as
    // zero.
    EXPECT_EQ(rows[0].variance, -110);
    EXPECT_TRUE(budget_vs_actual("2030").empty());
}

TEST_F(Ratios, InactiveAccountsAndOtherTypesAreNotListed) {
    move("2026-03-01", "5900", "1010", 10);
    set_budget(acc("5900"), "2026", 500);
    // an asset's budget, as an older book may hold it: not an income or expense account
    ex("INSERT INTO budgets(account_id, year, amount) VALUES (?, '2026', 500)", {acc("1010")});
    EXPECT_THROW(set_budget(acc("1010"), "2026", 500), Error);
    deactivate("5900");
    EXPECT_TRUE(budget_vs_actual("2026").empty());
    // Both budget rows are still stored, so it is the report that leaves them out.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM budgets")->i("n"), 2);
}

// ---- agreement with the per-account computation

TEST_F(Ratios, FiguresAgreeWithPerAccountBalances) {
    small_business();
    move("2025-11-01", "1000", "4200", 333.33);
    move("2026-03-03", "1100", "4010", 120.07);
    move("2026-04-04", "5010", "1020", 77.7);
    Id v = move("2026-04-05", "5010", "1000", 99999);
    void_journal(v);
    set_budget(acc("4200"), "2026", 10);
    for (const auto& [from, to] : {std::pair{"2026-01-01", "2026-06-30"}, std::pair{"", "2026-03-31"},
                                   std::pair{"2025-01-01", "2025-12-31"}}) {
        SCOPED_TRACE(std::string(from) + " .. " + to);
        auto rs = financial_ratios(from, to);
        double cash = 0;
        for (const auto& a : accounts(true))
            if (a.is_cash) cash += account_balance(a.id, to).to_double();
        EXPECT_EQ(rs[5].value, money(Value(cash)));
    }
    for (const auto& r : budget_vs_actual("2026")) {
        auto [d, c] = account_activity(r.account_id, "2026-01-01", "2026-12-31");
        EXPECT_EQ(r.actual, (r.type == "Income" ? c - d : d - c).cents()) << r.code;
    }
    EXPECT_EQ(budget_vs_actual("2026").size(), 6u);
}
