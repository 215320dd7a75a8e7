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

#include "store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// "<reason>: <copy's path>", as for any file that cannot be written.
[[noreturn]] void copy_failed(const std::string& path, const std::string& why) {
    throw Error(why + ": " + path);
}

void close_quietly(sqlite3* db) {
    if (db) sqlite3_close_v2(db);
}

// Flushes a finished file's data, or its folder's entries, to the disk.
bool flush_path(const std::string& path, bool folder) {
    int fd = ::open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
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
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= 2 * sql::BUSY_TIMEOUT_MS) break;
        sqlite3_sleep(20);
    }
    int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return finish;
    return rc;
}

}  // namespace

void copy_book(const std::string& path) {
    connect();
    const char* name = sqlite3_db_filename(sql::handle(), "main");
    const std::string source = name ? name : "";
    const fs::path target = fs::absolute(path);
    // written beside the copy under a name of its own, readable and writable by its owner only
    const std::string temp = target.string() + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) copy_failed(target.string(), std::strerror(errno));
    bool owner_only = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!owner_only) {
        ::unlink(temp.c_str());
        copy_failed(target.string(), std::strerror(errno));
    }
    auto drop_temp = [&] { ::unlink(temp.c_str()); };

    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string why;
    int rc = SQLITE_OK;
    if (!source.empty()) {
        // a connection of its own: it sees only committed work, whatever this one holds open
        rc = sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) sqlite3_busy_timeout(src, sql::BUSY_TIMEOUT_MS);
    }
    if (rc == SQLITE_OK) rc = sqlite3_open_v2(temp.c_str(), &dst, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dst, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF", nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK) rc = copy_pages(dst, src ? src : sql::handle());
    if (rc != SQLITE_OK) {
        // the system's own reason when writing failed ("File too large", "No space left ...")
        int sys = dst ? sqlite3_system_errno(dst) : 0;
        why = sys ? std::strerror(sys)
                  : dst ? sqlite3_errmsg(dst) : src ? sqlite3_errmsg(src) : "out of memory";
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) why = "Another program kept the book busy";
    }
    close_quietly(dst);
    close_quietly(src);
    if (rc != SQLITE_OK) {
        drop_temp();
        copy_failed(target.string(), why);
    }
    if (!flush_path(temp, false)) {
        why = std::strerror(errno);
        drop_temp();
        copy_failed(target.string(), why);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        drop_temp();
        copy_failed(target.string(), why);
    }
    flush_path(target.parent_path().string(), true);
}

}  // namespace core
