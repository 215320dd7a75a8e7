// Eight programs writing to one book on a PostgreSQL server at once, as the workstations of an
// office do: nothing lost, no number drawn twice, the figures those of the lines, and every
// report read meanwhile the plain sums of the state it read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "book_fixture.h"
#include "child_process.h"
#include "pg_cluster.h"
#include "plain_reports.h"
#include "store/store.h"

using namespace core;
using testing_support::ChildProcess;

namespace {

// A fresh book on the tests' server, whichever store the other tests use.
class ServerWriters : public testing_support::BookTest {
protected:
    bool init_book() const override { return false; }
    void SetUp() override {
        BookTest::SetUp();
        uri_ = testing_support::PgCluster::get().fresh_database();
        setenv("QUORVEL_FIN_DB", uri_.c_str(), 1);
        init_db();
    }
    std::string uri_;
};

}  // namespace

TEST_F(ServerWriters, EightWritersLoseNothingAndDrawEachNumberOnce) {
    const double seconds = testing_support::long_run() ? 60 : 3;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int i = 0; i < 8; ++i)
        writers.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            BOOK_CHILD, "writers", uri_, std::to_string(seconds), std::to_string(i + 1)}));
    // while they write, each report read in one committed state is the plain sums of that state
    namespace plain = testing_support::plain;
    int checked = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        ReadScope snapshot;
        ASSERT_EQ(trial_balance(), plain::trial_balance("")) << "check " << checked;
        ASSERT_EQ(balance_sheet(), plain::balance_sheet("")) << "check " << checked;
        ASSERT_EQ(income_statement("2026-01-01", "2026-12-31"),
                  plain::income_statement("2026-01-01", "2026-12-31"))
            << "check " << checked;
        ASSERT_EQ(cash_flow("2026-01-01", "2026-12-31"), plain::cash_flow("2026-01-01", "2026-12-31"))
            << "check " << checked;
        ASSERT_EQ(dashboard(), plain::dashboard()) << "check " << checked;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    auto [posted, busy] = testing_support::tally_writers(writers);
    EXPECT_GT(posted, 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), posted);
    EXPECT_FALSE(q1("SELECT number FROM documents GROUP BY number HAVING COUNT(*) > 1"));
    EXPECT_EQ(trial_balance(), testing_support::plain::trial_balance(""));
    EXPECT_EQ(balance_sheet(), testing_support::plain::balance_sheet(""));
    std::cout << "[ counts   ] 8 writers on a server book: " << posted << " postings, " << busy
              << " given up after every retry, nothing lost; " << checked
              << " rounds of reports during the run, each the plain sums of its state\n";
}
