#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <map>

#include "book_dump.h"
#include "book_fixture.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using testing_support::BookTest;
using testing_support::read_file;
namespace fs = std::filesystem;

namespace {

const char* const ALL_TABLES[] = {"journal_lines", "journal",   "documents", "efris_queue",
                                  "payroll",       "stock_moves", "audit_log", "contacts",
                                  "items",         "employees", "assets",    "recurring",
                                  "budgets",       "settings",  "accounts",  "taxes",
                                  "users",         "attachments", "attachment_files"};

}  // namespace

class Erase : public BookTest {
protected:
    // Returns a snapshot that can be compared as a whole with a later one. The table name is
    // joined into the SQL because SQLite cannot bind a name as a parameter.
    std::map<std::string, std::int64_t> counts() {
        std::map<std::string, std::int64_t> out;
        for (const char* t : ALL_TABLES)
            out[t] = q1(std::string("SELECT COUNT(*) AS n FROM ") + t)->i("n");
        return out;
    }
    // The stamp is the test clock's time, 10:00:00 on 15 June 2026, so a second erasure at the
    // same clock time wants the same name.
    std::string copy_path() const { return dir() + "/before-erase-20260615-100000.db"; }

    // A row or more in every table, written directly so that each table is covered.
    void fill() {  // amounts written directly are units of 1/10,000
        Id jid = record_income("2026-02-01", 1000, acc("4010"), acc("1010"), "sale");
        Id cid = ex("INSERT INTO contacts(name, kind) VALUES ('Buyer', 'Customer')");
        Id did = ex("INSERT INTO documents(doctype, number, contact_id, doc_date, total, journal_id) "
                    "VALUES ('Invoice', 'INV-0006', ?, '2026-02-01', 10000000, ?)",
                    {cid, jid});
        ex("INSERT INTO efris_queue(doc_id, invoice_no) VALUES (?, 'INV-0006')", {did});
        add_attachment({AttachmentOwner::Kind::entry, jid}, "receipt.jpg", "\xff\xd8\xff photo");
        add_attachment({AttachmentOwner::Kind::document, did}, "bill.pdf", "%PDF- bill");
        Id eid = ex("INSERT INTO employees(name, gross_salary) VALUES ('Ann', 5000000000)");
        ex("INSERT INTO payroll(employee_id, employee_name, period, gross) VALUES (?, 'Ann', "
           "'2026-02', 5000000000)",
           {eid});
        Id iid = ex("INSERT INTO items(name, cost_price, qty, reorder_level) VALUES ('Beans', 25000000, 40, 5)");
        ex("INSERT INTO stock_moves(item_id, item_name, kind, qty) VALUES (?, 'Beans', 'Purchase', 40)",
           {iid});
        ex("INSERT INTO assets(name, cost, accum_dep, last_dep_period) VALUES ('Mill', 12000000, 3000000, "
           "'2026-05')");
        ex("INSERT INTO recurring(kind, memo, amount, account_id, cash_account_id, last_applied) "
           "VALUES ('expense', 'Rent', 1000000, ?, ?, '2026-06')",
           {acc("5200"), acc("1010")});
        set_budget(acc("4010"), "2026", 9000);
        log_audit("admin", "Signed in");
        set_setting("company_name", "Green Farm");
        set_setting("next_invoice_no", "7");
    }
    void cut_short_copy(const std::string& want_message);
};

// The parameter is the first argument of erase_data: true keeps the lists such as contacts and
// items, false empties them too.
class EraseModes : public Erase, public testing::WithParamInterface<bool> {};

