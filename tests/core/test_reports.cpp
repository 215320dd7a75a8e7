#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <map>

#include "book_fixture.h"
#include "plain_reports.h"
#include "reports/report_json.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;
namespace plain = testing_support::plain;

namespace {


// Comparing the dumped text covers field names, their order and the printed form of numbers in one
// check, and a mismatch shows both reports whole.
template <class T>
std::string as_json(const T& v) {
    return ojson(v).dump();
}

}  // namespace

class Reports : public BookTest {
protected:
    Id post(const std::string& date, const JournalLines& lines, const std::string& memo = "m",
            const std::string& ref = "", const std::string& source = "Manual") {
        return post_journal(date, memo, lines, ref, source);
    }
    // A two-line entry: debit one account, credit another.
    Id move(const std::string& date, const std::string& dr, const std::string& cr, double amount,
            const std::string& memo = "m") {
        return post(date, {{acc(dr), M(amount), 0, ""}, {acc(cr), 0, M(amount), ""}}, memo);
    }
    void deactivate(const std::string& code) {
        auto a = *account_by_code(code);
        update_account(a.id, a.name, code, a.subtype, a.is_cash, false);
    }
};

// ---- empty book and the basic figures

TEST_F(Reports, EmptyBookGivesZeroFigures) {
    auto tb = trial_balance();
    EXPECT_TRUE(tb.rows.empty());
    EXPECT_EQ(tb.total_debit, 0.0);
    EXPECT_EQ(tb.total_credit, 0.0);

    auto bs = balance_sheet();
    EXPECT_TRUE(bs.assets.empty());
    EXPECT_TRUE(bs.liabilities.empty());
    ASSERT_EQ(bs.equity.size(), 1u);
    EXPECT_EQ(bs.equity[0], (StatementLine{"—", "Current earnings", 0, "Equity"}));
    EXPECT_TRUE(bs.balances);

    EXPECT_EQ(cash_flow("2026-01-01", "2026-12-31"), CashFlow{});
    EXPECT_EQ(income_statement("", ""), IncomeStatement{});
    EXPECT_EQ(dashboard(), Dashboard{});
    EXPECT_EQ(net_income(), 0.0);
}

// The bank holds 8000000 - 1200000 = 6800000. The rent appears in equity as negative current
// earnings, which brings equity down to the same 6800000 and keeps the sheet in balance.
TEST_F(Reports, CapitalThenExpenseFromTheBank) {
    move("2026-01-05", "1010", "3000", 8000000);
    move("2026-02-05", "5200", "1010", 1200000);
    auto bs = balance_sheet("2026-06-30");
    EXPECT_EQ(bs.assets, (std::vector<StatementLine>{
                             {"1010", "Bank Account", 6800000, "Current Asset"}}));
    EXPECT_EQ(bs.equity, (std::vector<StatementLine>{
                             {"3000", "Owner's Capital", 8000000, "Equity"},
                             {"—", "Current earnings", -1200000, "Equity"}}));
    EXPECT_EQ(bs.total_assets, 6800000);
    EXPECT_EQ(bs.total_liabilities, 0);
    EXPECT_EQ(bs.total_equity, 6800000);
    EXPECT_TRUE(bs.balances);
}

TEST_F(Reports, CurrentEarningsRunFromTheBeginningOfTheBook) {
    // Set to show that the balance sheet ignores it: earnings are 500 + 300 = 800, where a start
    // at the financial year would give 300 and leave the sheet out of balance.
    set_setting("fy_start", "2026-01-01");
    move("2024-03-01", "1000", "4000", 500);
    move("2026-03-01", "1000", "4000", 300);
    move("2026-07-01", "1000", "4000", 999);  // after the as-of date
    auto bs = balance_sheet("2026-06-30");
    EXPECT_EQ(bs.equity.back().amount, 800);
    EXPECT_EQ(bs.total_assets, 800);
    EXPECT_EQ(net_income("", "2026-06-30"), 800);
    // Without an end date the July entry counts as well: 300 + 999 = 1299.
    EXPECT_EQ(net_income("2026-01-01"), 1299);
    // an empty as-of date is today (2026-06-15)
    EXPECT_EQ(balance_sheet().total_assets, 800);
}

