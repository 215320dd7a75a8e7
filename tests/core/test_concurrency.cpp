// Several real programs on one book file: reports read while another process commits, copies
// taken while it writes, and eight processes writing at once. Runs for a few seconds; for a
// minute in the labelled long run (QUORVEL_TEST_LONG).
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <iostream>
#include <sstream>

#include "book_fixture.h"
#include "child_process.h"
#include "churn.h"
#include "error_text.h"
#include "plain_reports.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using testing_support::M;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Uses one book from several processes, or several jobs, at once and checks that readers see whole
// commits and writers lose none. The fixture posts a small ledger; child programs started on the
// same file then churn it or add to it while the test reads reports or collects their counts. For
// the churn run the expected figures are taken before the child starts, because they hold in every
// state it commits. Children report through output lines, "ready" first in the churn run and their
// counts last. The final test stays in this process and hands its jobs to sql::in_parallel.
double seconds(double short_run, double long_run_s) { return long_run() ? long_run_s : short_run; }

// The child gets everything as text arguments in a fixed order: mode, book path, seconds to run,
// seed.
ChildProcess start_child(const std::string& mode, const std::string& book, double secs,
                         int seed = 1) {
    return ChildProcess({BOOK_CHILD, mode, book, std::to_string(secs), std::to_string(seed)});
}

// Every entry balances to the cent and has lines; invoice numbers are unique.
void expect_sound_book() {
    // SQLite checks the structure of the file here; the queries after it check the bookkeeping
    // inside. Each of those looks for one offending row, so an empty result is the good outcome.
    EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
    // exact_units() adds up each side of an entry in a form that can be compared for equality.
    // Plain floating sums of amounts such as 1234.56 could differ by a rounding error.
    EXPECT_FALSE(q1("SELECT journal_id FROM journal_lines GROUP BY journal_id "
                    "HAVING exact_units(debit) <> exact_units(credit) LIMIT 1"));
    // An entry without lines forms no group in the query above and would slip through it, so it is
    // searched for from the journal side.
    EXPECT_FALSE(q1("SELECT id FROM journal j WHERE NOT EXISTS "
                    "(SELECT 1 FROM journal_lines l WHERE l.journal_id = j.id) LIMIT 1"));
    EXPECT_FALSE(q1("SELECT number FROM documents WHERE doctype = 'Invoice' "
                    "GROUP BY number HAVING COUNT(*) > 1 LIMIT 1"));
}

// When no ratio has the name, the result is a default-constructed Ratio, not an error.
Ratio ratio_named(const std::vector<Ratio>& ratios, const std::string& name) {
    for (const auto& r : ratios)
        if (r.name == name) return r;
    return {};
}

}  // namespace

class Processes : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        post_journal("2025-01-05", "capital", {{acc("1010"), 250000, 0, ""}, {acc("3000"), 0, 250000, ""}});
        post_journal("2025-09-01", "sale", {{acc("1010"), M(1234.56), 0, ""}, {acc("4000"), 0, M(1234.56), ""}});
        post_journal("2026-02-10", "rent", {{acc("5300"), M(999.99), 0, ""}, {acc("1010"), 0, M(999.99), ""}});
        create_invoice("2026-02-11", std::nullopt, 5000, acc("4010"), 900);
        create_bill("2026-02-12", std::nullopt, 700, acc("5010"), 126);
        // a voided entry and an entry after the period
        void_journal(post_journal("2026-03-03", "oops", {{acc("1010"), 77, 0, ""}, {acc("4000"), 0, 77, ""}}));
        post_journal("2027-01-02", "later", {{acc("1010"), 10, 0, ""}, {acc("4000"), 0, 10, ""}});
    }
};

// The figures every committed state of the churning book shares (see churn.h), as the plain
// reference computes them before the churn starts.
struct Unchanging {
    Money cash_flow_closing, ledger_closing, cash_today, receivable, total_assets,
        total_liabilities, total_equity, profit_both_years;
    std::string cash_ratio, working_capital;
};

