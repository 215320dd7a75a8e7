// A book moves from its file onto a PostgreSQL server and back: every row, every figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "book_dump.h"
#include "book_fixture.h"
#include "error_text.h"
#include "pg_cluster.h"
#include "store/store.h"
#include "store/store_pg.h"

using namespace core;
using testing_support::error_of;
using testing_support::PgCluster;

namespace {

// The dump's lines in order: a server keeps no row order for tables keyed by name, and the
// engine reads those by key only.
std::vector<std::string> sorted_lines(const std::string& dump) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class PgCopy : public testing_support::BookTest {
protected:
    // Opens a new, empty book file beside the first one.
    void open_second_book() {
        close_db();
        setenv("QUORVEL_FIN_DB", second().c_str(), 1);
        init_db();
    }
    std::string second() const { return dir() + "/second.db"; }
};

}  // namespace

TEST_F(PgCopy, ABookGoesToTheServerAndBackUnchanged) {
    seed_demo_company();
    static const char RAW[] = "%PDF\0\x01\xff binary";
    std::string bytes(RAW, sizeof RAW - 1);
    add_attachment({AttachmentOwner::Kind::entry, 1}, "receipt.pdf", bytes);
    auto before_tb = trial_balance().rows;
    close_db();
    std::string before = testing_support::book_dump(book());
    connect();

    std::string uri = PgCluster::get().fresh_database();
    copy_book_to_server(uri);

    // the server numbers new rows after the copied ones
    {
        pg::Connection c(uri);
        auto most = c.first("SELECT MAX(id) AS m FROM journal")->i("m");
        auto copied = c.first("SELECT MAX(id) AS m FROM audit_log")->i("m");
        EXPECT_EQ(c.exec("INSERT INTO audit_log(ts, action) VALUES ('t', 'probe')"), copied + 1);
        EXPECT_GT(most, 0);
        c.exec("DELETE FROM audit_log WHERE action = 'probe'");
    }

    open_second_book();
    copy_server_book_here(uri);
    EXPECT_TRUE(trial_balance().rows == before_tb);
    auto a = attachments_of({AttachmentOwner::Kind::entry, 1});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(attachment_content(a[0].id), bytes);
    close_db();
    EXPECT_EQ(sorted_lines(testing_support::book_dump(second())), sorted_lines(before));
}

TEST_F(PgCopy, RefusesABookOnTheServerAndAnEmptyDatabase) {
    std::string uri = PgCluster::get().fresh_database();
    EXPECT_NE(error_of([&] { copy_server_book_here(uri); }).find("There is no book in the database"),
              std::string::npos);
    copy_book_to_server(uri);
    post_journal("2026-06-15", "after the copy", {{acc("1000"), 100, 0, ""}, {acc("3000"), 0, 100, ""}});
    std::string e = error_of([&] { copy_book_to_server(uri); });
    EXPECT_NE(e.find("The database already holds a book"), std::string::npos) << e;
    pg::Connection c(uri);
    EXPECT_EQ(c.first("SELECT COUNT(*) AS n FROM journal WHERE memo = 'after the copy'")->i("n"), 0);
}

// A copy that fails part-way leaves the book file it was to replace as it was.
TEST_F(PgCopy, AFailedCopyLeavesTheBookFileAsItWas) {
    std::string uri = PgCluster::get().fresh_database();
    copy_book_to_server(uri);
    {
        pg::Connection c(uri);  // a row the book file cannot hold: a line of no entry
        c.exec("ALTER TABLE journal_lines DROP CONSTRAINT journal_lines_journal_id_fkey");
        c.exec("INSERT INTO journal_lines(journal_id, account_id) VALUES (999, 1)");
    }
    post_journal("2026-06-15", "kept", {{acc("1000"), 100, 0, ""}, {acc("3000"), 0, 100, ""}});
    close_db();
    std::string before = testing_support::book_dump(book());
    connect();
    EXPECT_EQ(error_of([&] { copy_server_book_here(uri); }), "FOREIGN KEY constraint failed");
    close_db();
    EXPECT_EQ(testing_support::book_dump(book()), before);
}
