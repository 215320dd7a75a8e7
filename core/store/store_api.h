// The store a book lives in, as the engine sees it: one abstract interface that the SQLite
// store (store_sqlite*) implements for a book file and a server store implements for a
// database shared by several workstations. The engine reaches the open book's store through
// store() only; nothing outside core/store/ knows which one it is.
//
// THE CONTRACT (every implementation keeps all of it; the engine relies on nothing more)
//
// Statements. The engine's SQL is the subset both SQLite and PostgreSQL accept: `?`
// placeholders numbered by position, each bound to a Value (null, integer, real, text, or Money
// bound as its integer units; never spliced into the text); ordinary joins, sub-selects,
// GROUP BY, CASE, COALESCE, NULLIF, `||`, `INSERT ... ON CONFLICT (...) DO UPDATE SET x =
// excluded.x`; no `INDEXED BY`, no `+column`, no catalogue tables, no PRAGMA. A store may
// rewrite the text for its dialect (placeholders, `IS` between values, an INSERT's id) but
// never its meaning. exec() returns the id of the row an INSERT made in a table keyed by
// `id` (0, or whatever the dialect gives, for any other statement). script() is the one way to
// run the dialect's own text (schema steps inside core/store/ only); it binds nothing.
// Integers come back as integers, money columns as integer units, text as text, null as
// null; a Row's column names are those of the SELECT list.
//
// Reads. Outside a write scope, every statement between begin_read() and the matching
// end_read() sees one committed state of the book (a snapshot): nothing another connection
// commits meanwhile shows, and what it committed before shows whole. Read scopes nest; inside a
// write scope they do nothing (the write scope already sees one state, with its own writes).
// A statement outside any scope sees some committed state of its own.
//
// Writes. begin_write()/end_write(ok) bracket one atomic scope. The outermost scope commits
// all of its writes when it ends with ok, or none of them: after any failure (of a statement,
// of the commit itself, of the disk or the connection) nothing of it is in the book, and the
// store is usable again for the next scope. Inner scopes are savepoints: one that ends with
// !ok undoes its own writes only, and the outer scope goes on. Writers of one book are
// serialised: the SQLite store takes the book's write lock when the outermost scope begins
// (waiting up to BUSY_TIMEOUT_MS for another writer); a server store runs each write at
// SERIALIZABLE. When a write fails only because another writer got in first (a serialisation
// failure or a deadlock), retry(e, attempt) says true, after a short pause, while the bounded
// attempts last: the engine's atomic scope then runs the whole body again from its start in a
// fresh scope (so a scope's body must have no effect outside the book before it ends). When a
// statement fails inside a scope, a store whose database aborts the whole transaction on any
// error (PostgreSQL) still lets the scope's inner savepoint or the outer rollback run: each
// statement of such a store runs under its own savepoint, or the store reports the scope as
// lost (write_lost()) so that the engine ends it instead of committing a silently empty one.
// write_lost() is true when the open outermost scope's transaction is gone (the database
// rolled it back by itself: a full disk, an I/O error, a lost connection).
//
// Errors. Every failure is thrown as DbError whose what() is the user's message and whose
// code() is the store's own (only the store that threw it reads it). classify() sorts it:
//   busy             another writer holds the book, or retries ran out: BUSY_MESSAGE (a server
//                    store may name another workstation), "nothing was recorded";
//   full             the disk of the book (or the server's) is full: FULL_MESSAGE;
//   constraint       a key, unique, not-null, check or reference rule refused one statement:
//                    the database's text; only that statement's effect is undone;
//   connection_lost  the connection or the file went away: LOST_MESSAGE; nothing of the open
//                    write scope was kept;
//   fatal            nothing more can be done with the book now: I/O, damage, out of memory,
//                    read-only, no permission, interrupted;
//   program          an error in the program's own SQL (syntax, unknown column, bindings).
// fatal() is true for busy, full, connection_lost and fatal, and whenever write_lost().
//
// Schema. stored_version() is the schema version the book carries (0 for a book made before
// versions were kept, or an empty database); set_stored_version() writes it inside the open
// write scope. upgrade_schema(from, to) runs this dialect's numbered steps from + 1 .. to, in
// order, inside the open write scope (step N brings version N - 1 to N, and its number never
// takes another meaning); a store that starts new books at the current version may create the
// whole schema of `to` at once when `from` is 0. has_table()/has_column() and tables() look at
// the book's own tables (has_table() counts a view of that name too; tables() lists them
// parents first: each table after those its references point to).
//
// Report planning. plan(hint) is text the engine places right after a table's name in FROM
// (the SQLite store names the index that reads fastest; another store gives ""); unindexed(e)
// is the expression `e` written so that the planner uses no index for it (or `e` itself).
// marked(column) is an SQL condition true exactly for the ids that this thread's set_marks()
// marks, false for every other; a store may evaluate it by a function, a temporary table or an
// array; with no marks set it is false for every id. reads_by_join() says that reports read faster
// by joining the lines to their counted entries in one statement (summing every account's
// lines grouped by account) than by marking the entries and reading each account's lines
// apart: so a server, where each statement is a round trip and the marks must first be sent;
// a book file reads each account's stretch of its covering index, several at once, faster.
//
// Bulk reads. in_parallel(jobs) runs jobs that only read, each to its end, and rethrows the
// first job's error after all have ended. All of them see the same committed state as the
// calling thread's open read scope (one is opened for the call when none is), whether the
// store runs them on several connections at once or one after another; a job that writes or
// opens a write scope fails.
//
// Copies. write_book_file(temp, shown) writes the committed state of the whole book (not what
// the open write scope holds) as a local book file into the existing empty file `temp`, while
// other writers may go on; the caller flushes and renames it; failures name the file `shown`.
// copy_from(source) replaces every row of this store's book by the rows of the same tables of
// `source` as of one committed state of `source`, in one write scope (all or nothing), keeping
// ids; the book's identity (its settings) is copied with it. Both books carry the same schema
// version first (the engine initialises the destination); a table that only one of them has
// is refused. Both work between any two stores: a server book backs up to an ordinary book file,
// and a book file moves onto a server.
//
// Upkeep. integrity_problems() is empty for a sound book, else the database's findings;
// compact() gives freed space back (outside any scope); reset_counters(tables) lets the
// emptied tables' ids start again from 1, inside the open write scope. unchecked_write(body)
// runs `body` as one outermost write scope in which reference rules are not enforced (emptying
// tables that point at one another); they are enforced again after it, whatever happened.
// overwrite_deleted(true) makes what later statements delete overwritten in the book's storage
// rather than only freed (for secrets taken out of the book; a store without such an option
// may do nothing).
// cap_page_cache(kib) keeps at most `kib` KiB of this thread's changed pages in memory until the
// commit (the rest wait in the book's own journal) and returns the cap it replaced, to be given
// back the same way after a large write; a store that keeps no changed pages of its own (a
// server) does nothing and returns 0, and a cap of 0 or less changes nothing.
//
// Locking. While a NoWait is alive on a thread, that thread's statements do not wait for
// another connection's lock: a busy book fails at once (for best-effort notes that must not
// hold up a read). A store's connection is used by one thread at a time; in_parallel's jobs get
// connections of their own.
//
// Changes to this header keep it source-compatible; a change that is not is noted here first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exact.h"
#include "base/value.h"
#include "store/row.h"