TEST_F(Processes, EveryReportReadsOneCommittedStateWhileAnotherProcessCommits) {
    const Id bank = acc("1010");
    const std::string both_from = "2025-01-01";
    BalanceSheet bs0 = plain::balance_sheet(CHURN_TO);
    auto ratios0 = financial_ratios(both_from, CHURN_TO);
    Unchanging want{plain::cash_flow(CHURN_FROM, CHURN_TO).closing,
                    plain::general_ledger(bank, CHURN_FROM, CHURN_TO).closing,
                    plain::dashboard().cash,
                    plain::dashboard().receivable,
                    bs0.total_assets,
                    bs0.total_liabilities,
                    bs0.total_equity,
                    plain::income_statement(both_from, CHURN_TO).net_profit,
                    ratio_named(ratios0, "Cash on hand").value,
                    ratio_named(ratios0, "Working capital").value};

    ChildProcess child = start_child("churn", book(), seconds(3, 60));
    ASSERT_EQ(child.line(), "ready");
    long compared = 0, copies = 0;
    const std::string copy = dir() + "/copy.db";
    for (int round = 0; waitpid(child.pid(), nullptr, WNOHANG) == 0; ++round) {
        TrialBalance tb = trial_balance();
        EXPECT_EQ(tb.total_debit, tb.total_credit);
        CashFlow cf = cash_flow(CHURN_FROM, CHURN_TO);
        EXPECT_EQ(cf.closing, want.cash_flow_closing) << "opening " << cf.opening << " net " << cf.net;
        EXPECT_EQ(general_ledger(bank, CHURN_FROM, CHURN_TO).closing, want.ledger_closing);
        BalanceSheet bs = balance_sheet(CHURN_TO);
        EXPECT_EQ(bs.total_assets, want.total_assets);
        EXPECT_EQ(bs.total_liabilities, want.total_liabilities);
        EXPECT_EQ(bs.total_equity, want.total_equity);
        EXPECT_TRUE(bs.balances);
        IncomeStatement is = income_statement(both_from, CHURN_TO);
        EXPECT_EQ(is.net_profit, want.profit_both_years)
            << "income " << is.total_income << " expense " << is.total_expense;
        Dashboard d = dashboard();
        EXPECT_EQ(d.cash, want.cash_today);
        EXPECT_EQ(d.receivable, want.receivable);
        auto ratios = financial_ratios(both_from, CHURN_TO);
        EXPECT_EQ(ratio_named(ratios, "Cash on hand").value, want.cash_ratio);
        EXPECT_EQ(ratio_named(ratios, "Working capital").value, want.working_capital);
        auto snap = build_online_snapshot();
        EXPECT_EQ(snap["cash"].get<double>(), want.cash_today);
        EXPECT_EQ(snap["balanced"].get<bool>(), true);
        compared += 13;
        if (::testing::Test::HasFailure()) break;
        if (round % 5 == 0) {  // a copy taken meanwhile holds at least what was committed before
            long before = q1("SELECT COUNT(*) AS n FROM journal")->i("n");
            copy_book(copy);
            ++copies;
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            auto one = [&](const char* sql) {
                sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
                sqlite3_step(st);
                std::string v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                sqlite3_finalize(st);
                return v;
            };
            EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
            EXPECT_GE(std::stol(one("SELECT COUNT(*) FROM journal")), before);
            // the copy is of one state: the bank's balance through the period is unchanged
            EXPECT_EQ(std::stod(one("SELECT ROUND((SUM(l.debit) - SUM(l.credit)) / 10000.0, 2) FROM journal_lines l "
                                    "JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0 "
                                    "AND l.account_id = (SELECT id FROM accounts WHERE code = '1010') "
                                    "AND j.entry_date <= '2026-12-31'")),
                      want.ledger_closing);
            sqlite3_close(db);
            EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    auto tail = child.rest();
    EXPECT_EQ(WEXITSTATUS(child.wait()), 0) << (tail.empty() ? "" : tail.back());
    // once the writer has stopped, every report equals the plain reference on the last state
    EXPECT_EQ(trial_balance(), plain::trial_balance(""));
    EXPECT_EQ(cash_flow(CHURN_FROM, CHURN_TO), plain::cash_flow(CHURN_FROM, CHURN_TO));
    EXPECT_EQ(general_ledger(bank, CHURN_FROM, CHURN_TO), plain::general_ledger(bank, CHURN_FROM, CHURN_TO));
    EXPECT_EQ(balance_sheet(CHURN_TO), plain::balance_sheet(CHURN_TO));
    EXPECT_EQ(dashboard(), plain::dashboard());
    compared += 5;
    expect_sound_book();
    std::cout << "[ counts   ] " << (tail.empty() ? "" : tail.back()) << "; results compared "
              << compared << "; copies taken " << copies << "\n";
    RecordProperty("results_compared", std::to_string(compared));
}

TEST_F(Processes, EightWritersAtOnceLoseNothing) {
    const long entries_before = q1("SELECT COUNT(*) AS n FROM journal")->i("n");
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int i = 0; i < 8; ++i)
        writers.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            BOOK_CHILD, "writers", book(), std::to_string(seconds(2, 60)), std::to_string(i + 1)}));
    auto [posted, busy] = testing_support::tally_writers(writers);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), entries_before + posted);
    expect_sound_book();
    std::cout << "[ counts   ] 8 writers: " << posted << " postings, " << busy
              << " refused as busy after the timeout, nothing lost\n";
}

