// The backups folder is the program's own: its copies are known by the book's identity, not
// by their names, so whatever else is in the folder (a user's files, another book's copies,
// links) is never removed, replaced or restored; a restore keeps the books closed as far as
// they are; a killed copy leaves nothing that stays.
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;
using testing_support::read_file;
namespace fs = std::filesystem;

namespace {

// A copy of the book as another book would have made it: the same schema, another identity.
void make_other_books_copy(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(to.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE settings SET value = 'another-book' WHERE key = 'book_id';"
                           "INSERT INTO journal(entry_date, memo, source) "
                           "VALUES ('2026-06-01', 'the other book''s entry', 'Manual')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

std::map<std::string, std::string> files_in(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = fs::is_symlink(e.symlink_status()) ? "(link)" : read_file(e.path());
    return out;
}

}  // namespace

class Backups : public BookTest {
protected:
    std::string in_folder(const std::string& name) { return backups_dir() + "/" + name; }
    std::string day(int d) {
        char when[32];
        std::snprintf(when, sizeof when, "2026-06-%02dT18:00:00", d);
        return when;
    }
};

TEST_F(Backups, ForeignAndLookAlikeFilesSurviveAMonthOfRotationAndAreToldOnce) {
    fs::create_directories(backups_dir());
    // a user's text files with the copies' names, and another book's real copies
    for (int d = 1; d <= 10; ++d)
        std::ofstream(in_folder("finance-daily-" + day(d).substr(0, 10) + ".db")) << "notes " << d;
    std::string other = dir() + "/other.db";
    make_other_books_copy(book(), other);
    for (const char* name : {"finance-daily-2026-05-30.db", "finance-weekly-2026-W21.db"})
        fs::copy_file(other, in_folder(name));
    const auto foreign = files_in(backups_dir());

    std::vector<std::string> told;
    using namespace std::chrono;
    for (int d = 0; d < 40; ++d) {  // forty days from 11 June, into July
        year_month_day date{sys_days{2026y / June / 11} + days{d}};
        char when[32];
        std::snprintf(when, sizeof when, "%04d-%02u-%02uT18:00:00", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        set_now(when);
        record_income(std::string(when).substr(0, 10), 1000 + d, acc("4000"), acc("1000"));
        auto r = auto_backup();
        told.insert(told.end(), r.left_alone.begin(), r.left_alone.end());
        for (const auto& gone : r.removed) EXPECT_EQ(foreign.count(fs::path(gone).filename().string()), 0u) << gone;
    }
    auto now = files_in(backups_dir());
    for (const auto& [name, content] : foreign) EXPECT_EQ(now[name], content) << name;
    EXPECT_EQ(told.size(), foreign.size());  // each once, at the first backup
    auto kept = local_backups();
    EXPECT_EQ(kept.size(), 7u + 4u);
    EXPECT_EQ(kept.front().when, "2026-07-20");
    for (const auto& b : kept) EXPECT_EQ(foreign.count(fs::path(b.path).filename().string()), 0u);
}

TEST_F(Backups, AFolderThatIsALinkOrAFileIsRefusedAndNothingIsWrittenElsewhere) {
    const std::string message = "The backups folder " + backups_dir() +
                                " is not a folder of this program's own (a link or a file is in its "
                                "place); no backup was written.";
    std::string elsewhere = dir() + "/elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/finance-daily-2026-06-01.db") << "someone's file";
    fs::create_directory_symlink(elsewhere, backups_dir());
    EXPECT_EQ(error_of([] { auto_backup(); }), message);
    EXPECT_EQ(files_in(elsewhere).size(), 1u);
    EXPECT_TRUE(local_backups().empty());
    fs::remove(backups_dir());
    std::ofstream(backups_dir()) << "a file";
    EXPECT_EQ(error_of([] { auto_backup(); }), message);
    fs::remove(backups_dir());
    auto_backup();  // the program's own folder, owner-only
    struct stat st {};
    ASSERT_EQ(::lstat(backups_dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Backups, TodaysNameTakenByAnotherFileIsLeftAloneAndSaid) {
    fs::create_directories(backups_dir());
    std::string taken = in_folder("finance-daily-2026-06-15.db");
    std::ofstream(taken) << "mine";
    EXPECT_EQ(error_of([] { auto_backup(); }),
              "A file that is not a copy of this book has today's backup name: " + taken +
                  ". It was left alone and no backup was written.");
    EXPECT_EQ(read_file(taken), "mine");
}

TEST_F(Backups, AnotherBooksCopyAndALinkedCopyAreNeverRestored) {
    set_now("2026-06-14T18:00:00");
    record_income("2026-06-14", 500, acc("4000"), acc("1000"), "ours");
    std::string ours = auto_backup().path;
    set_now("2026-06-15T09:00:00");
    const std::string before = read_file(book());

    std::string foreign = in_folder("finance-daily-2026-06-13.db");
    make_other_books_copy(book(), foreign);
    EXPECT_EQ(error_of([&] { restore_local_backup(foreign, "admin"); }),
              "The backup finance-daily-2026-06-13.db is a copy of another book; the book was left "
              "untouched.");
    // a link in the folder to a sound copy of this very book, kept outside it
    std::string outside = dir() + "/kept-elsewhere.db";
    fs::copy_file(ours, outside);
    std::string link = in_folder("finance-daily-2026-06-12.db");
    fs::create_symlink(outside, link);
    EXPECT_EQ(error_of([&] { restore_local_backup(link, "admin"); }),
              "Not one of this book's local backups: " + link);
    for (const auto& b : local_backups()) {
        EXPECT_NE(b.path, foreign);
        EXPECT_NE(b.path, link);
    }
    EXPECT_EQ(read_file(book()), before);
    EXPECT_FALSE(fs::exists(book() + ".before-restore"));
}

TEST_F(Backups, ARestoreAcrossAPeriodCloseKeepsTheBooksClosed) {
    Id march = record_income("2026-03-05", 800, acc("4000"), acc("1000"), "March sale");
    set_now("2026-06-10T18:00:00");
    std::string copy = auto_backup().path;  // made before the close
    set_now("2026-06-15T09:00:00");
    void_journal(march);
    set_lock_date("2026-03-31", "admin");

    EXPECT_EQ(local_restore_note(copy),
              "The copy was made when the books were not closed at all; they are closed up to "
              "2026-03-31 now and stay so after the restore. The copy's entries stand as they were "
              "when it was made, and nothing up to 2026-03-31 can be posted or voided.");
    restore_local_backup(copy, "admin");
    EXPECT_EQ(lock_date(), "2026-03-31");
    EXPECT_EQ(q1("SELECT voided FROM journal WHERE id = ?", {march})->i("voided"), 0);  // as in the copy
    EXPECT_EQ(error_of([&] { record_income("2026-03-20", 5, acc("4000"), acc("1000")); }),
              "The books are closed up to 2026-03-31.");
    EXPECT_EQ(error_of([&] { void_journal(march); }), "The books are closed up to 2026-03-31.");
    EXPECT_NE(audit_log(1).at(0).details.find("closed up to 2026-03-31 kept"), std::string::npos);

    // a copy closed further than the book keeps its own date, and there is nothing to tell
    set_lock_date("2026-04-30", "admin");
    set_now("2026-06-16T18:00:00");
    std::string later = auto_backup().path;
    set_lock_date("2026-03-31", "admin");
    EXPECT_EQ(local_restore_note(later), "");
    restore_local_backup(later, "admin");
    EXPECT_EQ(lock_date(), "2026-04-30");
}

TEST_F(Backups, AKilledCopysPartFileIsGoneAfterTheNextButAWriterAtWorkKeepsItsOwn) {
    fs::create_directories(backups_dir());
    // left by killed copies on earlier days (no writer holds them)
    for (const char* name : {"finance-daily-2026-06-13.db.part", "finance-weekly-2026-W24.db.part"})
        std::ofstream(in_folder(name)) << std::string(4096, 'x');
    // one that another program is writing at this moment
    std::string busy = in_folder("finance-daily-2026-06-14.db.part");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t writer = fork();
    if (writer == 0) {
        int fd = ::open(busy.c_str(), O_WRONLY | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        (void)!::write(pipe_fds[1], "r", 1);
        ::pause();
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(pipe_fds[0], &ready, 1), 1);
    auto_backup();
    EXPECT_FALSE(fs::exists(in_folder("finance-daily-2026-06-13.db.part")));
    EXPECT_FALSE(fs::exists(in_folder("finance-weekly-2026-W24.db.part")));
    EXPECT_TRUE(fs::exists(busy));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    auto_backup();  // its writer is gone now
    EXPECT_FALSE(fs::exists(busy));
    for (const auto& [name, content] : files_in(backups_dir()))
        EXPECT_FALSE(name.ends_with(".part")) << name;
}

TEST_F(Backups, ACopyKilledAnywhereLeavesAtMostOnePartFileAndTheNextRemovesIt) {
    // a book large enough for the copy to take a while
    tx([&] {
        for (int i = 0; i < 3000; ++i)
            record_income("2026-05-01", 100 + i, acc("4000"), acc("1000"), std::string(200, 'm'));
    });
    close_db();
    for (int k = 0; k < 12; ++k) {
        pid_t child = fork();
        if (child == 0) {
            try {
                set_now("2026-06-" + std::to_string(10 + k) + "T18:00:00");
                auto_backup();
            } catch (...) {
            }
            _exit(0);
        }
        ::usleep(static_cast<useconds_t>(2000 + 3000 * k));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        int parts = 0;
        if (fs::exists(backups_dir()))
            for (const auto& [name, content] : files_in(backups_dir())) parts += name.ends_with(".part");
        EXPECT_LE(parts, 1) << "after kill " << k;
    }
    auto_backup();
    for (const auto& [name, content] : files_in(backups_dir())) EXPECT_FALSE(name.ends_with(".part")) << name;
}
