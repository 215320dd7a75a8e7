// Closed periods and reversing entries: a closed year's figures never change, and its
// mistakes are mended by reversals dated in the open period.
#include <filesystem>
#include <fstream>
#include <functional>

#include <sqlite3.h>

#include "book_fixture.h"
#include "error_text.h"
#include "store/server_address.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;

// Adds a second user who is an accountant and not an administrator, so that the tests can tell
// what each role may do.
class Periods : public BookTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since add_user works on the book under test.
        BookTest::SetUp();
        add_user("keeper", "keeper-pass", "", "Accountant");
    }
    std::int64_t entries() { return q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed to a reader. Binary mode keeps the line ends exactly as written.
    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(Periods, OnlyAnAdministratorClosesAndReopensAndTheAuditLogSaysSo) {
    EXPECT_EQ(lock_date(), "");
    EXPECT_EQ(error_of([] { set_lock_date("2025-12-31", "keeper"); }),
              "Only an administrator can close or reopen the books.");
    EXPECT_EQ(error_of([] { set_lock_date("31/12/2025", "admin"); }),
              "The date must be written YYYY-MM-DD: 31/12/2025");
    EXPECT_EQ(lock_date(), "");
    set_lock_date("2025-12-31", "admin");
    EXPECT_EQ(lock_date(), "2025-12-31");
    set_lock_date("", "admin");
    EXPECT_EQ(lock_date(), "");
    auto log = audit_log(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].action, "Reopened the books");
    EXPECT_EQ(log[1].action, "Closed the books");
    EXPECT_EQ(log[1].details, "up to 2025-12-31");
}

// Everything dated on or before the lock date is refused, whichever way it comes in.
TEST_F(Periods, NothingDatedInAClosedPeriodIsPostedVoidedPaidOrRun) {
    Id old_entry = record_income("2025-11-03", 500000, acc("4000"), acc("1000"), "Maize");
    Id customer = add_contact("Okello Farm Supplies");
    Id invoice = create_invoice("2025-12-01", customer, 1000000, acc("4000"));
    add_employee("Akello Grace", "Field officer", 800000);
    add_asset("Tractor", "2025-01-10", 12000000, 5);
    set_lock_date("2025-12-31", "admin");
    const std::string closed = "The books are closed up to 2025-12-31.";
    std::int64_t before = entries();

    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"money in", [&] { record_income("2025-12-31", 10, acc("4000"), acc("1000")); }},
        {"manual entry",
         [&] {
             post_journal("2025-06-30", "Correction",
                          {{acc("5200"), 10, 0, ""}, {acc("1000"), 0, 10, ""}});
         }},
        {"void", [&] { void_journal(old_entry); }},
        {"payment", [&] { pay_document(invoice, 100, acc("1000"), "2025-12-20"); }},
        {"invoice", [&] { create_invoice("2025-12-31", customer, 5, acc("4000")); }},
        {"depreciation", [&] { run_depreciation("2025-12"); }},
        {"payroll", [&] { run_payroll("2025-12"); }},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), closed) << c.what;
    EXPECT_EQ(entries(), before);

    auto report = import_transactions_report(write(
        "old.csv", "date,kind,amount,account_code\n2025-12-15,income,10,4000\n"
                   "2026-01-02,income,20,4000\n"));
    EXPECT_EQ(report.posted, 1);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].row, 2);
    EXPECT_EQ(report.skipped[0].reason, closed);

    // the open period goes on as ever, and the reports still read the closed one
    record_income("2026-01-01", 10, acc("4000"), acc("1000"));
    EXPECT_EQ(account_balance(acc("4000"), "2025-12-31"), 1500000);
}

// Erasing is not held back by the lock date. The call returns the path of the copy, which has to
// exist once the journal has been emptied.
TEST_F(Periods, ErasureStaysPossibleForAnAdministratorWithItsSafetyCopy) {
    record_income("2025-11-03", 500000, acc("4000"), acc("1000"));
    set_lock_date("2025-12-31", "admin");
    std::string copy = erase_data(true, "admin");
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(entries(), 0);
}