TEST_P(EraseModes, EmptiesTheActivityAndResetsNumbering) {
    const bool keep = GetParam();
    fill();
    auto before = counts();
    const std::string old_book = testing_support::book_dump(book());

    std::string copy = erase_data(keep, "boss");

    EXPECT_EQ(copy, copy_path());
    EXPECT_EQ(testing_support::book_dump(copy), old_book);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto after = counts();
    for (const char* t : {"journal_lines", "journal", "documents", "efris_queue", "payroll",
                          "stock_moves", "attachments", "attachment_files"})
        EXPECT_EQ(after[t], 0) << t;
    for (const char* t : {"contacts", "items", "employees", "assets", "recurring", "budgets"})
        EXPECT_EQ(after[t], keep ? before[t] : 0) << t;
    for (const char* t : {"settings", "accounts", "taxes", "users"})
        EXPECT_EQ(after[t], before[t]) << t;

    auto audit = q("SELECT * FROM audit_log");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].i("id"), 1);
    EXPECT_EQ(audit[0].s("username"), "boss");
    EXPECT_EQ(audit[0].s("action"), "Erased data");
    EXPECT_EQ(audit[0].s("details"), keep ? "keep_masters=True" : "keep_masters=False");
    EXPECT_EQ(get_setting("next_invoice_no"), "1");
    EXPECT_EQ(get_setting("company_name"), "Green Farm");
    EXPECT_EQ(record_income("2026-06-01", 5, acc("4010"), acc("1000")), 1);
    EXPECT_EQ(q1("PRAGMA foreign_keys")->i("foreign_keys"), 1);
    if (keep) {
        auto item = q1("SELECT * FROM items");
        EXPECT_EQ(item->d("qty"), 0);
        EXPECT_EQ(item->m("cost_price").to_double(), 2500);
        EXPECT_EQ(item->d("reorder_level"), 5);
        auto asset = q1("SELECT * FROM assets");
        EXPECT_EQ(asset->m("accum_dep").to_double(), 0);
        EXPECT_TRUE(asset->operator[]("last_dep_period").is_null());
        EXPECT_EQ(asset->m("cost").to_double(), 1200);
        EXPECT_TRUE(q1("SELECT last_applied FROM recurring")->operator[]("last_applied").is_null());
        EXPECT_EQ(q1("SELECT gross_salary FROM employees")->m("gross_salary").to_double(), 500000);
    } else {
        EXPECT_EQ(ex("INSERT INTO contacts(name) VALUES ('New')"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EraseModes, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "KeepLists" : "BlankSlate"; });

TEST_F(Erase, SecondErasureInTheSameSecondKeepsTheFirstCopy) {
    fill();
    const std::string first_state = testing_support::book_dump(book());
    EXPECT_EQ(erase_data(), copy_path());
    record_income("2026-06-15", 70, acc("4010"), acc("1000"), "after the first");
    const std::string second_state = testing_support::book_dump(book());
    // Drops the three characters of ".db" and adds the suffix, giving
    // before-erase-20260615-100000-2.db.
    const std::string second = copy_path().substr(0, copy_path().size() - 3) + "-2.db";
    EXPECT_EQ(erase_data(), second);
    EXPECT_EQ(testing_support::book_dump(copy_path()), first_state);
    EXPECT_EQ(testing_support::book_dump(second), second_state);
}

TEST_F(Erase, FailedCopyStopsBeforeAnythingIsDeleted) {
    fill();
    auto before = counts();
    // The copy is first written under a ".part" name. A folder there, with another inside it,
    // blocks that file, yet the error names the final path.
    fs::create_directories(copy_path() + ".part/blocker");  // the copy cannot be written
    try {
        erase_data(false);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Is a directory: " + copy_path());
    }
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(fs::exists(copy_path()));
    EXPECT_EQ(get_setting("next_invoice_no"), "7");
}

TEST_F(Erase, UnwritableDataFolderLeavesTheBookUntouched) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    fill();
    auto before = counts();
    // Without write permission on the folder no new file can be created in it. EXPECT_THROW lets
    // the test go on after a failure, so the permissions are restored either way.
    fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(erase_data(), Error);
    fs::permissions(dir(), fs::perms::owner_all);
    EXPECT_EQ(counts(), before);
}