// Account 3100 is listed from its own postings and nothing is moved into it, so the computed line
// beside it stays at 0 and total equity is 250.
TEST_F(Reports, RetainedEarningsPostedByHandIsItsOwnLine) {
    move("2026-01-05", "1010", "3100", 250);
    auto bs = balance_sheet("2026-06-30");
    ASSERT_EQ(bs.equity.size(), 2u);
    EXPECT_EQ(bs.equity[0].code, "3100");
    EXPECT_EQ(bs.equity[1].name, "Current earnings");
    EXPECT_EQ(bs.total_equity, 250);
}

TEST_F(Reports, BalanceCheckToleratesHalfACurrencyUnit) {
    struct Case {
        double asset;
        bool balances;
    } cases[] = {{100.4, true}, {99.6, true}, {100.6, false}, {99.4, false}};
    for (const auto& c : cases) {
        Id j = post_journal("2026-01-05", "odd", {{acc("1010"), M(c.asset), 0, ""}, {acc("3000"), 0, 100, ""}},
                            "", "Manual", std::nullopt, "", true);
        EXPECT_EQ(balance_sheet("2026-06-30").balances, c.balances) << c.asset;
        void_journal(j);
    }
}

TEST_F(Reports, NoiseThresholds) {
    // Sales Revenue nets 0.004: left out of the trial balance and the income statement
    post("2026-01-05", {{acc("1000"), M(100.004), 0, ""}, {acc("4200"), 0, 100, ""},
                        {acc("4000"), 0, M(0.004), ""}});
    auto tb = trial_balance();
    ASSERT_EQ(tb.rows.size(), 2u);
    EXPECT_EQ(tb.rows[0].debit, 100.004);
    EXPECT_EQ(tb.rows[1].code, "4200");
    auto st = income_statement("", "");
    ASSERT_EQ(st.income.size(), 1u);
    EXPECT_EQ(st.income[0].code, "4200");
    // 0.006 is listed
    post("2026-01-06", {{acc("1000"), M(100.006), 0, ""}, {acc("4200"), 0, 100, ""},
                        {acc("4010"), 0, M(0.006), ""}});
    EXPECT_EQ(income_statement("", "").income.size(), 2u);
    EXPECT_EQ(trial_balance().rows.size(), 3u);
}

TEST_F(Reports, TrialBalanceSidesAndTotals) {
    move("2026-01-05", "1010", "3000", 1000);
    move("2026-01-06", "3200", "1010", 200.5);
    move("2026-08-01", "5200", "1000", 70);  // future-dated: counts without an as-of date
    auto tb = trial_balance();
    std::vector<TrialBalanceRow> want = {
        {"1000", "Cash on Hand", "Asset", 0, 70},
        {"1010", "Bank Account", "Asset", 799.5_m, 0},
        {"3000", "Owner's Capital", "Equity", 0, 1000},
        {"3200", "Owner's Drawings", "Equity", 200.5_m, 0},
        {"5200", "Rent", "Expense", 70, 0},
    };
    EXPECT_EQ(tb.rows, want);
    EXPECT_EQ(tb.total_debit, 1070);
    EXPECT_EQ(tb.total_credit, 1070);
    EXPECT_EQ(trial_balance("2026-06-30").rows.size(), 3u);
}