TEST_F(Periods, AReversalSwapsEverySideAndLeavesTheOriginalsPeriodAsItWas) {
    Id original = post_journal("2025-10-05", "Seeds bought twice",
                               {{acc("5010"), 300000, 0, "Seeds"},
                                {acc("2100"), 54000, 0, "VAT"},
                                {acc("1010"), 0, 354000, "Bank"}},
                               "B-77", "Journal");
    auto year_2025 = trial_balance("2025-12-31");
    set_lock_date("2025-12-31", "admin");

    set_now("2026-01-12");
    Id rev = reverse_journal(original, "", "keeper");  // today, in the open year
    auto entry_detail = journal_detail(rev);
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& lines = entry_detail->lines;
    EXPECT_EQ(entry.entry_date, "2026-01-12");
    EXPECT_EQ(entry.memo, "Reversal of entry " + std::to_string(original) +
                                    ": Seeds bought twice");
    EXPECT_EQ(entry.source, "Reversal");
    EXPECT_EQ(entry.created_by, "keeper");
    EXPECT_EQ(entry.reversal_of, original);
    auto orig_detail = journal_detail(original);
    ASSERT_TRUE(orig_detail);
    const auto& orig_lines = orig_detail->lines;
    EXPECT_EQ(orig_detail->reversed_by, rev);
    ASSERT_EQ(lines.size(), orig_lines.size());
    for (const EntryLine& l : orig_lines) {
        bool found = false;
        for (const EntryLine& r : lines)
            found = found || (r.account_id == l.account_id && r.debit == l.credit &&
                              r.credit == l.debit && r.description == l.description);
        EXPECT_TRUE(found) << l.code;
    }
    // the closed year reads as before; the two entries cancel over both years
    EXPECT_EQ(trial_balance("2025-12-31"), year_2025);
    EXPECT_EQ(account_balance(acc("5010"), "2026-12-31"), 0);
    EXPECT_EQ(account_balance(acc("1010"), "2026-12-31"), 0);

    const std::string n = std::to_string(original);
    EXPECT_EQ(error_of([&] { reverse_journal(original, "2026-01-13"); }),
              "Entry " + n + " is already reversed by entry " + std::to_string(rev) + ".");
    EXPECT_EQ(error_of([&] { reverse_journal(original + 1000); }),
              "Entry " + std::to_string(original + 1000) + " does not exist.");
    EXPECT_EQ(error_of([&] { reverse_journal(rev, "2025-12-31"); }),
              "The books are closed up to 2025-12-31.");
    EXPECT_EQ(error_of([&] { reverse_journal(rev, "2026-02-30"); }),
              "The date must be written YYYY-MM-DD: 2026-02-30");
}

// A reversal is never dated before its entry; left empty it takes the later of today and
// the entry's date.
TEST_F(Periods, AReversalIsNeverDatedBeforeItsEntry) {
    set_now("2026-03-10");
    Id future = record_income("2026-04-30", 1000, acc("4000"), acc("1000"), "Post-dated");
    Id past = record_income("2026-03-01", 2000, acc("4000"), acc("1000"), "Earlier");
    EXPECT_EQ(reversal_date(future), "2026-04-30");
    EXPECT_EQ(reversal_date(past), "2026-03-10");
    EXPECT_EQ(error_of([&] { reverse_journal(future, "2026-04-29"); }),
              "A reversal cannot be dated before its entry (2026-04-30).");
    EXPECT_EQ(entries(), 2);
    for (Id id : {future, past}) {
        Id rev = reverse_journal(id);
        EXPECT_EQ(journal_detail(rev)->entry.entry_date, reversal_date(id));
    }
    EXPECT_EQ(error_of([] { reversal_date(999); }), "Entry 999 does not exist.");
}

