#include "store/store_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "quorvel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace core::sql {

namespace {

struct Cached {
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const std::vector<std::string>> cols;
};

// A connection and its prepared statements, cached by SQL text.
struct Conn {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, Cached> cache;
    ~Conn() { close(); }
    void close() {
        for (auto& [text, c] : cache) sqlite3_finalize(c.stmt);
        cache.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
};

Conn g_main;                          // the book's connection
thread_local Conn* t_conn = nullptr;  // a reader bound to this thread by in_parallel
thread_local bool t_in_job = false;   // running a job of in_parallel (on any connection)
int g_depth = 0;                      // open write scopes on the book's connection
int g_read = 0;                       // open read scopes on the book's connection
bool g_write_in_read = false;         // the outermost write scope is a savepoint in a read

// Fault injection: the call that fails, counted down on the book's connection.
long g_fail_countdown = 0;
int g_fail_code = 0;
long g_calls = 0;
thread_local bool t_no_inject = false;  // undoing after an error is never made to fail
thread_local const IdMarks* t_marks = nullptr;

// Idle read-only connections to the book, kept for in_parallel's next call (taken and given
// back on the calling thread only).
constexpr std::size_t MAX_READERS = 8;
std::vector<std::unique_ptr<Conn>> g_readers;

Conn& cur() { return t_conn ? *t_conn : g_main; }

void marked_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const IdMarks* m = t_marks;
    sqlite3_int64 id = sqlite3_value_int64(argv[0]);
    bool on = m && id >= m->lo && id <= m->hi && m->ok[id - m->lo];
    sqlite3_result_int(ctx, on ? 1 : 0);
}


// How long the open write scope has waited for locks so far: its statements share one busy
// timeout, so no write waits longer in all. Negative outside a write scope.
thread_local std::chrono::steady_clock::duration t_scope_waited{-1};

// The busy handler of every connection: waits in short steps, up to the busy timeout for one
// statement, or for the whole of a write scope.
thread_local bool t_no_wait = false;
// When this thread's last wait ran out (cleared when the book is opened or closed).
thread_local std::chrono::steady_clock::time_point t_gave_up{};

int wait_for_lock(void*, int count) {
    if (t_no_wait) return 0;
    using clock = std::chrono::steady_clock;
    thread_local clock::time_point since;
    auto& gave_up = t_gave_up;
    const auto timeout = std::chrono::milliseconds(BUSY_TIMEOUT_MS);
    auto now = clock::now();
    if (count == 0) {
        // the next statement of an operation that has just waited the whole timeout in vain
        // (opening the book, then reading it) does not wait all over again
        if (gave_up != clock::time_point{} && now - gave_up < std::chrono::seconds(1)) {
            gave_up = now;
            return 0;
        }
        since = now;
    }
    clock::duration left = t_scope_waited.count() >= 0 ? timeout - t_scope_waited : since + timeout - now;
    if (left <= clock::duration::zero()) {
        gave_up = now;
        return 0;
    }
    auto step = std::min<clock::duration>(std::chrono::milliseconds(count < 10 ? 2 : 20), left);
    std::this_thread::sleep_for(step);
    if (t_scope_waited.count() >= 0) t_scope_waited += clock::now() - now;
    return 1;
}

// A busy book is worded for the user: a write was refused (nothing was recorded) or a
// read could not start.
// exact_units(x): the exact sum of the non-null values of an old book's REAL column, each taken
// to the nearest ten-thousandth, as a count of ten-thousandths (an integer, or its decimal text
// past 64 bits); the upgrade to integer columns checks its balances with it.
// SQLite aligns an aggregate's state to 8 bytes only: the 128-bit sum is copied in and out.
void exact_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    void* acc = sqlite3_aggregate_context(ctx, sizeof(Exact::Units));
    if (!acc) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    Exact::Units u;
    std::memcpy(&u, acc, sizeof u);
    u += Exact::units_of(sqlite3_value_double(argv[0]));
    std::memcpy(acc, &u, sizeof u);
}

Exact exact_result(sqlite3_context* ctx) {
    void* acc = sqlite3_aggregate_context(ctx, 0);
    Exact::Units u = 0;
    if (acc) std::memcpy(&u, acc, sizeof u);
    return Exact::from_units(u);
}