TEST_F(Reports, IncomeStatementPeriodBoundsAndSigns) {
    move("2025-12-31", "1000", "4000", 1);       // day before: out
    move("2026-01-01", "1000", "4000", 100);     // start day: in
    move("2026-03-31", "1000", "4000", 10);      // end day: in
    move("2026-04-01", "1000", "4000", 1000);    // day after: out
    move("2026-02-01", "4010", "1000", 40);      // income with net debits: negative line
    move("2026-02-02", "5200", "1010", 30);
    Id voided = move("2026-02-03", "5300", "1010", 500);
    void_journal(voided);
    // Both bounds are inclusive, so sales are 100 + 10 = 110. The debit to Produce Sales lowers
    // income to 70 instead of turning into an expense, and 70 - 30 leaves a profit of 40.
    auto st = income_statement("2026-01-01", "2026-03-31");
    EXPECT_EQ(st.income, (std::vector<StatementLine>{
                             {"4000", "Sales Revenue", 110, "Operating Income"},
                             {"4010", "Produce Sales", -40, "Operating Income"}}));
    EXPECT_EQ(st.expense, (std::vector<StatementLine>{{"5200", "Rent", 30, "Operating Expense"}}));
    EXPECT_EQ(st.total_income, 70);
    EXPECT_EQ(st.total_expense, 30);
    EXPECT_EQ(st.net_profit, 40);
}

// Deactivating an account must not change past figures; dropping 5900 or 1020 from a statement
// would leave the other half of the entry alone. The bank side was credited, so total assets are
// -80.
TEST_F(Reports, InactiveAccountsStillCountInStatements) {
    move("2026-01-05", "5900", "1020", 80);
    deactivate("5900");
    deactivate("1020");
    EXPECT_EQ(income_statement("", "").total_expense, 80);
    EXPECT_EQ(balance_sheet("2026-06-30").total_assets, -80);
    EXPECT_EQ(trial_balance().rows.size(), 2u);
}

TEST_F(Reports, AccountActivityAndBalance) {
    move("2026-01-05", "1010", "3000", 1000);
    move("2026-01-10", "3200", "1010", 300);
    Id v = move("2026-01-11", "3200", "1010", 5000);
    void_journal(v);
    EXPECT_EQ(account_activity(acc("1010")), (std::pair<Money, Money>{1000, 300}));
    EXPECT_EQ(account_activity(acc("1010"), "2026-01-06"), (std::pair<Money, Money>{0, 300}));
    EXPECT_EQ(account_activity(acc("1010"), "", "2026-01-05"), (std::pair<Money, Money>{1000, 0}));
    EXPECT_EQ(account_activity(acc("5200")), (std::pair<Money, Money>{0, 0}));
    EXPECT_EQ(account_balance(acc("1010")), 700);
    EXPECT_EQ(account_balance(acc("3000")), 1000);   // credit-normal
    EXPECT_EQ(account_balance(acc("3200")), -300);   // drawings show negative
    EXPECT_EQ(account_balance(acc("1010"), "2026-01-09"), 1000);
}

// A missing account must raise an error, since a balance of 0 would look like an account without
// entries.
TEST_F(Reports, MissingAccountIsRefusedWithAMessage) {
    EXPECT_THROW(account_balance(99999), Error);
    EXPECT_THROW(general_ledger(99999), Error);
}

// Further columns are ignored, and both a NULL and a query without rows read as 0, so callers can
// sum over nothing. The last check counts the Income accounts the fixture's chart starts with;
// adding one there changes the 5.
TEST_F(Reports, AmtReadsTheFirstColumn) {
    EXPECT_EQ(_amt("SELECT 2.5, 7"), 2.5);
    EXPECT_EQ(_amt("SELECT NULL"), 0.0);
    EXPECT_EQ(_amt("SELECT 1 FROM accounts WHERE code = ?", {"nope"}), 0.0);
    EXPECT_EQ(_amt("SELECT COUNT(*) FROM accounts WHERE type = ?", {"Income"}), 5.0);
}

// Month, year and leap-day borders are crossed properly. An empty or absent date gives no date,
// while text that is not a real date in full yyyy-mm-dd form comes back unchanged: 2026-02-30 has
// the right shape but no such day, and 2026-6-15 lacks a digit.
TEST_F(Reports, PrevDay) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    } cases[] = {
        {"2026-03-01", "2026-02-28"}, {"2024-03-01", "2024-02-29"},
        {"2026-01-01", "2025-12-31"}, {"2026-06-15", "2026-06-14"},
        {"", std::nullopt},           {std::nullopt, std::nullopt},
        {"2026-02-30", "2026-02-30"}, {"15/06/2026", "15/06/2026"},
        {"2026-6-15", "2026-6-15"},   {"20x6-06-15", "20x6-06-15"},
    };
    for (const auto& c : cases) EXPECT_EQ(_prev_day(c.in), c.out) << c.in.value_or("<none>");
}

