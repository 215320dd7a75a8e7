// Erasure of the recorded activity of the open book, after a safety copy of the file.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

const char* const ACTIVITY_TABLES[] = {"journal_lines", "journal",     "documents", "efris_queue",
                                       "payroll",       "stock_moves", "audit_log"};
const char* const MASTER_TABLES[] = {"contacts", "items", "employees",
                                     "assets",   "recurring", "budgets"};

bool table_exists(const std::string& name) {
    return q1("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).has_value();
}

[[noreturn]] void system_failure(const std::string& path, int err) {
    throw Error(std::string(std::strerror(err)) + ": " + path);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool flush_to_disk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Byte-for-byte copy, flushed to disk and closed; returns 0 or the error number.
int copy_file_bytes(const std::string& from, const std::string& to) {
    File in(std::fopen(from.c_str(), "rb"));
    if (!in) return errno;
    File out(std::fopen(to.c_str(), "wb"));
    if (!out) return errno;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0)
        if (std::fwrite(buf, 1, n, out.get()) != n) return errno ? errno : EIO;
    if (std::ferror(in.get())) return errno ? errno : EIO;
    if (!flush_to_disk(out.get())) return errno;
    if (std::fclose(out.release()) != 0) return errno;
    return 0;
}

// A copy through SQLite's backup API, for a book in WAL mode whose file alone may lack
// the latest commits; returns 0 or throws with SQLite's message.
int copy_through_backup(const std::string& to) {
    sqlite3* dst = nullptr;
    if (sqlite3_open(to.c_str(), &dst) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(dst);
        sqlite3_close(dst);
        throw DbError(msg + ": " + to);
    }
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", sql::handle(), "main");
    int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dst);
    if (b) rc = sqlite3_backup_finish(b) == SQLITE_OK && rc == SQLITE_DONE ? SQLITE_OK : rc;
    std::string msg = sqlite3_errmsg(dst);
    sqlite3_close(dst);
    if (rc != SQLITE_OK) throw DbError(msg + ": " + to);
    return 0;
}

bool in_wal_mode() {
    auto r = q1("PRAGMA journal_mode");
    return r && r->s("journal_mode") == "wal";
}

// Copies the book to `part`, then gives it its name; returns 0 or the error number.
int copy_and_name(const std::string& part, const std::string& path) {
    int fd = open_private(part);  // the copy is the user's alone, as the book is
    if (fd < 0) return errno;
    ::close(fd);
    int err = in_wal_mode() ? copy_through_backup(part) : copy_file_bytes(db_path(), part);
    if (err != 0) return err;
    std::error_code ec;
    fs::rename(part, path, ec);
    return ec.value();
}

// Writes the copy under a temporary name and renames it when complete, so the copy's
// name never shows a partial file, and a failed copy leaves no partial file behind.
// A read scope keeps other writers out meanwhile.
void write_safety_copy(const std::string& path) {
    const std::string part = path + ".part";
    auto drop_part = [&] {
        std::error_code ignored;
        fs::remove(part, ignored);
    };
    tx([&] {
        q1("SELECT COUNT(*) FROM sqlite_master");  // takes the shared lock
        int err = 0;
        try {
            err = copy_and_name(part, path);
        } catch (...) {
            drop_part();
            throw;
        }
        if (err != 0) {
            drop_part();
            system_failure(path, err);
        }
    });
}

std::vector<std::string> tables_to_empty(bool keep_masters) {
    std::vector<std::string> out;
    for (const char* t : ACTIVITY_TABLES)
        if (table_exists(t)) out.emplace_back(t);
    if (!keep_masters)
        for (const char* t : MASTER_TABLES)
            if (table_exists(t)) out.emplace_back(t);
    return out;
}

void empty_tables_tx(const std::vector<std::string>& tables) {
    const bool counters = table_exists("sqlite_sequence");
    for (const auto& t : tables) {
        ex("DELETE FROM \"" + t + "\"");  // names from the fixed lists above
        if (counters) ex("DELETE FROM sqlite_sequence WHERE name = ?", {t});
    }
}

// One transaction with foreign keys off; they are switched on again whatever happens.
void empty_tables(const std::vector<std::string>& tables) {
    sql::script("PRAGMA foreign_keys = OFF");
    try {
        tx([&] { empty_tables_tx(tables); });
    } catch (...) {
        sql::script("PRAGMA foreign_keys = ON");
        throw;
    }
    sql::script("PRAGMA foreign_keys = ON");
}

void reset_kept_masters() {
    if (table_exists("items")) ex("UPDATE items SET qty = 0");
    if (table_exists("assets")) ex("UPDATE assets SET accum_dep = 0, last_dep_period = NULL");
    if (table_exists("recurring")) ex("UPDATE recurring SET last_applied = NULL");
}

void require_nothing_pending() {
    connect();
    if (sql::depth() > 0 || !sqlite3_get_autocommit(sql::handle()))
        throw Error("Finish the open transaction before erasing data.");
}

}  // namespace

// "before-erase-YYYYMMDD-HHMMSS.db"; a second erasure within the same second gets "-2", "-3"…
// so no earlier safety copy is ever replaced.
std::string safety_copy_path() {
    const fs::path dir = fs::absolute(data_dir());
    const std::string stem = "before-erase-" + stamp_compact();
    fs::path path = dir / (stem + ".db");
    for (int n = 2; fs::exists(path); ++n) path = dir / (stem + "-" + std::to_string(n) + ".db");
    return path.string();
}

std::string erase_data(bool keep_masters, const std::string& username) {
    const std::string copy = safety_copy_path();
    require_nothing_pending();
    write_safety_copy(copy);
    empty_tables(tables_to_empty(keep_masters));
    if (keep_masters) reset_kept_masters();
    set_setting("next_invoice_no", "1");
    log_audit(username, "Erased data", keep_masters ? "keep_masters=True" : "keep_masters=False");
    return copy;
}

}  // namespace core