// A copy cut short (as on a full disk) stops the erasure and leaves no partial copy;
// a file size limit stands in for the full disk and binds the superuser too.
TEST_F(Erase, CopyCutShortStopsTheErasure) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        q1(std::string("PRAGMA journal_mode = ") + mode);
        // The exact message is required in DELETE mode; for WAL the empty string asks just for
        // some error.
        cut_short_copy(mode == std::string("DELETE") ? "File too large: " + copy_path() : "");
    }
}

// ASSERT macros return from the function they stand in, so this helper has to be void.
void Erase::cut_short_copy(const std::string& want_message) {
    fill();
    auto before = counts();
    // A book within the 8192-byte limit could be copied whole, and the test would prove nothing.
    ASSERT_GT(fs::file_size(book()), 8192u);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write that passes the
    // limit fails with an error that erase_data can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering the soft limit alone lets the process raise it again later without special rights.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked later, so the limit and the signal handler are restored
    // before any expectation runs.
    std::string message;
    try {
        erase_data();
    } catch (const Error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(message.empty());
    if (!want_message.empty()) {
        EXPECT_EQ(message, want_message);
    }
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(fs::exists(copy_path()));
    EXPECT_FALSE(fs::exists(copy_path() + ".part"));
}

TEST_F(Erase, FailedDeletionRollsBackEveryTable) {
    fill();
    auto before = counts();
    // The trigger makes the deletion fail at payroll, so tables emptied before it must get their
    // rows back.
    ex("CREATE TRIGGER keep_payroll BEFORE DELETE ON payroll BEGIN SELECT RAISE(ABORT, "
       "'payroll is locked'); END");
    try {
        erase_data(true);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()), "payroll is locked");
    }
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(q1("PRAGMA foreign_keys")->i("foreign_keys"), 1);
    // The copy was finished before the deletion began, so it outlives the rollback. The depth of 0
    // below shows that no transaction scope is left open.
    EXPECT_TRUE(fs::exists(copy_path()));
    EXPECT_EQ(sql::depth(), 0);
}

TEST_F(Erase, RefusedInsideAnOpenScope) {
    fill();
    auto before = counts();
    // tx opens a scope around the call. The refusal comes before the copy is made, as no file
    // appears.
    EXPECT_THROW(tx([] { erase_data(); }), Error);
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(fs::exists(copy_path()));
}

TEST_F(Erase, RealAndDemoBooksAreIndependent) {
    record_income("2026-02-01", 1000, acc("4010"), acc("1010"), "real");
    set_demo(true);
    record_income("2026-02-02", 2000, acc("4010"), acc("1010"), "demo");
    std::string demo_copy = erase_data();
    EXPECT_EQ(fs::path(demo_copy).parent_path(), fs::path(dir()));
    EXPECT_FALSE(q1("SELECT 1 FROM journal"));
    record_income("2026-02-03", 3000, acc("4010"), acc("1010"), "demo again");
    set_demo(false);
    EXPECT_EQ(q1("SELECT memo FROM journal")->s("memo"), "real");
    // One second later, the real book's copy gets a time stamp different from the demo copy's in
    // the same folder.
    set_now("2026-06-15T10:00:01");
    erase_data();
    EXPECT_FALSE(q1("SELECT 1 FROM journal"));
    set_demo(true);
    EXPECT_EQ(q1("SELECT memo FROM journal")->s("memo"), "demo again");
}

// A book in WAL mode may hold commits outside its main file: the copy must have them.
TEST_F(Erase, CopyOfAWalBookHoldsEveryCommit) {
    q1("PRAGMA journal_mode = WAL");
    record_income("2026-02-01", 1000, acc("4010"), acc("1010"), "in the log");
    std::string copy = erase_data();
    sqlite3* db = nullptr;
    // Opens the copy directly with SQLite, read-only, so the row found must come from the copy and
    // not from the book in use.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT memo FROM journal", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "in the log");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_FALSE(q1("SELECT 1 FROM journal"));
}
