// The SQLite store's members over the wrapper's one connection, and the operations on closed
// book files (each on a connection of its own).
#include "store/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "store/book.h"
#include "store/store_sqlite.h"

namespace core {

namespace {

// What each open read scope of this thread took (a read inside a write scope takes nothing).
thread_local std::vector<std::unique_ptr<sql::ReadScope>> t_reads;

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
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= BUSY_TIMEOUT_MS) break;
        sqlite3_sleep(20);
    }
    int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return finish;
    return rc;
}

std::vector<std::string> integrity_rows(sqlite3* db) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return {"error"};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(st, 0);
        rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) rows.emplace_back("error");
    return rows;
}

bool file_has_table(sqlite3* db, const char* name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                           &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// A sound book: SQLite's integrity check finds nothing and it holds the book's tables.
bool sound(sqlite3* db) {
    return integrity_rows(db) == std::vector<std::string>{"ok"} && file_has_table(db, "settings") &&
           file_has_table(db, "journal");
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

Store& store() {
    return book().store();
}

// A read scope opens no book: begun before the book is open, it is no scope at all; when the
// book was closed (and maybe opened again) inside it, it ends nothing of the book open now.
ReadScope::ReadScope() {
    if (!book_is_open()) return;
    store_ = &book().store();
    store_->begin_read();
}
ReadScope::~ReadScope() {
    if (store_ && book_is_open() && &book().store() == store_) store_->end_read();
}

NoWait::NoWait() : before_(store().no_wait()) {
    store().set_no_wait(true);
}
NoWait::~NoWait() {
    if (book_is_open()) book().store().set_no_wait(before_);
}

// ===================================================================== the open book

// A book opened again starts out waiting for locks as usual.
SqliteStore::SqliteStore(const std::string& path) {
    if (sql::is_open()) throw Error("Another book is open already.");
    sql::open(path);
    sql::set_no_wait(false);
}
SqliteStore::~SqliteStore() {
    sql::close();
}

std::string SqliteStore::location() const {
    const char* name = sql::handle() ? sqlite3_db_filename(sql::handle(), "main") : nullptr;
    return name ? name : "";
}

void SqliteStore::run(const std::string& text, const Params& params,
                      const std::function<void(const Row&)>& row) {
    sql::run(text, params, row);
}
std::optional<Row> SqliteStore::first(const std::string& text, const Params& params) {
    return sql::first(text, params);
}
std::int64_t SqliteStore::exec(const std::string& text, const Params& params) {
    return sql::exec(text, params);
}
void SqliteStore::scan(const std::string& text, const Params& params,
                       const std::function<void(const Cursor&)>& fn) {
    sql::scan(text, params, fn);
}
void SqliteStore::script(const std::string& text) {
    sql::script(text);
}

void SqliteStore::begin_write() {
    sql::begin_scope();
}
void SqliteStore::end_write(bool ok) {
    sql::end_scope(ok);
}
int SqliteStore::write_depth() const {
    return sql::depth();
}
bool SqliteStore::write_lost() const {
    return sql::scope_lost();
}
void SqliteStore::begin_read() {
    t_reads.push_back(std::make_unique<sql::ReadScope>());
}
void SqliteStore::end_read() {
    if (!t_reads.empty()) t_reads.pop_back();
}

// By the primary result code: an extended code adds its detail in the bits above the low 8.
Failure SqliteStore::classify(const DbError& e) const {
    if (e.what() == std::string(FULL_MESSAGE)) return Failure::full;  // ENOSPC under an I/O error
    switch (e.code() & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_PROTOCOL:
            return Failure::busy;
        case SQLITE_FULL:
            return Failure::full;
        case SQLITE_CONSTRAINT:
            return Failure::constraint;
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_INTERRUPT:
            return Failure::fatal;
        default:
            return Failure::program;
    }
}

void SqliteStore::set_no_wait(bool on) {
    sql::set_no_wait(on);
}
bool SqliteStore::no_wait() const {
    return sql::no_wait();
}

int SqliteStore::stored_version() {
    return static_cast<int>(sql::first("PRAGMA user_version", {})->i("user_version"));
}
void SqliteStore::set_stored_version(int version) {
    sql::script("PRAGMA user_version = " + std::to_string(version));
}
void SqliteStore::upgrade_schema(int from, int to) {
    _sqlite_upgrade_steps(from, to);
}

bool SqliteStore::has_table(const std::string& table) {
    return sql::first("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?",
                      {table})
        .has_value();
}

bool SqliteStore::has_column(const std::string& table, const std::string& column) {
    return sql::first("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE",
                      {table, column})
        .has_value();
}

// Parents first: a table comes after every table its foreign keys name (a reference to
// itself or round a cycle does not hold it back for ever).
std::vector<std::string> SqliteStore::tables() {
    std::vector<std::string> names;
    std::map<std::string, std::set<std::string>> parents;
    sql::run(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
        "ORDER BY name",
        {}, [&](const Row& r) { names.push_back(r.s("name")); });
    for (const auto& t : names)
        sql::run("SELECT \"table\" AS parent FROM pragma_foreign_key_list(?)", {t},
                 [&](const Row& r) {
                     if (r.s("parent") != t) parents[t].insert(r.s("parent"));
                 });
    std::vector<std::string> out;
    std::set<std::string> placed;
    while (out.size() < names.size()) {
        bool moved = false;
        for (const auto& t : names) {
            if (placed.count(t)) continue;
            bool ready = std::all_of(parents[t].begin(), parents[t].end(), [&](const auto& p) {
                return placed.count(p) || std::find(names.begin(), names.end(), p) == names.end();
            });
            if (!ready) continue;
            out.push_back(t);
            placed.insert(t);
            moved = true;
        }
        if (!moved)  // a cycle: the rest in name order
            for (const auto& t : names)
                if (placed.insert(t).second) out.push_back(t);
    }
    return out;
}

std::string SqliteStore::plan(PlanHint hint) const {
    switch (hint) {
        case PlanHint::lines_by_account:
            return "INDEXED BY ix_lines_account_sums";
        case PlanHint::lines_by_journal:
            return "INDEXED BY ix_lines_journal";
    }
    return "";
}

void SqliteStore::set_marks(const IdMarks* marks) {
    sql::set_marks(marks);
}

void SqliteStore::in_parallel(const std::vector<std::function<void()>>& jobs) {
    sql::in_parallel(jobs);
}

void SqliteStore::write_book_file(const std::string& temp, const std::string& shown) {
    const std::string source = location();
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string why;
    int rc = SQLITE_OK;
    if (!source.empty()) {
        // a connection of its own: it sees only committed work, whatever this one holds open
        rc = sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) sqlite3_busy_timeout(src, BUSY_TIMEOUT_MS);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(temp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(dst, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF", nullptr,
                          nullptr, nullptr);
    if (rc == SQLITE_OK) rc = copy_pages(dst, src ? src : sql::handle());
    if (rc != SQLITE_OK) {
        // the system's own reason when writing failed ("File too large", "No space left ...")
        int sys = dst ? sqlite3_system_errno(dst) : 0;
        why = sys ? _file_failure(shown, sys)
                  : sql::failure_words(dst ? dst : src, rc) + ": " + shown;
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) why = BUSY_MESSAGE;
    }
    close_quietly(dst);
    close_quietly(src);
    if (rc != SQLITE_OK) throw Error(why);
}

// Row by row through the interface, so that the source may be any store.
void SqliteStore::copy_from(Store& source) {
    source.begin_read();
    try {
        auto from = source.tables();
        auto to = tables();
        std::sort(from.begin(), from.end());
        std::sort(to.begin(), to.end());
        if (from != to)
            throw Error("The two books do not hold the same tables; nothing was copied.");
        auto order = tables();
        sql::begin_scope();
        try {
            sql::script("PRAGMA defer_foreign_keys = ON");
            for (auto t = order.rbegin(); t != order.rend(); ++t)
                sql::exec("DELETE FROM " + quoted(*t), {});
            for (const auto& t : order) {
                std::string insert;
                source.run("SELECT * FROM " + quoted(t), {}, [&](const Row& r) {
                    if (insert.empty()) {
                        std::string cols, marks;
                        for (const auto& c : r.columns()) {
                            cols += (cols.empty() ? "" : ", ") + quoted(c);
                            marks += marks.empty() ? "?" : ", ?";
                        }
                        insert =
                            "INSERT INTO " + quoted(t) + "(" + cols + ") VALUES (" + marks + ")";
                    }
                    sql::exec(insert, r.values());
                });
            }
            sql::end_scope(true);
        } catch (...) {
            if (sql::depth() > 0) sql::end_scope(false);
            throw;
        }
    } catch (...) {
        source.end_read();
        throw;
    }
    source.end_read();
}

std::vector<std::string> SqliteStore::integrity_problems() {
    std::vector<std::string> out;
    sql::run("PRAGMA integrity_check", {}, [&](const Row& r) {
        if (r[0].as_text() != "ok") out.push_back(r[0].as_text());
    });
    return out;
}

void SqliteStore::compact() {
    sql::script("VACUUM");
}

void SqliteStore::overwrite_deleted(bool on) {
    sql::run(on ? "PRAGMA secure_delete = ON" : "PRAGMA secure_delete = OFF", {}, nullptr);
}

std::int64_t SqliteStore::cap_page_cache(std::int64_t kib) {
    if (kib <= 0) return 0;
    // SQLite's cache_size is pages when positive, KiB when negative
    std::int64_t was = 0, page = 4096;
    sql::run("PRAGMA cache_size", {}, [&](const Row& r) { was = r[0].as_int(); });
    sql::run("PRAGMA page_size", {}, [&](const Row& r) { page = r[0].as_int(); });
    sql::run("PRAGMA cache_size = " + std::to_string(-kib), {}, nullptr);
    return was < 0 ? -was : was * page / 1024;
}

void SqliteStore::reset_counters(const std::vector<std::string>& tables) {
    if (!has_table("sqlite_sequence")) return;
    for (const auto& t : tables) sql::exec("DELETE FROM sqlite_sequence WHERE name = ?", {t});
}

// Foreign keys are off for the one transaction (SQLite switches them only outside one) and on
// again after it. Switching them on touches no file; should it fail all the same, the
// connection is closed so that the next one opens with them on.
void SqliteStore::unchecked_write(const std::function<void()>& body) {
    auto keys_on = []() noexcept {
        if (sqlite3_exec(sql::handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            close_db();
    };
    if (sql::depth() > 0 || !sqlite3_get_autocommit(sql::handle()))
        throw Error("Finish the open transaction first.");
    sql::script("PRAGMA foreign_keys = OFF");
    try {
        tx(body);
    } catch (...) {
        keys_on();
        throw;
    }
    keys_on();
}

// ===================================================================== closed book files

bool _sound_book_file(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        ok = integrity_rows(db) == std::vector<std::string>{"ok"};
        sqlite3_stmt* st = nullptr;
        if (ok &&
            sqlite3_prepare_v2(db, "SELECT 1 FROM journal LIMIT 1", -1, &st, nullptr) != SQLITE_OK)
            ok = false;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok;
}

bool _sound_book_bytes(const std::string& bytes) {
    static const std::string MAGIC("SQLite format 3\0", 16);
    if (bytes.size() < 512 || bytes.compare(0, MAGIC.size(), MAGIC) != 0) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    bool ok = buf != nullptr;
    if (ok) {
        std::memcpy(buf, bytes.data(), bytes.size());
        ok = sqlite3_deserialize(db, "main", buf, bytes.size(), bytes.size(),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) ==
             SQLITE_OK;
    }
    if (ok) ok = sound(db);
    sqlite3_close(db);
    return ok;
}

std::optional<std::map<std::string, std::string>> _book_file_settings(
    const std::string& path, const std::vector<std::string>& keys) {
    std::optional<std::map<std::string, std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) ==
            SQLITE_OK) {
            out.emplace();
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                auto text = [&](int i) {
                    const auto* t = sqlite3_column_text(st, i);
                    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                };
                std::string key = text(0);
                if (std::find(keys.begin(), keys.end(), key) != keys.end()) (*out)[key] = text(1);
            }
            if (rc != SQLITE_DONE) out.reset();
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void _write_book_file_setting(const std::string& path, const std::string& key,
                              const std::string& value) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db,
                                "INSERT INTO settings(key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    std::string why = rc == SQLITE_OK ? "" : sql::failure_words(db, rc);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw Error(why);
}

}  // namespace core
