#include "sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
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
int g_depth = 0;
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

[[noreturn]] void fail(sqlite3* db) { throw DbError(sqlite3_errmsg(db), sqlite3_extended_errcode(db)); }
[[noreturn]] void fail() { fail(cur().db); }

void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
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
            case 3: {
                const auto& s = std::get<3>(raw);
                // the values outlive the run, and the bindings are cleared when it ends
                rc = sqlite3_bind_text(st, i + 1, s.data(), static_cast<int>(s.size()),
                                       SQLITE_STATIC);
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
            return Value(std::string(p ? p : "", sqlite3_column_bytes(st, i)));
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
        std::string msg = h ? sqlite3_errmsg(h) : "out of memory";
        int code = h ? sqlite3_extended_errcode(h) : SQLITE_NOMEM;
        sqlite3_close(h);
        throw DbError(msg + ": " + path, code);
    }
    sqlite3_busy_timeout(h, 5000);
    const char* setup =
        "PRAGMA foreign_keys = ON;"
        // reports scan the lines' index end to end: map the file rather than copy its pages
        // (up to 2 GiB, the library's own limit; a larger book reads the rest the usual way)
        "PRAGMA mmap_size = 2147418112;";
    if (sqlite3_exec(h, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(h, "marked", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                   marked_fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(h);
        int code = sqlite3_extended_errcode(h);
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
    return r;
}

void give_back(std::unique_ptr<Conn> r) {
    g_readers.push_back(std::move(r));
}

// Readers see only what is committed, so they may stand in for the book's connection only
// while it holds no open transaction; an unnamed or in-memory book has no file to share.
std::string shared_file() {
    if (!g_main.db || t_conn || g_depth > 0 || !sqlite3_get_autocommit(g_main.db)) return "";
    const char* name = sqlite3_db_filename(g_main.db, "main");
    return name ? name : "";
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
    if (first < jobs.size()) run(first);
    for (std::size_t i; (i = next++) < jobs.size();) run(i);
    t_conn = nullptr;
}

// Readers for up to `n` threads; fewer (maybe none) when no more connections can be opened.
std::vector<std::unique_ptr<Conn>> take_readers(const std::string& path, std::size_t n) {
    std::vector<std::unique_ptr<Conn>> readers;
    try {
        while (readers.size() < n) readers.push_back(take_reader(path));
    } catch (const DbError&) {
    }
    return readers;
}

}  // namespace

void open(const std::string& path) {
    close();
    // one thread at a time uses the book's connection (the wrapper's own state is not shared
    // either), so SQLite need not lock it at every call
    g_main.db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // Up to 64 MiB of pages changed by one operation stay in memory until it commits; with
    // the default 2 MiB a large import wrote them to the book and read them back many times.
    sqlite3_exec(g_main.db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

void close() {
    close_readers();
    g_main.close();
    g_depth = 0;
}

bool is_open() { return g_main.db != nullptr; }
sqlite3* handle() { return g_main.db; }

void in_parallel(const std::vector<std::function<void()>>& jobs) {
    std::string path = jobs.size() > 1 ? shared_file() : "";
    std::size_t threads = std::min<std::size_t>(
        {jobs.size(), MAX_READERS, std::max(1u, std::thread::hardware_concurrency())});
    auto readers = path.empty() ? std::vector<std::unique_ptr<Conn>>{} : take_readers(path, threads);
    if (readers.size() < 2) {  // one after another, here
        for (auto& r : readers) give_back(std::move(r));
        for (const auto& job : jobs) job();
        return;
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
    for (auto& r : readers) give_back(std::move(r));
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

void run(const std::string& text, const Params& params,
         const std::function<void(const Row&)>& row) {
    Borrowed st(text);
    bind(st.get(), params);
    const int n = sqlite3_column_count(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
        if (!row) continue;
        std::vector<Value> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i) vals.push_back(column(st.get(), i));
        row(Row(st.cols(), std::move(vals)));
    }
}

std::int64_t Cursor::i(int col) const { return sqlite3_column_int64(st_, col); }
double Cursor::d(int col) const { return sqlite3_column_double(st_, col); }
Value Cursor::value(int col) const { return column(st_, col); }
bool Cursor::null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

void scan(const std::string& text, const Params& params, const std::function<void(const Cursor&)>& fn) {
    Borrowed st(text);
    bind(st.get(), params);
    Cursor cur(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
        fn(cur);
    }
}

std::optional<Row> first(const std::string& text, const Params& params) {
    Borrowed st(text);
    bind(st.get(), params);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail();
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
    char* err = nullptr;
    if (sqlite3_exec(db(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db());
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(db()));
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
    try {
        control(text);
    } catch (...) {
    }
}

// The savepoint of scope depth n (1 for the first inner scope).
std::string savepoint(int n) {
    std::string name = "s";
    name += std::to_string(n);
    return name;
}

}  // namespace

// The outermost scope is a deferred transaction; inner scopes are savepoints, so an
// inner scope that ends by an error undoes its own writes even when a caller catches it.
void begin_scope() {
    control(g_depth == 0 ? std::string("BEGIN") : std::string("SAVEPOINT ").append(savepoint(g_depth)));
    ++g_depth;
}

void end_scope(bool ok) {
    --g_depth;
    if (g_depth == 0) {
        if (ok) {
            try {
                control("COMMIT");
                return;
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
}

}  // namespace core::sql