// The parallel reads keep one contract whichever way they run: on several connections, or one
// after another on the book's own connection inside a write scope.
TEST_F(Processes, ParallelJobsOnlyReadAllRunAndPassOnTheFirstError) {
    for (bool in_scope : {false, true}) {
        SCOPED_TRACE(in_scope ? "inside a write scope" : "on their own connections");
        std::atomic<int> ran{0};
        auto jobs = std::vector<std::function<void()>>{
            [&] {
                ++ran;
                throw Error("first");
            },
            [&] {
                ++ran;
                ex("INSERT INTO settings(key, value) VALUES ('written', 'by a job')");
            },
            [&] {
                ++ran;
                tx([] {});
            },
            [&] { ++ran; }};
        auto run = [&] {
            try {
                store().in_parallel(jobs);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "first");
            }
        };
        if (in_scope)
            tx(run);
        else
            run();
        EXPECT_EQ(ran.load(), 4);
        EXPECT_FALSE(get_setting("written"));
        EXPECT_THROW(store().in_parallel({jobs[1]}), DbError);  // a write is refused
        EXPECT_THROW(store().in_parallel({jobs[2], jobs[3]}), Error);  // so is a scope
        EXPECT_FALSE(get_setting("written"));
        EXPECT_NO_THROW(ex("INSERT INTO settings(key, value) VALUES ('after', 'jobs')"));  // writes again
        ex("DELETE FROM settings WHERE key = 'after'");
    }
}

// ---------------------------------------------------------------- another program's locks

namespace {

// Another program holding a lock on the book: a child that runs `sql` on its own connection,
// says so through a pipe and keeps the lock until killed.
class LockHolder {
public:
    LockHolder(const std::string& book, const std::string& sql) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            sqlite3* db = nullptr;
            bool ok = sqlite3_open(book.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            (void)!::write(fds[1], ok ? "y" : "n", 1);
            ::pause();
            _exit(0);
        }
        char c = 0;
        locked_ = ::read(fds[0], &c, 1) == 1 && c == 'y';
        close(fds[0]);
        close(fds[1]);
    }
    ~LockHolder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

}  // namespace

TEST_F(Processes, AnotherProgramsLockGivesOneBusyWordingWithinTheTimeoutAndReadsGoOn) {
    Id entry = post_journal("2026-04-01", "to reverse", {{acc("5300"), 5, 0, ""}, {acc("1010"), 0, 5, ""}});
    const Id sales = acc("4000"), cash = acc("1000");
    const std::string busy = sql::BUSY_MESSAGE;
    struct Case {
        const char* lock;  // what the other program holds
        const char* what;
        std::function<void()> run;
        std::string expected;  // "" when it goes through
    };
    const Case cases[] = {
        {"BEGIN IMMEDIATE", "recording", [&] { record_income("2026-04-02", 9, sales, cash); }, busy},
        {"BEGIN IMMEDIATE", "a backup, which only reads", [] { auto_backup(); }, ""},
        {"BEGIN IMMEDIATE", "a report", [] { trial_balance(); }, ""},
        {"BEGIN EXCLUSIVE", "recording", [&] { record_income("2026-04-02", 9, sales, cash); }, busy},
        {"BEGIN EXCLUSIVE", "closing a period", [] { set_lock_date("2025-12-31", "admin"); }, busy},
        {"BEGIN EXCLUSIVE", "reversing", [&] { reverse_journal(entry, "2026-04-03"); }, busy},
        {"BEGIN EXCLUSIVE", "a backup", [] { auto_backup(); }, busy},
        // a long read elsewhere: the write waits for it no longer than the timeout in all
        {"BEGIN; SELECT COUNT(*) FROM journal", "recording", [&] { record_income("2026-04-02", 9, sales, cash); }, busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " under " + c.lock);
        const long entries = q1("SELECT COUNT(*) AS n FROM journal")->i("n");
        close_db();
        {
            LockHolder other(book(), c.lock);
            ASSERT_TRUE(other.locked());
            auto t0 = std::chrono::steady_clock::now();
            std::string message = error_of(c.run);
            double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(message, c.expected.empty() ? "(no error)" : c.expected);
            EXPECT_LT(waited, sql::BUSY_TIMEOUT_MS / 1000.0 + 1.0);
            if (!c.expected.empty()) {
                EXPECT_GE(waited, sql::BUSY_TIMEOUT_MS / 1000.0 - 0.5);
            }
            close_db();
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), entries);
        }
    }
}