// ---- cash flow

TEST_F(Reports, CashFlowGroupsByTheOtherSide) {
    move("2025-12-20", "1010", "3000", 5000);             // before: opening only
    move("2026-01-10", "1000", "1010", 700);              // between cash accounts: nothing
    move("2026-01-11", "1100", "4000", 900);              // no cash line: not visited
    move("2026-01-12", "1010", "1100", 900);              // payment received on an invoice
    post("2026-01-13", {{acc("5200"), 1000, 0, ""},
                        {acc("2100"), 0, 150, ""},
                        {acc("1000"), 0, 850, ""}});    // contra lines on both sides
    move("2026-01-14", "1020", "4000", 100);
    Id v = move("2026-01-15", "5300", "1000", 12345);
    void_journal(v);
    auto cf = cash_flow("2026-01-01", "2026-01-31");
    EXPECT_EQ(cf.inflows, (std::vector<CashFlowLine>{{"Accounts Receivable", 900},
                                                      {"Sales Revenue", 100}}));
    EXPECT_EQ(cf.outflows, (std::vector<CashFlowLine>{{"Rent", 1000}, {"VAT Payable", 150}}));
    EXPECT_EQ(cf.opening, 5000);
    EXPECT_EQ(cf.net, -150);
    EXPECT_EQ(cf.closing, 4850);
}

TEST_F(Reports, CashFlowSortsByUnroundedAmountThenFirstMet) {
    move("2026-01-10", "1000", "4200", 50);
    move("2026-01-11", "1000", "4000", 50);
    move("2026-01-12", "1000", "4010", 80);
    auto cf = cash_flow("2026-01-01", "2026-01-31");
    EXPECT_EQ(cf.inflows, (std::vector<CashFlowLine>{
                              {"Produce Sales", 80}, {"Other Income", 50}, {"Sales Revenue", 50}}));
    // Sales Revenue now 50.004: ahead of Other Income although both show 50
    post("2026-01-13", {{acc("1000"), M(10.004), 0, ""}, {acc("4100"), 0, 10, ""},
                        {acc("4000"), 0, M(0.004), ""}});
    cf = cash_flow("2026-01-01", "2026-01-31");
    EXPECT_EQ(cf.inflows, (std::vector<CashFlowLine>{{"Produce Sales", 80},
                                                      {"Sales Revenue", 50},
                                                      {"Other Income", 50},
                                                      {"Grants & Subsidies", 10}}));
    EXPECT_EQ(cf.net, 190);
}

TEST_F(Reports, CashFlowOpeningAndOpenBounds) {
    move("2026-01-01", "1000", "3000", 100);  // on the start date: movement, not opening
    move("2025-12-31", "1000", "3000", 10);   // the day before: opening
    move("2027-01-05", "1000", "4000", 7);    // future
    // Opening covers cash up to the day before the start, so an entry on the start date is counted
    // once, as movement: 10 + 100 = 110. With an empty start the same 110 is all movement.
    auto cf = cash_flow("2026-01-01", "2026-12-31");
    EXPECT_EQ(cf.opening, 10);
    EXPECT_EQ(cf.net, 100);
    EXPECT_EQ(cf.closing, 110);
    // an empty start has no opening and admits every earlier date
    cf = cash_flow("", "2026-12-31");
    EXPECT_EQ(cf.opening, 0);
    EXPECT_EQ(cf.net, 110);
    // an empty end is no bound, like every other statement
    cf = cash_flow("2026-01-01", "");
    EXPECT_EQ(cf.net, 107);
    EXPECT_EQ(cf.closing, 117);
}