TEST_F(Periods, AReversedInvoiceIsNoLongerOwed) {
    Id customer = add_contact("Namuli Traders");
    Id invoice = create_invoice("2026-03-01", customer, 1000000, acc("4000"), 180000);
    Id jid = q1("SELECT journal_id FROM documents WHERE id = ?", {invoice})->i("journal_id");
    reverse_journal(jid, "2026-03-10");
    EXPECT_EQ(q1("SELECT status FROM documents WHERE id = ?", {invoice})->s("status"), "Void");
    EXPECT_EQ(account_balance(acc("1100"), "2026-12-31"), 0);
    EXPECT_TRUE(open_documents("Invoice").empty());
}

// ---------------------------------------------------------------- local backups

class LocalBackups : public BookTest {
protected:
    // what the book's copies are named after: the book file, or a shared book's database
    static std::string stem() {
        return testing_support::on_server() ? core::pg::database_name(core::db_path()) : "finance";
    }
};

TEST_F(LocalBackups, AMonthOfDailyBackupsKeepsSevenDailyAndFourWeeklyCopies) {
    // a file of the user's own in the folder is never touched
    std::filesystem::create_directories(backups_dir());
    std::string mine = backups_dir() + "/" + stem() + "-daily-notes.db";
    std::ofstream(mine) << "mine";
    for (int day = 1; day <= 30; ++day) {
        char when[32];
        std::snprintf(when, sizeof when, "2026-06-%02dT18:00:00", day);
        set_now(when);
        record_income(std::string(when).substr(0, 10), 1000 + day, acc("4000"), acc("1000"));
        auto r = auto_backup();
        EXPECT_EQ(std::filesystem::path(r.path).filename().string(),
                  stem() + "-daily-" + std::string(when).substr(0, 10) + ".db");
    }
    auto kept = local_backups();
    int daily = 0, weekly = 0;
    for (const auto& b : kept) {
        (b.kind == "daily" ? daily : weekly)++;
        // each copy is a whole, sound book
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(b.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") << b.path;
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_EQ(daily, 7);
    EXPECT_EQ(weekly, 4);
    EXPECT_EQ(kept.front().when, "2026-06-30");
    EXPECT_EQ(kept[6].when, "2026-06-24");
    EXPECT_EQ(kept[7].when, "2026-W27");
    EXPECT_EQ(kept.back().when, "2026-W24");
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_EQ(get_setting("last_local_backup", ""), "2026-06-30T18:00:00");
}

TEST_F(LocalBackups, RestoringYesterdaysCopyBringsItsEntriesBackAndKeepsTodaysBook) {
    set_now("2026-06-14T18:00:00");
    record_income("2026-06-14", 250000, acc("4000"), acc("1000"), "Kept");
    std::string yesterday = auto_backup().path;
    set_now("2026-06-15T09:00:00");
    record_income("2026-06-15", 99, acc("4000"), acc("1000"), "Lost with the laptop");

    EXPECT_EQ(error_of([&] { restore_local_backup(book(), "admin"); }),
              "Not one of this book's local backups: " + book());
    std::string safety = restore_local_backup(yesterday, "admin");
    // beside the book file; a shared book's in its own folder
    if (testing_support::on_server())
        EXPECT_EQ(safety, (std::filesystem::path(backups_dir()).parent_path() / (stem() + ".db.before-restore")).string());
    else
        EXPECT_EQ(safety, std::filesystem::absolute(book()).string() + ".before-restore");
    EXPECT_TRUE(std::filesystem::exists(safety));
    auto memos = q("SELECT memo FROM journal ORDER BY id");
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0].s("memo"), "Kept");
    EXPECT_EQ(audit_log(1).at(0).action, "Restored a local backup");
}

TEST_F(LocalBackups, ABrokenCopyIsRefusedAndTheBookLeftAlone) {
    std::string path = auto_backup().path;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a book";
    record_income("2026-06-15", 10, acc("4000"), acc("1000"));
    EXPECT_EQ(error_of([&] { restore_local_backup(path, "admin"); }),
              "The backup " + stem() + "-daily-2026-06-15.db is not a sound book file; the book was "
              "left untouched.");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), 1);
}