void exact_units_final(sqlite3_context* ctx) {
    Exact e = exact_result(ctx);
    if (e.units() <= INT64_MAX && e.units() >= INT64_MIN) {
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(e.units()));
        return;
    }
    std::string text = e.units_text();
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// money_units(x): an old book's amount as the integer count of units it upgrades to (the
// nearest unit, half away from zero); null stays null and text that is no number counts as 0;
// an amount beyond the integer range is an error.
void money_units_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::optional<double> v;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        v = sqlite3_value_double(argv[0]);
    } else {
        auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        v = parse_number(text ? text : "");
        if (!v) v = 0.0;
    }
    auto m = Money::of(*v);
    if (!m) {
        std::string msg = "An amount of the book is too large to keep: " + shortest(*v);
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    sqlite3_result_int64(ctx, m->units());
}

// The failure that cost the open scope its transaction (SQLite rolls back by itself on a full
// disk or an I/O error): the scope's end says that, not that there is nothing to commit.
thread_local std::string t_lost_words;
thread_local int t_lost_code = 0;

[[noreturn]] void fail(sqlite3* db) {
    int code = sqlite3_extended_errcode(db);
    std::string words = failure_words(db, code);
    if (g_depth > 0 && db == g_main.db && sqlite3_get_autocommit(db) && t_lost_code == 0) {
        t_lost_words = words;
        t_lost_code = code;
    }
    throw DbError(words, code);
}
[[noreturn]] void fail(sqlite3_stmt* = nullptr) { fail(cur().db); }

void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
}

// Counts one call on the book's connection and fails it when it is the armed one.
void injected(bool writing) {
    if (t_conn || t_no_inject) return;
    ++g_calls;
    if (g_fail_countdown <= 0 || --g_fail_countdown > 0) return;
    (void)writing;
    int code = g_fail_code;
    throw DbError(failure_words(nullptr, code), code);
}

sqlite3* db() {
    sqlite3* h = cur().db;
    if (!h) throw Error("The book is not open.");
    return h;
}

std::shared_ptr<const std::vector<std::string>> column_names(sqlite3_stmt* st) {
    auto cols = std::make_shared<std::vector<std::string>>();
    int n = sqlite3_column_count(st);
    cols->reserve(n);
    for (int i = 0; i < n; ++i) cols->emplace_back(sqlite3_column_name(st, i));
    return cols;
}

sqlite3_stmt* prepare(const std::string& text) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db(), text.c_str(), static_cast<int>(text.size()), &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        fail();
    }
    return st;
}

void bind(sqlite3_stmt* st, const Params& params) {
    int n = sqlite3_bind_parameter_count(st);
    if (static_cast<int>(params.size()) != n)
        throw DbError("Incorrect number of bindings supplied. The current statement uses " +
                      std::to_string(n) + ", and there are " + std::to_string(params.size()) +
                      " supplied.");
    for (int i = 0; i < n; ++i) {
        const auto& raw = params[i].raw();
        int rc = SQLITE_OK;
        switch (raw.index()) {
            case 0: rc = sqlite3_bind_null(st, i + 1); break;
            case 1: rc = sqlite3_bind_int64(st, i + 1, std::get<1>(raw)); break;
            case 2: rc = sqlite3_bind_double(st, i + 1, std::get<2>(raw)); break;
            case 4: rc = sqlite3_bind_int64(st, i + 1, std::get<4>(raw).units()); break;
            case 3: {
                const auto& s = std::get<3>(raw);
                // the values outlive the run, and the bindings are cleared when it ends
                rc = sqlite3_bind_text(st, i + 1, s.data(), static_cast<int>(s.size()),
                                       SQLITE_STATIC);
                break;
            }
            case 5: {
                const auto& b = std::get<5>(raw).data;
                rc = sqlite3_bind_blob(st, i + 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
                break;
            }
        }
        check(rc);
    }
}

Value column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st, i));
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return Value(std::string(p, sqlite3_column_bytes(st, i)));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
            return Value(Bytes{std::string(p ? p : "", sqlite3_column_bytes(st, i))});
        }
        default: return Value();
    }
}