TEST_F(Reports, CashFlowCountsInactiveCashAccountsAndNeedsOne) {
    move("2026-01-10", "1020", "4000", 60);
    deactivate("1020");
    EXPECT_EQ(cash_flow("2026-01-01", "2026-12-31").net, 60);
    EXPECT_EQ(dashboard().cash, 0);  // the dashboard counts only active cash accounts
    for (const char* code : {"1000", "1010", "1020"}) {
        auto a = *account_by_code(code);
        update_account(a.id, a.name, code, a.subtype, false, true);
    }
    EXPECT_EQ(cash_flow("2026-01-01", "2026-12-31"), CashFlow{});
}

// ---- general ledger

TEST_F(Reports, GeneralLedgerRunsInTheNormalDirection) {
    move("2026-02-01", "5200", "2000", 300, "February rent");
    move("2026-01-15", "5300", "2000", 100, "Fuel");
    move("2026-02-01", "2000", "1010", 250, "Paid supplier");
    Id v = move("2026-02-02", "5300", "2000", 999);
    void_journal(v);
    post("2026-03-01", {{acc("5300"), 5, 0, "line text"}, {acc("2000"), 0, 5, "line text"}}, "Memo",
         "R-1", "Bill");
    auto gl = general_ledger(acc("2000"));
    EXPECT_EQ(gl.account.code, "2000");
    EXPECT_EQ(gl.opening, 0);
    std::vector<LedgerRow> want = {
        {"2026-01-15", "Fuel", "", "Manual", 0, 100, 100},
        {"2026-02-01", "February rent", "", "Manual", 0, 300, 400},
        {"2026-02-01", "Paid supplier", "", "Manual", 250, 0, 150},
        {"2026-03-01", "Memo", "R-1", "Bill", 0, 5, 155},
    };
    EXPECT_EQ(gl.rows, want);
    EXPECT_EQ(gl.closing, 155);

    gl = general_ledger(acc("2000"), "2026-02-01", "2026-02-28");
    EXPECT_EQ(gl.opening, 100);
    ASSERT_EQ(gl.rows.size(), 2u);
    EXPECT_EQ(gl.rows[0].balance, 400);
    EXPECT_EQ(gl.closing, 150);

    gl = general_ledger(acc("5300"), "2026-04-01");
    EXPECT_TRUE(gl.rows.empty());
    EXPECT_EQ(gl.opening, 105);
    EXPECT_EQ(gl.closing, 105);
}

// ---- financial year and dashboard

TEST_F(Reports, FinancialYearStart) {
    EXPECT_EQ(fy_start(), "2026-01-01");  // written at initialisation
    set_setting("fy_start", "2025-07-01");
    EXPECT_EQ(fy_start(), "2025-07-01");
    set_setting("fy_start", "");
    EXPECT_EQ(fy_start(), "");
    ex("DELETE FROM settings WHERE key = 'fy_start'");
    set_now("2027-03-04");
    EXPECT_EQ(fy_start(), "2027-01-01");
}

TEST_F(Reports, DashboardIsYearToDate) {
    // With no stored start the year begins on 2026-01-01 by the clock, which leaves the November
    // sale out of income.
    ex("DELETE FROM settings WHERE key = 'fy_start'");
    move("2025-11-01", "1010", "4000", 1000);  // last year: cash only
    move("2026-02-01", "1000", "4000", 500);
    move("2026-03-01", "5200", "1000", 200);
    move("2026-03-02", "1100", "4010", 300);   // on credit
    move("2026-03-03", "5300", "2000", 40);
    move("2026-07-01", "1000", "4000", 9999);  // after today
    auto d = dashboard();
    // Cash has no start date: 1000 + 500 - 200 = 1300. Income is 500 + 300 = 800 and expense 200 +
    // 40 = 240, credit sales and unpaid bills included, which leaves a profit of 560. The July
    // entry is after today and counts nowhere.
    EXPECT_EQ(d, (Dashboard{1300, 800, 240, 560, 300, 40}));
    EXPECT_EQ(as_json(d),
              R"({"cash":1300.0,"income":800.0,"expense":240.0,"profit":560.0,"receivable":300.0,"payable":40.0})");
    set_setting("fy_start", "");  // stored empty: from the beginning of the book
    EXPECT_EQ(dashboard().income, 1800);
}

