#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::M;

class Assets : public BookTest {
protected:
    Row asset(Id id) { return *q1("SELECT * FROM assets WHERE id = ?", {id}); }
    std::int64_t journals() { return q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
    // Runs consecutive months from 2026-01 and returns each run's total.
    std::vector<Money> run_months(int n) {
        std::vector<Money> totals;
        for (int i = 0; i < n; ++i) {
            char period[16];
            std::snprintf(period, sizeof period, "%04d-%02d", 2026 + i / 12, 1 + i % 12);
            totals.push_back(run_depreciation(std::string(period)).total);
        }
        return totals;
    }
};

TEST_F(Assets, AddAssetStoresDefaultsAndListsByName) {
    Id m = add_asset("  Milling machine ", "2026-01-05", 12000000);
    Id t = add_asset("Tractor", "2025-11-30", 50000000, 0, 5000000);
    Id old = add_asset("Bicycle", "", 300000, 2);
    ex("UPDATE assets SET active = 0 WHERE id = ?", {old});
    Row a = asset(m);
    EXPECT_EQ(a.s("name"), "Milling machine");
    EXPECT_EQ(a.d("life_years"), 5);
    EXPECT_EQ(a.m("salvage").to_double(), 0);
    EXPECT_EQ(a.m("accum_dep").to_double(), 0);
    EXPECT_EQ(a.s("last_dep_period"), "");
    EXPECT_EQ(asset(t).d("life_years"), 5);
    EXPECT_EQ(asset(t).s("acquired"), "2025-11-30");
    ASSERT_EQ(assets_list().size(), 2u);
    EXPECT_EQ(assets_list()[0].id, m);
    EXPECT_EQ(assets_list(false)[0].id, old);
    EXPECT_EQ(journals(), 0);
}

TEST_F(Assets, StraightLineSchedulesStopAtSalvage) {
    struct Case {
        double cost, salvage, life;
        int full_runs;
        double monthly, last;  // last: the final, shorter charge (0 when none)
    };
    const Case cases[] = {
        {12000000, 0, 5, 60, 200000, 0},
        {1000000, 100000, 3, 36, 25000, 0},
        {1000, 0, 1, 12, 83.33, 0.04},
        {1000, 0, 0.05, 1, 833.33, 166.67},  // life held at 0.1 years: 1.2 months
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cost);
        Id id = add_asset("Asset", "2026-01-01", M(c.cost), c.life, M(c.salvage));
        int months = c.full_runs + (c.last ? 1 : 0);
        auto totals = run_months(months + 2);
        for (int i = 0; i < c.full_runs; ++i) EXPECT_EQ(totals[i], M(c.monthly)) << "run " << i;
        if (c.last) {
            EXPECT_EQ(totals[c.full_runs], M(c.last));
        }
        EXPECT_EQ(totals[months], 0);
        EXPECT_EQ(totals[months + 1], 0);
        EXPECT_EQ(asset(id).m("accum_dep"), M(c.cost) - M(c.salvage));
        ex("DELETE FROM assets");
    }
}

TEST_F(Assets, RunPostsOneJournalPerAssetWithItsLines) {
    Id m = add_asset("Milling machine", "2020-01-01", 12000000);
    add_asset("Dryer", "2026-06-15", 1000000, 3, 100000);
    DepreciationRun r = run_depreciation(std::string("2026-04"), "admin");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.total, 225000);
    auto j = q1("SELECT * FROM journal WHERE memo = 'Depreciation 2026-04 — Milling machine'");
    ASSERT_TRUE(j);
    EXPECT_EQ(j->s("entry_date"), "2026-04-28");
    EXPECT_EQ(j->s("source"), "Depreciation");
    EXPECT_EQ(j->s("created_by"), "admin");
    auto lines = journal_detail(j->i("id"))->lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].code, "5800");
    EXPECT_EQ(lines[0].debit, 200000);
    EXPECT_EQ(lines[0].description, "Depreciation");
    EXPECT_EQ(lines[1].code, "1590");
    EXPECT_EQ(lines[1].credit, 200000);
    EXPECT_EQ(asset(m).s("last_dep_period"), "2026-04");

    // Once per month; an earlier month is refused too.
    EXPECT_EQ(run_depreciation(std::string("2026-04")), (DepreciationRun{0, 0}));
    EXPECT_EQ(run_depreciation(std::string("2026-03")), (DepreciationRun{0, 0}));
    EXPECT_EQ(journals(), 2);
    EXPECT_EQ(asset(m).m("accum_dep").to_double(), 200000);
}

TEST_F(Assets, DefaultPeriodIsThisMonth) {
    add_asset("Milling machine", "1999-01-01", 12000000);
    EXPECT_EQ(run_depreciation().count, 1);
    // Holds only while the program's clock stands in June 2026, which this test leaves to the
    // fixture.
    EXPECT_EQ(q1("SELECT entry_date FROM journal")->s("entry_date"), "2026-06-28");
}