namespace core {

enum class Dialect { sqlite, postgresql };

enum class Failure { busy, full, constraint, connection_lost, fatal, program };

inline constexpr const char* BUSY_MESSAGE =
    "Another program is writing to the book; nothing was recorded. Try again in a moment.";
inline constexpr const char* FULL_MESSAGE = "The disk is full; nothing was recorded.";
inline constexpr const char* LOST_MESSAGE =
    "The connection to the book was lost; nothing was recorded.";
// How long a statement, or a whole write scope, waits for another connection's lock.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// A result row read in place, without copying: for the reports' long scans. Valid only inside
// the scan's callback.
class Cursor {
public:
    virtual std::int64_t i(int col) const = 0;
    virtual double d(int col) const = 0;  // null reads as 0
    virtual Exact exact(int col) const = 0;  // a sum of units; null reads as 0
    virtual Money money(int col) const = 0;  // a column of units; null reads as 0
    virtual bool null(int col) const = 0;
    virtual Value value(int col) const = 0;  // as a Row would hold it

protected:
    ~Cursor() = default;
};

// A set of ids marked in a byte per id from lo to hi (ok[id - lo] != 0).
struct IdMarks {
    std::int64_t lo = 1, hi = 0;
    const char* ok = nullptr;
};

// The reads the reports ask a store to plan its own way.
enum class PlanHint {
    lines_by_account,  // journal_lines read by account (and date), summing debit and credit
    lines_by_journal,  // journal_lines read in journal order
};

class Store {
public:
    virtual ~Store() = default;

