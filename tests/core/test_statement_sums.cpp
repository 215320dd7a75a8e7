// The statements read every account's sums in grouped queries; these tests compare them,
// figure by figure and to the last bit, with the plain computation that asks each account
// for its own activity, on a small book full of the cases that change which lines count.
#include <cmath>

#include "book_fixture.h"

using namespace core;
using testing_support::BookTest;

namespace {

// --- the plain computation, one account at a time

double normal(const Row& a, std::pair<double, double> dr_cr) {
    return NORMAL_DEBIT.count(a.s("type")) ? dr_cr.first - dr_cr.second
                                           : dr_cr.second - dr_cr.first;
}

TrialBalance plain_trial_balance(const std::string& as_of) {
    TrialBalance tb;
    double dr = 0, cr = 0;
    for (const auto& a : accounts(false)) {
        auto [d, c] = account_activity(a.i("id"), "", as_of);
        double net = d - c;
        if (std::fabs(net) < 0.005) continue;
        tb.rows.push_back({a.s("code"), a.s("name"), a.s("type"), net > 0 ? net : 0.0,
                           net < 0 ? -net : 0.0});
        dr += tb.rows.back().debit;
        cr += tb.rows.back().credit;
    }
    tb.total_debit = round2(dr);
    tb.total_credit = round2(cr);
    return tb;
}

double plain_lines(const std::string& type, const std::string& from, const std::string& to,
                   std::vector<StatementLine>& out) {
    double total = 0;
    for (const auto& a : accounts(false, {type})) {
        double amount = normal(a, account_activity(a.i("id"), from, to));
        if (std::fabs(amount) <= 0.005) continue;
        out.push_back({a.s("code"), a.s("name"), amount, a.s("subtype")});
        total += amount;
    }
    return total;
}

IncomeStatement plain_income_statement(const std::string& from, const std::string& to) {
    IncomeStatement st;
    double income = plain_lines("Income", from, to, st.income);
    double expense = plain_lines("Expense", from, to, st.expense);
    st.total_income = round2(income);
    st.total_expense = round2(expense);
    st.net_profit = round2(income - expense);
    return st;
}

BalanceSheet plain_balance_sheet(const std::string& as_of) {
    BalanceSheet bs;
    double assets = plain_lines("Asset", "", as_of, bs.assets);
    double liabilities = plain_lines("Liability", "", as_of, bs.liabilities);
    double equity = plain_lines("Equity", "", as_of, bs.equity);
    double earnings = plain_income_statement("0000-01-01", as_of).net_profit;
    bs.equity.push_back({"—", "Current earnings", earnings, "Equity"});
    equity += earnings;
    bs.total_assets = round2(assets);
    bs.total_liabilities = round2(liabilities);
    bs.total_equity = round2(equity);
    bs.balances = std::fabs(assets - (liabilities + equity)) < 0.5;
    return bs;
}

double plain_cash(const std::string& as_of, bool active_only) {
    double total = 0;
    for (const auto& a : accounts(active_only))
        if (a.i("is_cash") == 1) total += account_balance(a.i("id"), as_of);
    return total;
}

Dashboard plain_dashboard() {
    Dashboard d;
    d.cash = plain_cash(today(), true);
    auto st = plain_income_statement(fy_start(), today());
    d.income = st.total_income;
    d.expense = st.total_expense;
    d.profit = st.net_profit;
    d.receivable = account_balance(account_by_code("1100")->i("id"), today());
    d.payable = account_balance(account_by_code("2000")->i("id"), today());
    return d;
}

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
        EXPECT_EQ(trial_balance(as_of), plain_trial_balance(as_of));
        std::string day = *as_of ? as_of : today();
        EXPECT_EQ(balance_sheet(as_of), plain_balance_sheet(day));
    }
}

TEST_F(StatementSums, IncomeStatementMatchesForOpenAndClosedPeriods) {
    const std::pair<const char*, const char*> periods[] = {
        {"", ""}, {"", "2026-03-31"}, {"2026-01-01", ""}, {"2026-01-01", "2026-12-31"},
        {"2026-04-01", "2026-04-01"}, {"0000-01-01", "9999-12-31"}};
    for (auto [from, to] : periods) {
        SCOPED_TRACE(std::string(from) + ".." + to);
        EXPECT_EQ(income_statement(from, to), plain_income_statement(from, to));
    }
}

TEST_F(StatementSums, CashFiguresMatchTheCashAccountsOwnBalances) {
    for (const char* from : {"2025-12-31", "2026-01-01", "2026-04-01", "2027-01-01"}) {
        SCOPED_TRACE(from);
        EXPECT_EQ(cash_flow(from, "2026-12-31").opening,
                  round2(plain_cash(*_prev_day(std::string(from)), false)));
    }
    for (const char* to : {"2025-12-31", "2026-03-31", "2026-06-15"}) {
        SCOPED_TRACE(to);
        auto ratios = financial_ratios("2026-01-01", to);
        ASSERT_EQ(ratios.size(), 7u);
        EXPECT_EQ(ratios[5].value, money(plain_cash(to, true)));
    }
    EXPECT_EQ(dashboard(), plain_dashboard());
}

// A journal dated before every ISO date still counts in the balances, but not in the
// current earnings, which run from 0000-01-01.
TEST_F(StatementSums, EntryDatedBeforeTheFirstIsoDateStaysOutOfCurrentEarnings) {
    post_journal("", "undated", {{acc("1010"), 70.07, 0, ""}, {acc("4000"), 0, 70.07, ""}});
    for (const char* as_of : {"", "2026-06-15"}) {
        SCOPED_TRACE(as_of);
        std::string day = *as_of ? as_of : today();
        EXPECT_EQ(trial_balance(as_of), plain_trial_balance(as_of));
        EXPECT_EQ(balance_sheet(as_of), plain_balance_sheet(day));
    }
}

}  // namespace