TEST_F(Assets, SalvageAboveCostIsNeverDepreciated) {
    // Cost less salvage is -4000, so there is nothing to charge; the asset is passed over and its
    // period stays empty.
    Id id = add_asset("Land", "2026-01-01", 1000, 5, 5000);
    EXPECT_EQ(run_depreciation(std::string("2026-01")).count, 0);
    EXPECT_EQ(asset(id).s("last_dep_period"), "");
}

TEST_F(Assets, MissingAccountsFailOnlyWhenAnAssetIsDue) {
    ex("UPDATE accounts SET code = '1591' WHERE code = '1590'");
    EXPECT_EQ(run_depreciation(std::string("2026-01")), (DepreciationRun{0, 0}));
    Id id = add_asset("Milling machine", "2026-01-01", 12000000);
    try {
        run_depreciation(std::string("2026-01"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Account 1590 is missing from the chart.");
    }
    EXPECT_EQ(journals(), 0);
    EXPECT_EQ(asset(id).m("accum_dep").to_double(), 0);
}

TEST_F(Assets, AFailingAssetStopsTheRunButEarlierAssetsKeepTheirPosting) {
    Id a = add_asset("A press", "2026-01-01", 12000000);
    Id b = add_asset("B crumb", "2026-01-01", 0.0055_m, 5);  // monthly charge rounds to 0
    Id c = add_asset("C truck", "2026-01-01", 6000000);
    try {
        run_depreciation(std::string("2026-01"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Entry has no amounts.");
    }
    EXPECT_EQ(asset(a).s("last_dep_period"), "2026-01");
    EXPECT_EQ(asset(b).s("last_dep_period"), "");
    EXPECT_EQ(asset(c).s("last_dep_period"), "");
    EXPECT_EQ(journals(), 1);
}

TEST_F(Assets, FailedRegisterUpdateUndoesThatAssetsJournal) {
    Id id = add_asset("Milling machine", "2026-01-01", 12000000);
    ex("CREATE TRIGGER refuse_update BEFORE UPDATE ON assets "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(run_depreciation(std::string("2026-01")), DbError);
    EXPECT_EQ(journals(), 0);
    ex("DROP TRIGGER refuse_update");
    EXPECT_EQ(run_depreciation(std::string("2026-01")).count, 1);
    EXPECT_EQ(asset(id).m("accum_dep").to_double(), 200000);
}

TEST_F(Assets, GuardIsReadWhenTheAssetIsPosted) {
    add_asset("A press", "2026-01-01", 12000000);
    Id b = add_asset("B truck", "2026-01-01", 6000000);
    // Stands for another program that depreciates B for the month while this run is under way.
    ex("CREATE TRIGGER other_run AFTER INSERT ON journal WHEN NEW.memo LIKE '%A press' "
       "BEGIN UPDATE assets SET last_dep_period = '2026-01', accum_dep = 1000000000 "
       "WHERE name = 'B truck'; END");
    EXPECT_EQ(run_depreciation(std::string("2026-01")), (DepreciationRun{1, 200000}));
    EXPECT_EQ(journals(), 1);
    EXPECT_EQ(asset(b).m("accum_dep"), 100000);
}

TEST_F(Assets, BadFiguresDatesAndNamesAreRefusedAtRegistration) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        const char* name;
        const char* acquired;
        double cost, life, salvage;
        const char* message;
    } cases[] = {
        {"Press", "", 1000, inf, 0, "The useful life is not a number."},
        {"Press", "", -1000, 5, 0, "The cost must be greater than zero: -1000"},
        {"Press", "", 0, 5, 0, "The cost must be greater than zero: 0"},
        {"Press", "", 1000, -2, 0, "The useful life must not be negative: -2"},
        {"Press", "", 1000, 5, -1, "The salvage value must not be negative: -1"},
        {"Press", "", 1e14, 5, 0, "The cost is too large: 100000000000000"},
        {"Press", "2026-02-29", 1000, 5, 0, "The date must be written YYYY-MM-DD: 2026-02-29"},
        {"Press", "21/12/2026", 1000, 5, 0, "The date must be written YYYY-MM-DD: 21/12/2026"},
        {"  ", "", 1000, 5, 0, "Enter a name."},
        {"Press\xFF", "", 1000, 5, 0, "The name is not valid UTF-8 text."},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            add_asset(c.name, c.acquired, M(c.cost), c.life, M(c.salvage));
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
    EXPECT_TRUE(assets_list(false).empty());
}

TEST_F(Assets, MalformedPeriodIsRefused) {
    add_asset("Milling machine", "2026-01-01", 12000000);
    // As text "2026-4" sorts after "2026-12", so an unpadded month would upset any comparison of
    // periods as strings.
    EXPECT_THROW(run_depreciation(std::string("2026-4")), Error);
    EXPECT_EQ(journals(), 0);
}
