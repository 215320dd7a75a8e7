// Thin wrapper over SQLite's C API: one connection, cached prepared statements,
// values always bound. The engine reaches it through q, q1, ex (store.h) and tx (quorvel.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace core::sql {

// Opens the book file (creating it), foreign keys on, 5-second busy timeout. The connection
// is for one thread at a time.
void open(const std::string& path);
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
    bool null(int col) const;
    Value value(int col) const;  // as a Row would hold it

private:
    sqlite3_stmt* st_;
};
// Runs the jobs, which only read, at the same time on up to 8 threads (this one among them),
// each thread with its own read-only connection to the book file. Only while the book's
// connection holds no open transaction (readers would miss its uncommitted writes) and the
// book is a file; otherwise one after another here. Rethrows the first job's error after all
// have ended. The connections are kept for the next call and closed with the book.
void in_parallel(const std::vector<std::function<void()>>& jobs);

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
void begin_scope();
void end_scope(bool ok);

}  // namespace core::sql
