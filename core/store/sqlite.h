// Thin wrapper over SQLite's C API: one connection, cached prepared statements,
// values always bound. The engine reaches it through q, q1, ex (store.h) and tx (quorvel.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exact.h"
#include "store/row.h"

struct sqlite3;
struct sqlite3_stmt;

namespace core::sql {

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
// A set of ids marked in a byte per id from lo to hi.
struct IdMarks {
    std::int64_t lo = 1, hi = 0;
    const char* ok = nullptr;
};
// While set (non-null), the SQL function marked(id) is 1 for the ids that `marks` marks and 0
// for every other; it lets one scan skip rows of a set found beforehand without a join.
// Each thread sets its own.
void set_marks(const IdMarks* marks);

// A result row read in place, without copying: for the reports' long scans.
class Cursor {
public:
    explicit Cursor(sqlite3_stmt* st) : st_(st) {}
    std::int64_t i(int col) const;
    double d(int col) const;  // null reads as 0
    Exact exact(int col) const;  // a sum of units (or exact_units' text); null reads as 0
    Money money(int col) const;  // a column of units; null reads as 0
    bool null(int col) const;
    Value value(int col) const;  // as a Row would hold it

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
void scan(const std::string& sql, const Params& params, const std::function<void(const Cursor&)>& fn);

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

inline constexpr const char* BUSY_MESSAGE =
    "Another program is writing to the book; nothing was recorded. Try again in a moment.";
inline constexpr const char* FULL_MESSAGE = "The disk is full; nothing was recorded.";
// How long a statement, or a whole write scope, waits for another connection's lock.
inline constexpr int BUSY_TIMEOUT_MS = 5000;
// The user's words for a failure SQLite reported with `code` on `db` (the book's path from
// the connection): every failure of the disk, the file or a lock is worded by the engine;
// only a constraint or an error in the program's own SQL keeps SQLite's text.
std::string failure_words(sqlite3* db, int code);

// While one is alive, this thread's statements do not wait for another connection's lock: a
// busy book fails at once (a best-effort note that must not hold up what only reads).
class NoWait {
public:
    NoWait();
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    bool before_;
};

// Fault injection for tests: the `nth` SQLite call made through this wrapper on the book's
// connection from now on (1 for the next) fails as if SQLite had returned `code` (SQLITE_FULL,
// SQLITE_IOERR, SQLITE_BUSY ...); 0 turns it off. Returns how many calls were counted since
// the last arming, so a test can tell when an operation ran out of calls to fail.
void fail_call(long nth, int code);
long calls_counted();

}  // namespace core::sql
