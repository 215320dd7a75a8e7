// The SQLite store: a book file behind the Store interface (store_api.h). Private to
// core/store/ (and the tests that reach into the connection). Underneath, a thin wrapper over
// SQLite's C API: one connection, cached prepared statements, values always bound.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exact.h"
#include "store/row.h"
#include "store/store_api.h"

struct sqlite3;
struct sqlite3_stmt;

namespace core {

// The open book file as a Store. The connection itself is the wrapper's below: there is one
// book file open at a time in a process.
class SqliteStore final : public Store {
public:
    // Opens the book file (creating it); there is one at a time: the wrapper's one connection.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    Dialect dialect() const override { return Dialect::sqlite; }
    std::string location() const override;
    bool is_file() const override { return true; }

    void run(const std::string& sql, const Params& params,
             const std::function<void(const Row&)>& row) override;
    std::optional<Row> first(const std::string& sql, const Params& params) override;
    std::int64_t exec(const std::string& sql, const Params& params) override;
    void scan(const std::string& sql, const Params& params,
              const std::function<void(const Cursor&)>& fn) override;
    void script(const std::string& sql) override;

    void begin_write() override;
    void end_write(bool ok) override;
    int write_depth() const override;
    bool write_lost() const override;
    bool retry(const DbError&, int) override { return false; }  // writers queue for the lock
    void begin_read() override;
    void end_read() override;

    Failure classify(const DbError& e) const override;
    void set_no_wait(bool on) override;
    bool no_wait() const override;

    int stored_version() override;
    void set_stored_version(int version) override;
    void upgrade_schema(int from, int to) override;
    bool has_table(const std::string& table) override;
    bool has_column(const std::string& table, const std::string& column) override;
    std::vector<std::string> tables() override;

    std::string plan(PlanHint hint) const override;
    std::string unindexed(const std::string& expr) const override { return "+" + expr; }
    std::string marked(const std::string& column) const override {
        return "marked(" + column + ")";
    }
    void set_marks(const IdMarks* marks) override;

    void in_parallel(const std::vector<std::function<void()>>& jobs) override;

    void write_book_file(const std::string& temp, const std::string& shown) override;
    void copy_from(Store& source) override;
    std::vector<std::string> integrity_problems() override;
    void compact() override;
    void reset_counters(const std::vector<std::string>& tables) override;
    void unchecked_write(const std::function<void()>& body) override;
    void overwrite_deleted(bool on) override;
    std::int64_t cap_page_cache(std::int64_t kib) override;
};

// The SQLite dialect's numbered schema steps from + 1 .. to, in the open scope
// (store_sqlite_schema.cpp).
void _sqlite_upgrade_steps(int from, int to);

}  // namespace core

namespace core::sql {

using core::BUSY_MESSAGE;
using core::BUSY_TIMEOUT_MS;
using core::FULL_MESSAGE;
using core::IdMarks;

// Opens the book file (creating it), foreign keys on, 5-second busy timeout. The connection
// is for one thread at a time.
void open(const std::string& path);
// Writes an empty database of one page into the existing empty file `path` and flushes it.
void make_empty_file(const std::string& path);
// Finalises cached statements and closes the connection; no-op when none is open.
void close();
bool is_open();
sqlite3* handle();  // the open connection; opens nothing

// Runs one statement with bound values; calls `row` for each result row.
void run(const std::string& sql, const Params& params, const std::function<void(const Row&)>& row);
// While set (non-null), the SQL function marked(id) is 1 for the ids that `marks` marks and 0
// for every other; it lets one scan skip rows of a set found beforehand without a join.
// Each thread sets its own.
void set_marks(const IdMarks* marks);

// A result row read in place, without copying: for the reports' long scans.
class Cursor final : public core::Cursor {
public:
    explicit Cursor(sqlite3_stmt* st) : st_(st) {}
    std::int64_t i(int col) const override;
    double d(int col) const override;
    Exact exact(int col) const override;  // a sum of units (or exact_units' text)
    Money money(int col) const override;
    bool null(int col) const override;
    Value value(int col) const override;

private:
    sqlite3_stmt* st_;
};
// Runs the jobs, which only read, each to its end; rethrows the first job's error after all
// have ended. A job that tries to write fails, and so does one that opens a scope. All jobs
// read the same committed state as the calling thread's open read scope (one is opened for
// the call when none is): on up to 8 threads (this one among them), each with its own
// read-only connection locked on that state before the first job runs; one after another here
// when that cannot be had at once (a writer is about to commit), the book is not a file, a
// write scope is open, or the machine has one CPU. The connections are kept for the next call
// and closed with the book.
void in_parallel(const std::vector<std::function<void()>>& jobs);
// Books smaller than this (8 MiB unless changed) run their jobs one after another: opening
// reader connections costs more than they save. Tests set 0 to run every book in parallel.
void set_parallel_from_bytes(std::int64_t bytes);

// A read transaction: while the outermost one is alive, every statement of this thread reads
// one committed state of the book (no other connection can commit meanwhile, and a writer
// waits for it to end). Nests freely; inside a write scope, or inside a job of in_parallel,
// it does nothing (those already see one state).
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    bool counted_ = false;
};

// Runs one statement and calls `fn` for each row as it is stepped.
void scan(const std::string& sql, const Params& params,
          const std::function<void(const core::Cursor&)>& fn);

// Runs one statement up to its first row only.
std::optional<Row> first(const std::string& sql, const Params& params);
// Runs one statement and returns the last inserted row id.
std::int64_t exec(const std::string& sql, const Params& params);
// Runs SQL text without parameters (may hold several statements).
void script(const std::string& sql);

// Nesting depth of open atomic scopes (0 when none).
int depth();
// The outermost scope takes the book's write lock at once, waiting up to the busy timeout
// for another connection's write to end; after that it fails with BUSY_MESSAGE.
void begin_scope();
void end_scope(bool ok);

// True when the outermost scope's transaction is gone (SQLite rolled it back by itself).
bool scope_lost();
// The user's words for a failure SQLite reported with `code` on `db` (the book's path from
// the connection): every failure of the disk, the file or a lock is worded by the engine;
// only a constraint or an error in the program's own SQL keeps SQLite's text.
std::string failure_words(sqlite3* db, int code);

// While set, this thread's statements do not wait for another connection's lock.
void set_no_wait(bool on);
bool no_wait();

// Fault injection for tests: the `nth` SQLite call made through this wrapper on the book's
// connection from now on (1 for the next) fails as if SQLite had returned `code` (SQLITE_FULL,
// SQLITE_IOERR, SQLITE_BUSY ...); 0 turns it off. Returns how many calls were counted since
// the last arming, so a test can tell when an operation ran out of calls to fail.
void fail_call(long nth, int code);
long calls_counted();

}  // namespace core::sql