// A statement borrowed from the cache for one run, or a fresh one when the cached
// statement is still stepping (a query run from inside another's row callback).
class Borrowed {
public:
    explicit Borrowed(const std::string& text) {
        auto& cache = cur().cache;
        auto it = cache.find(text);
        if (it != cache.end() && !sqlite3_stmt_busy(it->second.stmt)) {
            st_ = it->second.stmt;
            cols_ = it->second.cols;
            cached_ = true;
            return;
        }
        st_ = prepare(text);
        cols_ = column_names(st_);
        if (it == cache.end()) {
            cache.emplace(text, Cached{st_, cols_});
            cached_ = true;
        }
    }
    ~Borrowed() {
        if (cached_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        } else {
            sqlite3_finalize(st_);
        }
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    sqlite3_stmt* get() const { return st_; }
    const auto& cols() const { return cols_; }

private:
    sqlite3_stmt* st_ = nullptr;
    std::shared_ptr<const std::vector<std::string>> cols_;
    bool cached_ = false;
};

// Savepoint journals of up to 4 MiB stay in memory. SQLite's default moves one to a temporary
// file past 64 KiB, for the rest of the transaction, so a bulk operation that posts each entry
// in its own nested scope (an import) would write every page it touches to that file once per
// entry. Must run before the library initialises; a later call changes nothing.
void configure_library() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 4 << 20);
        return true;
    }();
    (void)done;
}