TEST_F(Reports, DashboardShowsNothingOwedWhenTheCodesAreGone) {
    move("2026-03-02", "1100", "4010", 300);
    move("2026-03-03", "5300", "2000", 40);
    for (auto [from, to] : {std::pair{"1100", "1199"}, std::pair{"2000", "2099"}}) {
        auto a = *account_by_code(from);
        update_account(a.id, a.name, to, a.subtype, false, true);
    }
    auto d = dashboard();
    EXPECT_EQ(d.receivable, 0);
    EXPECT_EQ(d.payable, 0);
    EXPECT_EQ(d.profit, 260);
}

// The dashboard reads its balances on connections of their own when it can; those see only
// what is committed, so inside an open scope it must read on the book's own connection.
TEST_F(Reports, DashboardSeesUncommittedEntriesOfAnOpenScope) {
    move("2026-02-01", "1000", "4000", 500);
    tx([&] {
        move("2026-02-02", "1010", "4000", 70);
        move("2026-02-03", "1100", "4010", 30);
        // None of the 70 and 30 is committed yet: cash is 500 + 70 = 570 and income 500 + 70 + 30
        // = 600. A read over another connection would still show 500 for both.
        EXPECT_EQ(dashboard(), (Dashboard{570, 600, 0, 600, 30, 0}));
    });
    // The dashboard sees the extra 1 inside the scope, giving 571. The exception then rolls the
    // entry back and passes through tx, so the figures afterwards equal those before.
    EXPECT_THROW(tx([&] {
                     move("2026-02-04", "1000", "4000", 1);
                     EXPECT_EQ(dashboard().cash, 571);
                     throw Error("undo");
                 }),
                 Error);
    EXPECT_EQ(dashboard(), (Dashboard{570, 600, 0, 600, 30, 0}));
}

TEST_F(Reports, DashboardFollowsNewEntriesAndTheBookInUse) {
    move("2026-02-01", "1000", "4000", 500);
    EXPECT_EQ(dashboard().cash, 500);
    move("2026-02-02", "1000", "4000", 25);  // committed after the readers were opened
    EXPECT_EQ(dashboard().cash, 525);
    set_demo(true);  // another book: the readers must not stay on the first
    EXPECT_EQ(dashboard(), Dashboard{});
    // Going back must find the first book as it was left, not the empty figures just read from the
    // other one.
    set_demo(false);
    EXPECT_EQ(dashboard().cash, 525);
}

// ---- the statements agree with the per-account computation

class ReportsAgree : public Reports {
protected:
    static std::string day_after(const std::string& iso, int days) {
        std::chrono::year_month_day d{std::chrono::year(std::stoi(iso.substr(0, 4))),
                                      std::chrono::month(std::stoi(iso.substr(5, 2))),
                                      std::chrono::day(std::stoi(iso.substr(8, 2)))};
        std::chrono::year_month_day r{std::chrono::sys_days(d) + std::chrono::days(days)};
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(r.year()),
                      static_cast<unsigned>(r.month()), static_cast<unsigned>(r.day()));
        return buf;
    }
    // A small mixed book: many accounts and dates, three- and four-line entries, cents,
    // voided entries, an inactive cash account, an added account and odd date texts as an
    // older book may hold them.
    void SetUp() override {
        Reports::SetUp();
        add_account("10000", "Petty Cash Box", "Asset", "Current Asset", true);
        std::vector<Account> all = accounts(false);
        std::uint32_t seed = 12345;
        auto rnd = [&](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        const char* odd_dates[] = {"2026-1-5", "", "31/12/2025"};
        tx([&] {
            for (int i = 0; i < 160; ++i) {
                // mostly in date order (one entry a week from 2024), some back-dated at random
                std::string date = day_after("2024-01-01", 7 * i);
                if (rnd(4) == 0)
                    date = "202" + std::to_string(4 + rnd(3)) + "-" + std::string(rnd(2) ? "0" : "1") +
                           std::to_string(1 + rnd(2)) + "-1" + std::to_string(rnd(10));
                if (i % 37 == 36) date = odd_dates[rnd(3)];
                int n = 2 + static_cast<int>(rnd(3));
                JournalLines lines;
                double total = 0;
                for (int k = 0; k < n - 1; ++k) {
                    double amt = static_cast<double>(rnd(2000000)) / 100.0;
                    total += amt;
                    lines.push_back({all[rnd(all.size())].id, M(amt), 0, ""});
                }
                lines.push_back({all[rnd(all.size())].id, 0, M(total), ""});
                if (rnd(2)) std::swap(lines.front(), lines.back());
                Id j = testing_support::stored_entry(date, lines);
                if (rnd(9) == 0) ex("UPDATE journal SET voided = 1 WHERE id = ?", {j});
            }
        });
        deactivate("1020");
    }
};

