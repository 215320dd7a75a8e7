// A book on a PostgreSQL server: one connection of this workstation to it, statements in the
// engine's SQL (`?` placeholders, values always bound), failures in the engine's own words.
//
// What differs from a book file, and how this store meets it:
// - An error inside a transaction aborts the whole transaction on the server, and a COMMIT of
//   such a transaction silently rolls back. A write scope whose statement failed is rolled
//   back and its error passes on; a COMMIT that did not commit is an error, never a success.
//   An inner scope is a savepoint, so a failure it catches leaves the outer scope usable.
// - Several workstations write at once. Every write runs at SERIALIZABLE and is run again
//   from its start, a bounded number of times, when the server reports a serialization
//   failure or a deadlock; then CONFLICT_MESSAGE. Reads run in REPEATABLE READ READ ONLY, so
//   a report sees one committed state.
// - The connection can be lost. A write cut off before its COMMIT was sent is not recorded;
//   one cut off while committing may or may not be, and says so.
// Passwords are libpq's own business (~/.pgpass, the service file, PGPASSWORD, or asked by
// the front end); this store never writes one anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/row.h"
#include "store/server_address.h"
#include "store/server_address.h"
#include "store/store_api.h"

struct pg_conn;

namespace core::pg {

// The engine's SQL in the server's words: `?` placeholders as $1, $2, ..., and `a IS b`,
// `a IS NOT b` between values as IS [NOT] DISTINCT FROM (nothing inside quoted text or names,
// nor in comments, is changed).
std::string server_sql(std::string_view sql);

// Codes carried by DbError::code() for the server's failures: the engine classifies failures
// by the SQLite store's result codes, so the server's are given the same numbers.
namespace code {
inline constexpr int busy = 5;          // a lock another workstation holds
inline constexpr int conflict = 5 | (2 << 8);  // another workstation's write won: run it again
inline constexpr int interrupted = 9;   // the statement was cancelled
inline constexpr int io = 10;           // the connection was lost
inline constexpr int full = 13;         // the server's disk is full
inline constexpr int cantopen = 14;     // the book could not be opened
inline constexpr int constraint = 19;
inline constexpr int constraint_check = 19 | (1 << 8);
inline constexpr int constraint_foreign_key = 19 | (3 << 8);
inline constexpr int constraint_not_null = 19 | (5 << 8);
inline constexpr int constraint_unique = 19 | (8 << 8);
inline constexpr int abort = 4;  // the transaction was lost before its end
inline constexpr int nomem = 7;
inline constexpr int perm = 3;
}  // namespace code

inline constexpr const char* CONFLICT_MESSAGE =
    "Another workstation changed the book at the same moment; nothing was recorded. Try again.";
inline constexpr const char* LOST_MESSAGE = core::LOST_MESSAGE;
inline constexpr const char* LOST_IN_COMMIT_MESSAGE =
    "The connection to the shared book was lost while it was saving; whether it was recorded "
    "is not known. Look in the book before recording it again.";
// How many times a write is run in all when other workstations' writes keep winning.
inline constexpr int WRITE_ATTEMPTS = 8;

// The words and code for a failure the server reported with SQLSTATE `state`: its message,
// and for a constraint the table, column and constraint names and the detail it gave.
struct Failure {
    std::string words;
    int code = 0;
    bool retry = false;  // a serialization failure or a deadlock: the write may run again
};
struct ServerError {
    std::string state, message, table, column, constraint, detail;
};
Failure classify(const ServerError& e);

class Connection {
public:
    // Connects with libpq to `uri`; Error "The shared book cannot be opened: <uri>: <why>"
    // (the URI without its password).
    explicit Connection(const std::string& uri);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& uri() const { return uri_; }  // without the password

    // One statement with `?` placeholders. Integers and money go as BIGINT, reals as DOUBLE
    // PRECISION, text as text; results come back as the SQLite store gives them (integers,
    // reals, text; a boolean as 0 or 1; an integral NUMERIC, as SUM gives, as an integer).
    void run(const std::string& sql, const Params& params, const std::function<void(const Row&)>& row);
    Rows rows(const std::string& sql, const Params& params = {});
    std::optional<Row> first(const std::string& sql, const Params& params = {});
    // One write; an INSERT into a table with an `id` key returns the new row's id, else 0.
    std::int64_t exec(const std::string& sql, const Params& params = {});
    // SQL text without parameters (may hold several statements).
    void script(const std::string& sql);

    // The atomic write scope: the outermost runs `body` in a SERIALIZABLE transaction and
    // commits, running it again on a serialization failure or deadlock (WRITE_ATTEMPTS in
    // all); an inner one is a savepoint undone when `body` throws. Errors always pass on,
    // with nothing of the failed scope written.
    void write(const std::function<void()>& body);
    // One committed state for `body`'s statements (REPEATABLE READ READ ONLY); inside a
    // write scope it simply runs `body`.
    void read(const std::function<void()>& body);
    int depth() const { return depth_; }  // open write scopes

    // The same scopes as pairs. end_write(true) of a scope in which a statement failed (the
    // server has aborted the transaction) undoes it and throws that failure; a failed COMMIT
    // throws. A failure worth running the whole write again for carries code::conflict.
    void begin_write();
    void end_write(bool ok);
    void begin_read();
    void end_read();
    // True when the open write scope's transaction is gone: a statement failed in it.
    bool write_lost() const { return depth_ > 0 && lost_.has_value(); }
    // Whether the write that failed with `e` on its `attempt`th run may run again (after a
    // pause, taken here).
    static bool retry(const DbError& e, int attempt);
    // While on, statements do not wait for another connection's row locks.
    void set_no_wait(bool on);
    bool no_wait() const { return no_wait_; }

    // How many times work of this session was undone (a rollback, a failed commit, a new
    // session): what a caller wrote in a temporary table before may be gone.
    long rollbacks() const { return rollbacks_; }

    // The server's own notion of this session, for tests: whether a transaction is open.
    bool in_transaction() const;

private:
    struct Result;
    Result execute(const std::string& sql, const Params& params);
    void control(const char* sql);
    void control_quietly(const char* sql);
    [[noreturn]] void fail(const Result& r, bool committing = false);
    void check_alive(bool committing);
    void set_up_session();

    pg_conn* conn_ = nullptr;
    std::string uri_;
    int depth_ = 0;
    bool reading_ = false;  // a read transaction of its own is open
    std::vector<bool> reads_;  // each open read scope: whether it began the read transaction
    bool no_wait_ = false;
    long rollbacks_ = 0;
    // the first error of the open transaction that someone passed over: the server has
    // aborted the transaction, so its end reports this rather than committing
    std::optional<Failure> lost_;
    // a serialization failure or deadlock met in the open transaction, even one an inner
    // scope undid: the whole write runs again
    bool retry_due_ = false;
    // whether each table written to has an `id` the server numbers (an INSERT returns it)
    std::map<std::string, bool, std::less<>> numbered_;
    bool numbered(const std::string& table);
};

}  // namespace core::pg
