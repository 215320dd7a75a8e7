// A complete, consistent copy of the open book, taken while other programs may be writing.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

void close_quietly(sqlite3* db) {
    if (db) sqlite3_close_v2(db);
}

// Copies every page of `src` into `dst` in one step of the backup interface: the source's
// read lock is held for the whole copy, so it is of one committed state and never restarts
// because another connection committed meanwhile (a writer waits for the copy instead). A
// writer about to commit keeps the lock away for a moment: that is waited out.
int copy_pages(sqlite3* dst, sqlite3* src) {
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) return sqlite3_errcode(dst);
    int rc = SQLITE_OK;
    for (int waited = 0;; waited += 20) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= sql::BUSY_TIMEOUT_MS) break;
        sqlite3_sleep(20);
    }
    int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return finish;
    return rc;
}

}  // namespace

bool _sound_book_file(const std::string& path) {
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            sound = t && std::strcmp(reinterpret_cast<const char*>(t), "ok") == 0 &&
                    sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        st = nullptr;
        if (sound && sqlite3_prepare_v2(db, "SELECT 1 FROM journal LIMIT 1", -1, &st, nullptr) !=
                         SQLITE_OK)
            sound = false;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return sound;
}

void copy_book(const std::string& path) {
    connect();
    const char* name = sqlite3_db_filename(sql::handle(), "main");
    const std::string source = name ? name : "";
    const fs::path target = fs::absolute(path);
    // written beside the copy under a name of its own, readable and writable by its owner only
    WholeFile file(target.string());
    const std::string& temp = file.temp_path();

    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string why;
    int rc = SQLITE_OK;
    if (!source.empty()) {
        // a connection of its own: it sees only committed work, whatever this one holds open
        rc = sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) sqlite3_busy_timeout(src, sql::BUSY_TIMEOUT_MS);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(temp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dst, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF", nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK) rc = copy_pages(dst, src ? src : sql::handle());
    if (rc != SQLITE_OK) {
        // the system's own reason when writing failed ("File too large", "No space left ...")
        int sys = dst ? sqlite3_system_errno(dst) : 0;
        why = sys ? _file_failure(target.string(), sys)
                  : sql::failure_words(dst ? dst : src, rc) + ": " + target.string();
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) why = sql::BUSY_MESSAGE;
    }
    close_quietly(dst);
    close_quietly(src);
    if (rc != SQLITE_OK) throw Error(why);
    file.commit(
        [&](const std::string& written) {
            if (!_sound_book_file(written))
                throw Error("The copy did not read back whole: " + target.string());
        },
        false);
}

}  // namespace core