    // ------------------------------------------------------------ what it is
    virtual Dialect dialect() const = 0;
    // The book's file path, or the server address without any password.
    virtual std::string location() const = 0;
    virtual bool is_file() const = 0;  // a local book file (copies and backups are files too)

    // ------------------------------------------------------------ statements
    // Runs one statement; calls `row` for each result row (`row` may be empty).
    virtual void run(const std::string& sql, const Params& params,
                     const std::function<void(const Row&)>& row) = 0;
    virtual std::optional<Row> first(const std::string& sql, const Params& params) = 0;
    virtual std::int64_t exec(const std::string& sql, const Params& params) = 0;
    // Calls `fn` for each row as it is read, without copying it.
    virtual void scan(const std::string& sql, const Params& params,
                      const std::function<void(const Cursor&)>& fn) = 0;
    // The dialect's own text, possibly several statements, nothing bound (core/store/ only).
    virtual void script(const std::string& sql) = 0;

    // ------------------------------------------------------------ scopes
    virtual void begin_write() = 0;
    virtual void end_write(bool ok) = 0;
    virtual int write_depth() const = 0;  // open write scopes (0 when none)
    virtual bool write_lost() const = 0;
    // Whether the outermost scope that failed with `e` on its `attempt`th run (1 for the first)
    // may be run again; pauses before saying true.
    virtual bool retry(const DbError& e, int attempt) = 0;
    virtual void begin_read() = 0;
    virtual void end_read() = 0;

    // ------------------------------------------------------------ errors and locking
    virtual Failure classify(const DbError& e) const = 0;
    bool fatal(const DbError& e) const {
        auto f = classify(e);
        return write_lost() || f == Failure::busy || f == Failure::full ||
               f == Failure::connection_lost || f == Failure::fatal;
    }
    virtual void set_no_wait(bool on) = 0;  // this thread's statements; see NoWait
    virtual bool no_wait() const = 0;

    // ------------------------------------------------------------ schema
    virtual int stored_version() = 0;
    virtual void set_stored_version(int version) = 0;
    virtual void upgrade_schema(int from, int to) = 0;
    virtual bool has_table(const std::string& table) = 0;
    virtual bool has_column(const std::string& table, const std::string& column) = 0;
    virtual std::vector<std::string> tables() = 0;

    // ------------------------------------------------------------ report planning
    virtual std::string plan(PlanHint hint) const = 0;
    virtual std::string unindexed(const std::string& expr) const = 0;
    virtual std::string marked(const std::string& column) const = 0;
    virtual void set_marks(const IdMarks* marks) = 0;  // this thread's; nullptr: none
    virtual bool reads_by_join() const { return false; }

    // ------------------------------------------------------------ bulk reads
    virtual void in_parallel(const std::vector<std::function<void()>>& jobs) = 0;

    // ------------------------------------------------------------ copies and upkeep
    virtual void write_book_file(const std::string& temp, const std::string& shown) = 0;
    virtual void copy_from(Store& source) = 0;
    virtual std::vector<std::string> integrity_problems() = 0;
    virtual void compact() = 0;
    virtual void reset_counters(const std::vector<std::string>& tables) = 0;
    virtual void unchecked_write(const std::function<void()>& body) = 0;
    virtual void overwrite_deleted(bool on) = 0;
    virtual std::int64_t cap_page_cache(std::int64_t kib) = 0;
};

// The open book's store; opens the selected book first when none is open.
Store& store();

// A read scope on the open book's store for as long as it lives (see Reads above).
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Store* store_ = nullptr;
};

// While one is alive, this thread's statements do not wait for another connection's lock.
class NoWait {
public:
    NoWait();
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    bool before_ = false;
};

}  // namespace core