TEST_F(ReportsAgree, EveryStatementFigureByFigure) {
    // Covers open ends, a single day, bounds without leading zeros, and a start of 9999-01-01 that
    // sorts after even the 31/12/2025 entry and so leaves the period empty.
    const std::pair<std::string, std::string> periods[] = {
        {"", ""},
        {"2025-01-01", "2025-12-31"},
        {"2026-01-01", "2026-06-30"},
        {"2024-12-15", ""},
        {"", "2025-06-30"},
        {"2026-02-11", "2026-02-11"},
        {"2026-02-10", "2026-02-19"},
        {"2025-11-10", "2025-12-31"},
        {"2026-1-5", "2026-11-1"},
        {"9999-01-01", ""},
    };
    auto whole = cash_flow("", "");
    // Makes sure the book really has cash movements; two empty reports would agree without proving
    // anything.
    ASSERT_FALSE(whole.inflows.empty() || whole.outflows.empty());
    for (const auto& [from, to] : periods) {
        SCOPED_TRACE(from + " .. " + to);
        EXPECT_EQ(as_json(trial_balance(to)), as_json(plain::trial_balance(to)));
        EXPECT_EQ(as_json(income_statement(from, to)), as_json(plain::income_statement(from, to)));
        EXPECT_EQ(as_json(balance_sheet(to)), as_json(plain::balance_sheet(to)));
        EXPECT_EQ(as_json(cash_flow(from, to)), as_json(plain::cash_flow(from, to)));
    }
    // The starts include an empty one, which means the whole book, and 2030, which lies after
    // today and leaves the year without entries.
    for (const char* fy : {"2026-01-01", "2025-07-01", "", "2030-01-01"}) {
        SCOPED_TRACE(fy);
        set_setting("fy_start", fy);
        EXPECT_EQ(as_json(dashboard()), as_json(plain::dashboard()));
    }
}

// Lines normally lie in the order their entries were posted; a book where they do not (lines
// moved to later ids) must give the same figures.
TEST_F(ReportsAgree, LinesStoredOutOfEntryOrderGiveTheSameFigures) {
    // Sends the lines of every fifth entry behind all others while the entries keep their ids. The
    // book has at most 160 * 4 = 640 lines, so the new ids cannot meet existing ones.
    ex("UPDATE journal_lines SET id = id + 100000 WHERE journal_id % 5 = 0");
    const std::pair<std::string, std::string> periods[] = {
        {"", ""}, {"2025-01-01", "2025-12-31"}, {"2026-02-10", "2026-02-19"}, {"", "2025-06-30"}};
    for (const auto& [from, to] : periods) {
        SCOPED_TRACE(from + " .. " + to);
        EXPECT_EQ(as_json(trial_balance(to)), as_json(plain::trial_balance(to)));
        EXPECT_EQ(as_json(income_statement(from, to)), as_json(plain::income_statement(from, to)));
        EXPECT_EQ(as_json(balance_sheet(to)), as_json(plain::balance_sheet(to)));
        EXPECT_EQ(as_json(cash_flow(from, to)), as_json(plain::cash_flow(from, to)));
    }
    EXPECT_EQ(as_json(dashboard()), as_json(plain::dashboard()));
}

