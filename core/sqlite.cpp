#include "sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace core::sql {

namespace {

struct Cached {
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const std::vector<std::string>> cols;
};

sqlite3* g_db = nullptr;
std::unordered_map<std::string, Cached> g_cache;
int g_depth = 0;
const IdMarks* g_marks = nullptr;

void marked_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const IdMarks* m = g_marks;
    sqlite3_int64 id = sqlite3_value_int64(argv[0]);
    bool on = m && id >= m->lo && id <= m->hi && m->ok[id - m->lo];
    sqlite3_result_int(ctx, on ? 1 : 0);
}

[[noreturn]] void fail(sqlite3* db) { throw DbError(sqlite3_errmsg(db)); }

void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail(g_db);
}

sqlite3* db() {
    if (!g_db) throw Error("The book is not open.");
    return g_db;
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
        fail(g_db);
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
                rc = sqlite3_bind_text(st, i + 1, s.data(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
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
        auto it = g_cache.find(text);
        if (it != g_cache.end() && !sqlite3_stmt_busy(it->second.stmt)) {
            st_ = it->second.stmt;
            cols_ = it->second.cols;
            cached_ = true;
            return;
        }
        st_ = prepare(text);
        cols_ = column_names(st_);
        if (it == g_cache.end()) {
            g_cache.emplace(text, Cached{st_, cols_});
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

}  // namespace

void open(const std::string& path) {
    configure_library();
    close();
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = h ? sqlite3_errmsg(h) : "out of memory";
        sqlite3_close(h);
        throw DbError(msg + ": " + path);
    }
    g_db = h;
    sqlite3_busy_timeout(g_db, 5000);
    try {
        script("PRAGMA foreign_keys = ON");
        // reports scan the lines' index end to end: map the file rather than copy its pages
        script("PRAGMA mmap_size = 268435456");
        if (sqlite3_create_function_v2(g_db, "marked", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                       marked_fn, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(g_db);
    } catch (...) {
        close();
        throw;
    }
}

void close() {
    for (auto& [text, c] : g_cache) sqlite3_finalize(c.stmt);
    g_cache.clear();
    if (g_db) sqlite3_close_v2(g_db);
    g_db = nullptr;
    g_depth = 0;
}

bool is_open() { return g_db != nullptr; }
sqlite3* handle() { return g_db; }

void run(const std::string& text, const Params& params,
         const std::function<void(const Row&)>& row) {
    Borrowed st(text);
    bind(st.get(), params);
    const int n = sqlite3_column_count(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(g_db);
        if (!row) continue;
        std::vector<Value> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i) vals.push_back(column(st.get(), i));
        row(Row(st.cols(), std::move(vals)));
    }
}

std::int64_t Cursor::i(int col) const { return sqlite3_column_int64(st_, col); }
double Cursor::d(int col) const { return sqlite3_column_double(st_, col); }
bool Cursor::null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

void scan(const std::string& text, const Params& params, const std::function<void(const Cursor&)>& fn) {
    Borrowed st(text);
    bind(st.get(), params);
    Cursor cur(st.get());
    for (;;) {
        int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(g_db);
        fn(cur);
    }
}

std::optional<Row> first(const std::string& text, const Params& params) {
    Borrowed st(text);
    bind(st.get(), params);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(g_db);
    const int n = sqlite3_column_count(st.get());
    std::vector<Value> vals;
    vals.reserve(n);
    for (int i = 0; i < n; ++i) vals.push_back(column(st.get(), i));
    return Row(st.cols(), std::move(vals));
}

std::int64_t exec(const std::string& text, const Params& params) {
    run(text, params, nullptr);
    return sqlite3_last_insert_rowid(g_db);
}

void script(const std::string& text) {
    char* err = nullptr;
    if (sqlite3_exec(db(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(g_db);
        sqlite3_free(err);
        throw DbError(msg);
    }
}

int depth() { return g_depth; }

void set_marks(const IdMarks* marks) { g_marks = marks; }

// The outermost scope is a deferred transaction; inner scopes are savepoints, so an
// inner scope that ends by an error undoes its own writes even when a caller catches it.
void begin_scope() {
    if (g_depth == 0)
        script("BEGIN");
    else
        script("SAVEPOINT s" + std::to_string(g_depth));
    ++g_depth;
}

void end_scope(bool ok) {
    --g_depth;
    if (g_depth == 0) {
        if (ok) {
            try {
                script("COMMIT");
                return;
            } catch (...) {
                if (!sqlite3_get_autocommit(g_db)) sqlite3_exec(g_db, "ROLLBACK", 0, 0, 0);
                throw;
            }
        }
        if (!sqlite3_get_autocommit(g_db)) sqlite3_exec(g_db, "ROLLBACK", 0, 0, 0);
        return;
    }
    char sql_text[64];
    if (!ok) {
        std::snprintf(sql_text, sizeof sql_text, "ROLLBACK TO s%d", g_depth);
        sqlite3_exec(g_db, sql_text, 0, 0, 0);
    }
    std::snprintf(sql_text, sizeof sql_text, "RELEASE s%d", g_depth);
    sqlite3_exec(g_db, sql_text, 0, 0, 0);
}

}  // namespace core::sql