// Opens a connection with the settings every connection to a book shares.
sqlite3* open_connection(const std::string& path, int flags) {
    configure_library();
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        int code = h ? sqlite3_extended_errcode(h) : SQLITE_NOMEM;
        sqlite3_close(h);
        throw DbError((code & 0xff) == SQLITE_CANTOPEN ? "The book file cannot be opened: " + path
                                                       : failure_words(nullptr, code) + ": " + path,
                      code);
    }
    sqlite3_busy_handler(h, wait_for_lock, nullptr);
    const char* setup =
        "PRAGMA foreign_keys = ON;"
        // reports scan the lines' index end to end: map the file rather than copy its pages
        // (up to 2 GiB, the library's own limit; a larger book reads the rest the usual way)
        "PRAGMA mmap_size = 2147418112;";
    if (sqlite3_exec(h, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(h, "marked", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                   marked_fn, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(h, "exact_units", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   nullptr, exact_step, exact_units_final, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(h, "money_units", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   money_units_fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
        int code = sqlite3_extended_errcode(h);
        std::string msg = failure_words(h, code);
        sqlite3_close_v2(h);
        throw DbError(msg, code);
    }
    return h;
}

void close_readers() {
    for (auto& r : g_readers) r->close();
    g_readers.clear();
}

std::unique_ptr<Conn> take_reader(const std::string& path) {
    if (!g_readers.empty()) {
        auto r = std::move(g_readers.back());
        g_readers.pop_back();
        return r;
    }
    auto r = std::make_unique<Conn>();
    r->db = open_connection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    // A reader copies its pages instead of mapping the file: each mapping counts the pages it
    // touched once more in the process's memory (eight readers of a whole book showed eight
    // times the file), while each reader reads its own accounts' part of the index once, so a
    // small page cache of its own serves it as well.
    sqlite3_exec(r->db, "PRAGMA mmap_size = 0; PRAGMA cache_size = -1024;", nullptr, nullptr,
                 nullptr);
    return r;
}

void give_back(std::unique_ptr<Conn> r) {
    g_readers.push_back(std::move(r));
}

// The book's file, when readers may stand in for the book's connection: it holds a read
// scope and no write scope (readers would miss its uncommitted writes); an unnamed or
// in-memory book has no file to share.
// Below this size a book's reports take a few milliseconds on one connection, less than
// opening and locking the reader connections costs (which a one-shot command pays every run).
std::atomic<std::int64_t> g_parallel_from_bytes{8 << 20};

std::int64_t book_bytes() {
    sqlite3_stmt* st = nullptr;
    std::int64_t bytes = 0;
    if (sqlite3_prepare_v2(g_main.db, "SELECT page_count * page_size FROM pragma_page_count(), "
                                      "pragma_page_size()",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        bytes = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return bytes;
}

std::string shared_file() {
    if (!g_main.db || g_depth > 0 || g_read == 0) return "";
    const char* name = sqlite3_db_filename(g_main.db, "main");
    if (!name || !*name || book_bytes() < g_parallel_from_bytes.load()) return "";
    return name;
}

// Starts a read transaction on `h` and takes its shared lock at once (waiting up to the busy
// timeout only when `wait`). Returns SQLITE_OK, or the error that kept the lock away (with
// its message in `msg`).
int lock_state(sqlite3* h, bool wait, std::string* msg = nullptr) {
    if (!wait) sqlite3_busy_handler(h, nullptr, nullptr);
    int rc = sqlite3_exec(h, "BEGIN; PRAGMA schema_version;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && sqlite3_txn_state(h, "main") < SQLITE_TXN_READ) rc = SQLITE_ERROR;
    if (rc != SQLITE_OK && msg) *msg = failure_words(h, sqlite3_extended_errcode(h));
    if (!wait) sqlite3_busy_handler(h, wait_for_lock, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(h))
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

void unlock_state(sqlite3* h) {
    if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Runs job `first` (if any), then takes the jobs one by one from `next` on this thread, with
// `reader` bound in place of the book's connection, until none is left.
void work(Conn& reader, const std::vector<std::function<void()>>& jobs,
          std::atomic<std::size_t>& next, std::vector<std::exception_ptr>& errors,
          std::size_t first) {
    auto run = [&](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    t_conn = &reader;
    t_in_job = true;
    if (first < jobs.size()) run(first);
    for (std::size_t i; (i = next++) < jobs.size();) run(i);
    t_in_job = false;
    t_conn = nullptr;
}

void rethrow_first(const std::vector<std::exception_ptr>& errors) {
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// The jobs one after another on this thread's connection, which refuses writes meanwhile.
void one_by_one(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::exception_ptr> errors(jobs.size());
    bool outer = !t_in_job;
    sqlite3* h = cur().db;
    if (outer) {
        t_in_job = true;
        if (h) sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        try {
            jobs[i]();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    if (outer) {
        if (h) sqlite3_exec(h, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        t_in_job = false;
    }
    rethrow_first(errors);
}

// Readers for up to `n` threads, each locked on the state the book's connection holds; fewer
// (maybe none) when no more connections can be opened. None when one cannot take its lock at
// once: a writer is waiting to commit, and waiting here would hold it up.
std::vector<std::unique_ptr<Conn>> take_readers(const std::string& path, std::size_t n) {
    std::vector<std::unique_ptr<Conn>> readers;
    try {
        while (readers.size() < n) {
            auto r = take_reader(path);
            if (lock_state(r->db, false) != SQLITE_OK) {
                give_back(std::move(r));
                for (auto& taken : readers) {
                    unlock_state(taken->db);
                    give_back(std::move(taken));
                }
                return {};
            }
            readers.push_back(std::move(r));
        }
    } catch (const DbError&) {
    }
    return readers;
}

}  // namespace

std::string failure_words(sqlite3* db, int code) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    std::string file = name && *name ? name : "the book";
    int sys = db ? sqlite3_system_errno(db) : 0;
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return BUSY_MESSAGE;
        case SQLITE_FULL: return FULL_MESSAGE;
        case SQLITE_IOERR:
            if (sys == ENOSPC || sys == EDQUOT) return FULL_MESSAGE;
            if ((code & 0xffff) == SQLITE_IOERR_NOMEM) return "Out of memory; nothing was recorded.";
            return "The disk failed to read or write the book; nothing was recorded.";
        case SQLITE_NOMEM: return "Out of memory; nothing was recorded.";
        case SQLITE_NOTADB: return "Not a SQLite book (the file is not a database): " + file;
        case SQLITE_CORRUPT:
            return "The book file is damaged: " + file + ". Restore it from a backup.";
        case SQLITE_READONLY:
        case SQLITE_PERM: return "The book cannot be written here; nothing was recorded.";
        case SQLITE_CANTOPEN: return "The book file cannot be opened: " + file;
        case SQLITE_INTERRUPT: return "The operation was interrupted; nothing was recorded.";
        case SQLITE_PROTOCOL: return BUSY_MESSAGE;
        case SQLITE_ABORT: return "The operation was cut short; nothing was recorded.";
        default: return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
}

void open(const std::string& path) {
    close();
    t_gave_up = {};
    // one thread at a time uses the book's connection (the wrapper's own state is not shared
    // either), so SQLite need not lock it at every call
    g_main.db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // Up to 64 MiB of pages changed by one operation stay in memory until it commits; with
    // the default 2 MiB a large import wrote them to the book and read them back many times.
    sqlite3_exec(g_main.db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

void make_empty_file(const std::string& path) {
    configure_library();
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(h, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int code = h ? sqlite3_extended_errcode(h) : SQLITE_NOMEM;
        std::string words = failure_words(h, code);
        sqlite3_close(h);
        throw DbError(words, code);
    }
    sqlite3_close(h);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!flushed) throw DbError(failure_words(nullptr, SQLITE_IOERR), SQLITE_IOERR);
}

void close() {
    t_gave_up = {};
    close_readers();
    g_main.close();
    g_depth = 0;
    g_read = 0;
    g_write_in_read = false;
}

bool is_open() { return g_main.db != nullptr; }

void set_parallel_from_bytes(std::int64_t bytes) { g_parallel_from_bytes = bytes; }
sqlite3* handle() { return g_main.db; }

void in_parallel(const std::vector<std::function<void()>>& jobs) {
    if (jobs.empty()) return;
    if (t_in_job || t_conn) return one_by_one(jobs);  // a job's own jobs: on its connection
    ReadScope state;
    std::string path = jobs.size() > 1 ? shared_file() : "";
    std::size_t threads = std::min<std::size_t>(
        {jobs.size(), MAX_READERS, std::max(1u, std::thread::hardware_concurrency())});
    auto readers = path.empty() || threads < 2 ? std::vector<std::unique_ptr<Conn>>{}
                                               : take_readers(path, threads);
    if (readers.size() < 2) {
        for (auto& r : readers) {
            unlock_state(r->db);
            give_back(std::move(r));
        }
        return one_by_one(jobs);
    }
    // this thread starts with the first job, whose data its caches are likeliest to hold
    std::atomic<std::size_t> next{1};
    std::vector<std::exception_ptr> errors(jobs.size());
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(readers.size());
        try {
            for (std::size_t i = 1; i < readers.size(); ++i)
                helpers.emplace_back(work, std::ref(*readers[i]), std::cref(jobs), std::ref(next),
                                     std::ref(errors), SIZE_MAX);
        } catch (const std::system_error&) {  // no more threads: those started and this one do all
        }
        work(*readers[0], jobs, next, errors, 0);
    }
    for (auto& r : readers) {
        unlock_state(r->db);
        give_back(std::move(r));
    }
    rethrow_first(errors);
}

ReadScope::ReadScope() {
    if (t_conn || t_in_job || g_depth > 0 || !g_main.db) return;
    if (g_read > 0) {
        ++g_read;
        counted_ = true;
        return;
    }
    std::string msg;
    int rc = lock_state(g_main.db, true, &msg);
    if (rc != SQLITE_OK) throw DbError(msg, rc);
    g_read = 1;
    counted_ = true;
}

ReadScope::~ReadScope() {
    if (!counted_ || g_read == 0 || --g_read > 0) return;
    if (g_main.db) unlock_state(g_main.db);
}

void run(const std::string& text, const Params& params,
         const std::function<void(const Row&)>& row) {
    injected(row == nullptr);
    Borrowed st(text);
    bind(st.get(), params);
    const int n = sqlite3_column_count(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(st.get());
        if (!row) continue;
        std::vector<Value> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i) vals.push_back(column(st.get(), i));
        row(Row(st.cols(), std::move(vals)));
    }
}

std::int64_t Cursor::i(int col) const { return sqlite3_column_int64(st_, col); }
Exact Cursor::exact(int col) const {
    switch (sqlite3_column_type(st_, col)) {
        case SQLITE_INTEGER: return Exact::from_units(sqlite3_column_int64(st_, col));
        case SQLITE_TEXT:
            return Exact::parse_units(reinterpret_cast<const char*>(sqlite3_column_text(st_, col)));
        default: return Exact{};
    }
}
double Cursor::d(int col) const { return sqlite3_column_double(st_, col); }
Money Cursor::money(int col) const { return Money::from_units(sqlite3_column_int64(st_, col)); }
Value Cursor::value(int col) const { return column(st_, col); }
bool Cursor::null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

void scan(const std::string& text, const Params& params,
          const std::function<void(const core::Cursor&)>& fn) {
    injected(false);
    Borrowed st(text);
    bind(st.get(), params);
    Cursor cur(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(st.get());
        fn(cur);
    }
}

std::optional<Row> first(const std::string& text, const Params& params) {
    injected(false);
    Borrowed st(text);
    bind(st.get(), params);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(st.get());
    const int n = sqlite3_column_count(st.get());
    std::vector<Value> vals;
    vals.reserve(n);
    for (int i = 0; i < n; ++i) vals.push_back(column(st.get(), i));
    return Row(st.cols(), std::move(vals));
}

std::int64_t exec(const std::string& text, const Params& params) {
    run(text, params, nullptr);
    return sqlite3_last_insert_rowid(db());
}

void script(const std::string& text) {
    injected(true);
    char* err = nullptr;
    if (sqlite3_exec(db(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        fail(db());
    }
}

int depth() { return g_depth; }

void set_marks(const IdMarks* marks) { t_marks = marks; }

namespace {

// Runs a transaction-control statement, prepared once: an import opens and ends two
// savepoints for each of its rows.
void control(const std::string& text) { run(text, {}, nullptr); }

// The same where a failure has nowhere to go (undoing after an error).
void control_quietly(const std::string& text) noexcept {
    t_no_inject = true;
    try {
        control(text);
    } catch (...) {
    }
    t_no_inject = false;
}

// The savepoint of scope depth n (1 for the first inner scope).
std::string savepoint(int n) {
    std::string name = "s";
    name += std::to_string(n);
    return name;
}

}  // namespace

// The outermost scope is an immediate transaction: it holds the write lock from its start, so
// it waits for another connection's write instead of failing part-way. Inner scopes are
// savepoints, so an inner scope that ends by an error undoes its own writes even when a caller
// catches it. Inside a read scope the outermost is a savepoint too (its writes take the lock
// when they start).
void begin_scope() {
    if (t_in_job || t_conn) throw Error("A read running alongside others cannot open a scope.");
    if (g_depth == 0) {
        t_lost_code = 0;
        t_lost_words.clear();
        t_scope_waited = {};
    }
    if (g_depth == 0 && g_read == 0) {
        try {
            control("BEGIN IMMEDIATE");
        } catch (...) {
            t_scope_waited = std::chrono::steady_clock::duration{-1};
            throw;
        }
        g_write_in_read = false;
    } else {
        if (g_depth == 0) g_write_in_read = true;
        control(std::string("SAVEPOINT ").append(savepoint(g_depth)));
    }
    ++g_depth;
}

void end_scope(bool ok) {
    --g_depth;
    if (g_depth == 0) t_scope_waited = std::chrono::steady_clock::duration{-1};
    // the transaction is gone already: a failure inside the scope, which someone passed
    // over, made SQLite roll it all back; say that, not that there is nothing to commit
    if (g_depth == 0 && ok && sqlite3_get_autocommit(g_main.db)) {
        g_write_in_read = false;
        throw DbError(t_lost_code ? t_lost_words : failure_words(nullptr, SQLITE_ABORT),
                      t_lost_code ? t_lost_code : SQLITE_ABORT);
    }
    if (g_depth == 0 && !g_write_in_read) {
        if (ok) {
            try {
                control("COMMIT");
                return;
            } catch (const DbError&) {
                if (!sqlite3_get_autocommit(g_main.db)) control_quietly("ROLLBACK");
                throw;
            } catch (...) {
                if (!sqlite3_get_autocommit(g_main.db)) control_quietly("ROLLBACK");
                throw;
            }
        }
        if (!sqlite3_get_autocommit(g_main.db)) control_quietly("ROLLBACK");
        return;
    }
    std::string name = savepoint(g_depth);
    if (!ok) control_quietly(std::string("ROLLBACK TO ").append(name));
    control_quietly(std::string("RELEASE ").append(name));
    if (g_depth == 0) g_write_in_read = false;
}

void set_no_wait(bool on) { t_no_wait = on; }
bool no_wait() { return t_no_wait; }

bool scope_lost() { return g_depth > 0 && (!g_main.db || sqlite3_get_autocommit(g_main.db)); }

void fail_call(long nth, int code) {
    g_fail_countdown = nth;
    g_fail_code = code;
    g_calls = 0;
}

long calls_counted() { return g_calls; }

}  // namespace core::sql