TEST_F(ReportsAgree, GeneralLedgerMatchesTheLinesOneByOne) {
    const std::pair<std::string, std::string> periods[] = {
        {"", ""}, {"2025-03-01", "2026-02-28"}, {"2025-01-01", "2025-12-31"},
        {"2026-02-10", "2026-02-19"}, {"", "2025-06-30"}, {"2026-01-01", ""}};
    auto compare_all = [&] {
        for (const auto& a : accounts(false))
            for (const auto& [from, to] : periods) {
                SCOPED_TRACE(a.code + " " + from + " .. " + to);
                EXPECT_EQ(as_json(general_ledger(a.id, from, to)),
                          as_json(plain::general_ledger(a.id, from, to)));
            }
    };
    // an account on the book's first and last lines only: its few entries lie far apart
    Id rare = add_account("5990", "Rarely Used", "Expense", "", false);
    ex("UPDATE journal_lines SET account_id = ? WHERE id IN ((SELECT MIN(id) FROM journal_lines), "
       "(SELECT MAX(id) FROM journal_lines))",
       {rare});
    compare_all();
    // lines moved to later ids, out of their entries' order
    ex("UPDATE journal_lines SET id = id + 100000 WHERE journal_id % 5 = 0");
    compare_all();
}

TEST_F(ReportsAgree, GeneralLedgerMatchesTheAccountBalances) {
    for (const auto& a : accounts(false)) {
        Id id = a.id;
        auto gl = general_ledger(id, "2025-03-01", "2026-02-28");
        EXPECT_EQ(gl.opening, account_balance(id, "2025-02-28").cents());
        EXPECT_EQ(gl.closing, account_balance(id, "2026-02-28").cents()) << a.code;
        EXPECT_EQ(general_ledger(id).closing, account_balance(id).cents());
        for (std::size_t i = 1; i < gl.rows.size(); ++i)
            EXPECT_LE(gl.rows[i - 1].date, gl.rows[i].date);
    }
}

// ---- JSON forms

TEST_F(Reports, JsonUsesTheFieldNamesInOrder) {
    move("2026-01-05", "1010", "3000", 1000.5);
    // The keys are collected as the object yields them, so this test fails if a field is renamed,
    // added or moved, which readers of the JSON would notice too.
    auto j = ojson(balance_sheet("2026-06-30"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"assets", "liabilities", "equity", "total_assets",
                                              "total_liabilities", "total_equity", "balances"}));
    EXPECT_EQ(j["assets"][0].dump(),
              R"({"code":"1010","name":"Bank Account","amount":1000.5,"subtype":"Current Asset"})");
    // Whole amounts are printed with a decimal, 0.0 and not 0, because the fields are doubles.
    EXPECT_EQ(as_json(trial_balance()),
              R"({"rows":[{"code":"1010","name":"Bank Account","type":"Asset","debit":1000.5,"credit":0.0},)"
              R"({"code":"3000","name":"Owner's Capital","type":"Equity","debit":0.0,"credit":1000.5}],)"
              R"("total_debit":1000.5,"total_credit":1000.5})");
    EXPECT_EQ(as_json(cash_flow("2026-01-01", "2026-01-31")),
              R"({"inflows":[{"name":"Owner's Capital","amount":1000.5}],"outflows":[],)"
              R"("net":1000.5,"opening":0.0,"closing":1000.5})");
    EXPECT_EQ(as_json(income_statement("", "")),
              R"({"income":[],"expense":[],"total_income":0.0,"total_expense":0.0,"net_profit":0.0})");

    auto gl = ojson(general_ledger(acc("1010")));
    EXPECT_EQ(gl["account"]["code"], "1010");
    // The account is passed on as its database row, so the cash flag is the number 1 rather than
    // true, and notes left NULL become a JSON null, unlike the empty ref text in the ledger row
    // below.
    EXPECT_EQ(gl["account"]["is_cash"], 1);
    EXPECT_TRUE(gl["account"]["notes"].is_null());
    EXPECT_EQ(gl["rows"][0].dump(),
              R"({"date":"2026-01-05","memo":"m","ref":"","source":"Manual","debit":1000.5,"credit":0.0,"balance":1000.5})");
    EXPECT_EQ(gl["closing"], 1000.5);
}
