// The upgrade of a book whose amounts were REAL columns: every amount becomes its integer
// count of units in one scope, after a copy of the book as it was; a start killed anywhere in
// it leaves the old book or the new one, never a mixture.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "book_dump.h"
#include "book_fixture.h"
#include "child_process.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;

namespace {

std::string fixture(const std::string& name) { return std::string(QUORVEL_FIXTURES) + "/" + name; }

class BookMoney : public BookTest {
protected:
    bool init_book() const override { return false; }

    // The fixture of schema 3 in place of the test's book.
    void old_book() {
        close_db();
        std::filesystem::copy_file(fixture("book_v3.db"), book(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Every money column's declared type, "table.column=TYPE" in order.
    std::string money_types() {
        std::string out;
        for (const char* t : {"journal_lines", "documents", "payroll", "items", "assets"})
            for (const auto& r : q("SELECT name, type FROM pragma_table_info(?) ORDER BY cid", {t}))
                if (r.s("type") == "REAL" || r.s("type") == "INTEGER")
                    out += std::string(t) + "." + r.s("name") + "=" + r.s("type") + " ";
        return out;
    }
};

TEST_F(BookMoney, EveryAmountBecomesItsUnitsAfterACopyOfTheBookAsItWas) {
    old_book();
    ASSERT_EQ(schema_version(), 3);
    std::string before = testing_support::book_dump(book());
    init_db();
    EXPECT_EQ(schema_version(), program_schema_version());
    EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
    EXPECT_EQ(q1("PRAGMA foreign_key_check"), std::nullopt);
    // the amounts as they were typed, exactly
    auto units = [](const std::string& sql) { return q1(sql)->i("u"); };
    EXPECT_EQ(units("SELECT debit AS u FROM journal_lines WHERE description = 'Half cent' AND debit > 0"),
              12340050);
    EXPECT_EQ(units("SELECT credit AS u FROM journal_lines WHERE description = 'Tenths' AND credit > 0"),
              3000);  // 0.30000000000000004 as stored
    EXPECT_EQ(units("SELECT debit AS u FROM journal_lines WHERE description = 'Owner investment' "
                    "AND debit > 0"),
              30000000000000000);
    EXPECT_EQ(units("SELECT vat AS u FROM documents WHERE number = 'INV-0001'"), 22221450);
    EXPECT_EQ(units("SELECT typeof(debit) = 'integer' AND typeof(paid) = 'integer' AS u "
                    "FROM journal_lines, documents LIMIT 1"),
              1);
    // other tables' references still name the rebuilt tables themselves
    EXPECT_EQ(q("SELECT name FROM sqlite_master WHERE sql LIKE '%\\_integer%' ESCAPE '\\'").size(), 0u);
    EXPECT_NE(q1("SELECT sql FROM sqlite_master WHERE name = 'attachments'")->s("sql").find(
                  "REFERENCES documents(id)"),
              std::string::npos);
    // the indexes of the rebuilt tables are back
    EXPECT_EQ(q("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'journal_lines'")
                  .size(),
              3u);
    // the copy is the book as it was
    EXPECT_EQ(testing_support::book_dump(book() + ".before-upgrade"), before);
}

TEST_F(BookMoney, AnAmountBeyondTheIntegerRangeStopsTheUpgradeAndLeavesTheBookAsItWas) {
    old_book();
    connect();
    ex("UPDATE journal_lines SET debit = 1e15 WHERE id = 1");  // no program wrote such a line
    std::string before = testing_support::book_dump(book());
    close_db();
    try {
        init_db();
        ADD_FAILURE() << "upgraded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "An amount of the book is too large to keep: 1e+15");
    }
    close_db();
    EXPECT_EQ(testing_support::book_dump(book()), before);
}

// A start killed at random moments of the upgrade of a larger old book: each time the book
// opens as schema 3 with REAL amounts or as today's schema with INTEGER ones, whole, and then
// upgrades to the same figures as an upgrade never interrupted.
TEST_F(BookMoney, AStartKilledDuringTheUpgradeLeavesTheOldBookOrTheNew) {
    old_book();
    connect();
    const Id cash = acc("1000"), sales = acc("4000");
    tx([&] {
        for (int i = 0; i < 4000; ++i) {
            Id j = ex("INSERT INTO journal(entry_date, memo, source) VALUES ('2026-02-02', 'm', 'Manual')");
            double x = 0.1 * (i % 97) + 1234.005;
            ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit) VALUES (?, ?, ?, 0)",
               {j, cash, x});
            ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit) VALUES (?, ?, 0, ?)",
               {j, sales, x});
        }
    });
    close_db();
    std::string old_path = dir() + "/old.db";
    std::filesystem::copy_file(book(), old_path);
    const std::string old_types = [&] {
        connect();
        std::string t = money_types();
        close_db();
        return t;
    }();

    const auto start_child = testing_support::start_init_db;
    // a whole upgrade, timed: the kills fall within that time; its figures are the reference
    std::string whole_path = dir() + "/whole.db";
    std::filesystem::copy_file(old_path, whole_path);
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start_child(whole_path), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0);
    setenv("QUORVEL_FIN_DB", whole_path.c_str(), 1);
    connect();
    const TrialBalance reference = trial_balance();
    const std::string new_types = money_types();
    close_db();
    ASSERT_NE(old_types, new_types);

    std::mt19937 random(20270102);
    std::uniform_int_distribution<long> moment(0, whole.count());
    int cut_short = 0;
    for (int k = 0; k < 12; ++k) {
        std::string path = dir() + "/kill-" + std::to_string(k) + ".db";
        std::filesystem::copy_file(old_path, path);
        long at = moment(random);
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) + " us");
        if (testing_support::init_db_killed_after(path, at)) ++cut_short;

        setenv("QUORVEL_FIN_DB", path.c_str(), 1);
        connect();
        int version = schema_version();
        EXPECT_TRUE(version == 3 || version == program_schema_version()) << version;
        EXPECT_EQ(money_types(), version == 3 ? old_types : new_types);
        EXPECT_EQ(q("SELECT name FROM sqlite_master WHERE name LIKE '%\\_integer' ESCAPE '\\'").size(),
                  0u);
        EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
        close_db();
        init_db();
        EXPECT_EQ(trial_balance(), reference);
        close_db();
        if (HasFailure()) break;
    }
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
    EXPECT_GT(cut_short, 0);  // the kills did land inside the upgrade
}

}  // namespace
