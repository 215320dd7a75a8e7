// store/: where and how the book is kept: the connection, the schema and its upgrades,
// copies, backups, erasure, the demo book, settings and private files.
// The book store: where the book lives, the connection, the atomic scope and the settings
// (the seeds and init_db are in book_init.cpp; the book file's schema steps in
// store_sqlite_schema.cpp).
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/book.h"
#include "store/store.h"
#include "store/store_sqlite.h"
#include "store/server_address.h"
#include "store/server_module.h"

namespace fs = std::filesystem;

namespace core {

namespace {

bool g_demo = false;
// The open book, if any. Made on first use, so that it is closed at exit before the
// store's own statics are gone.
std::unique_ptr<Book>& open_book() {
    static std::unique_ptr<Book> b;
    return b;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string read_first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read the administrator password file: " + path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string data_dir() {
    if (auto p = env("QUORVEL_FIN_DB"); !p.empty() && !is_server_book(p))
        return fs::absolute(p).parent_path().string();
    if (auto p = env("ANDROID_ARGUMENT"); !p.empty()) return p;
    fs::path dir = fs::path(env("HOME")) / ".quorvel-finance";
    create_private_folders(dir.string());
    try {
        make_private(dir.string());  // a folder made by an earlier version was open to all
    } catch (const Error&) {
        // not ours to change: it stays as it is
    }
    return dir.string();
}

std::string _book_folder() {
    const std::string path = db_path();
    if (!is_server_book(path)) return fs::absolute(path).parent_path().string();
    fs::path dir = fs::path(data_dir()) / pg::folder_name(path);
    create_private_folders(dir.string());
    return dir.string();
}

std::string _book_stem() {
    const std::string path = db_path();
    if (!is_server_book(path)) return fs::path(path).stem().string();
    std::string db = pg::database_name(path);
    for (char& c : db)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    return db.empty() ? "book" : db;
}

std::string _beside_book(const std::string& suffix) {
    const std::string path = db_path();
    if (!is_server_book(path)) return fs::absolute(path).string() + suffix;
    return (fs::path(_book_folder()) / (_book_stem() + ".db" + suffix)).string();
}

std::string _book_key() {
    const std::string path = db_path();
    return is_server_book(path) ? pg::without_password(path) : fs::absolute(path).string();
}

void _load_book_file_into_server(const std::string& file) {
    Store& server = store();
    try {
        _with_open_book(std::make_unique<Book>(file, std::make_unique<SqliteStore>(file)), [&] {
            init_db();  // a copy made by an earlier version takes this version's schema first
            server.copy_from(store());
        });
    } catch (...) {
        ::unlink(file.c_str());
        throw;
    }
    ::unlink(file.c_str());
    close_db();
    init_db();
}

std::string db_path() {
    if (g_demo) return (fs::path(data_dir()) / "finance-demo.db").string();
    if (auto p = env("QUORVEL_FIN_DB"); !p.empty()) return p;
    return (fs::path(data_dir()) / "finance.db").string();
}

std::string set_demo(bool on) {
    close_db();
    g_demo = on;
    init_db();
    return db_path();
}

bool in_demo() { return g_demo; }

void connect() {
    if (open_book()) return;
    std::string path = db_path();
    if (is_server_book(path)) {  // a shared book on a PostgreSQL server
        open_book() = std::make_unique<Book>(path, server_module().open(path));
        _check_book_version();
        return;
    }
    fs::path file = fs::absolute(path);
    create_private_folders(file.parent_path().string());
    std::error_code ec;
    const auto kind = fs::status(file, ec).type();  // through a symlink, as SQLite opens it
    const bool fresh = kind == fs::file_type::not_found;
    // a device, a FIFO or a folder is never opened (SQLite would take it and fail on it later)
    if (!fresh && kind != fs::file_type::regular) throw Error("Not a book file: " + path);
    if (fresh) _create_empty_book(file.string());
    // an empty file is no book; only the first start (no file at all) makes one
    else if (fs::file_size(file, ec) == 0 && !ec)
        throw Error("The book file is empty: " + path +
                    ". It was left as it is; move it away to start a new book there.");
    open_book() = std::make_unique<Book>(path, std::make_unique<SqliteStore>(path));
    try {
        _check_book_version();
    } catch (const DbError&) {
        close_db();  // not a database at all: nothing is written to it
        throw;
    }
    if (!fresh) {
        try {
            make_private(file.string());  // a book written by an earlier version was open to all
        } catch (const Error&) {
            // not ours to change (another owner): it opens as it is
        }
    }
}

void close_db() { open_book().reset(); }

Book::Book(std::string location, std::unique_ptr<Store> store)
    : location_(std::move(location)), store_(std::move(store)) {}

std::optional<std::string> Book::setting(const std::string& key) {
    std::optional<std::string> out;
    store_->run("SELECT value FROM settings WHERE key = ?", {key},
                [&](const Row& r) { out = r[0].as_text(); });
    return out;
}

void Book::keep_setting(const std::string& key, const std::string& text) {
    store_->exec("INSERT INTO settings(key, value) VALUES (?, ?) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 {key, text});
}

Book& book() {
    connect();
    return *open_book();
}

bool book_is_open() { return open_book() != nullptr; }

void _with_open_book(std::unique_ptr<Book> other, const std::function<void()>& body) {
    std::unique_ptr<Book> aside = std::move(open_book());
    open_book() = std::move(other);
    try {
        body();
    } catch (...) {
        open_book() = std::move(aside);
        throw;
    }
    open_book() = std::move(aside);
}

// A new book starts as a whole database file of one page, put in place at once (a start cut
// short leaves no file or that page, never an empty file), owner-only: SQLite gives its
// journals the book's mode. A book another program made meanwhile is kept.
void _create_empty_book(const std::string& path) {
    const std::string temp = path + ".new";
    int fd = open_private(temp);
    if (fd < 0) throw Error(std::string(std::strerror(errno)) + ": " + path);
    ::close(fd);
    try {
        sql::make_empty_file(temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        int err = errno;
        ::unlink(temp.c_str());
        throw Error(std::string(std::strerror(err)) + ": " + path);
    }
    ::unlink(temp.c_str());
}

Rows q(const std::string& text, const Params& params) {
    Rows rows;
    store().run(text, params, [&](const Row& r) { rows.push_back(r); });
    return rows;
}

std::optional<Row> q1(const std::string& text, const Params& params) {
    return store().first(text, params);
}

Id ex(const std::string& text, const Params& params) { return store().exec(text, params); }

void each(const std::string& text, const Params& params,
          const std::function<void(const Row&)>& fn) {
    store().run(text, params, fn);
}

Money _sum(const std::string& text, const Params& params) {
    auto r = q1(text, params);
    return r && r->size() ? (*r)[0].as_money() : Money();
}

// The outermost scope runs again, whole, while the store says that a failure was only
// another writer getting in first (a store that queues its writers never says so).
void atomic_scope(const std::function<void()>& body) {
    Store& s = store();
    const bool outermost = s.write_depth() == 0;
    for (int attempt = 1;; ++attempt) {
        s.begin_write();
        bool ending = false;  // a failed commit has closed the scope already
        try {
            body();
            ending = true;
            s.end_write(true);
            return;
        } catch (const DbError& e) {
            if (!ending) s.end_write(false);
            if (outermost && s.retry(e, attempt)) continue;
            throw;
        } catch (...) {
            if (!ending) s.end_write(false);
            throw;
        }
    }
}

bool _scope_lost() { return store().write_lost(); }

bool _db_failure_is_fatal(const DbError& e) { return store().fatal(e); }

std::optional<std::string> get_setting(const std::string& key) { return book().setting(key); }

std::string get_setting(const std::string& key, const std::string& def) {
    return get_setting(key).value_or(def);
}

void set_setting(const std::string& key, const Value& value) {
    const std::string text = value.as_text();
    _check_text(text, "setting " + key);
    if (key == "fy_start") _check_optional_date(text);  // the year's periods count from it
    if (key == "invoice_prefix") _check_line(text, "invoice prefix");  // begins every number
    book().keep_setting(key, text);
}

std::string base_currency() { return get_setting("currency", DEFAULT_CURRENCY); }

std::optional<std::string> installation_admin_password() {
    if (const char* v = std::getenv("QUORVEL_FIN_ADMIN_PASSWORD"); v && *v) return std::string(v);
    if (auto file = env("QUORVEL_FIN_ADMIN_PASSWORD_FILE"); !file.empty()) {
        std::string pw = read_first_line(file);
        if (!pw.empty()) return pw;
    }
    return std::nullopt;
}

std::string standalone_report() {
    init_db();
    auto accounts_n = q1("SELECT COUNT(*) AS n FROM accounts WHERE active = 1")->i("n");
    auto users_n = q1("SELECT COUNT(*) AS n FROM users")->i("n");
    std::ostringstream out;
    out << APP_NAME << " " << APP_VERSION << " · db: " << shown_book() << "\n"
        << "accounts: " << accounts_n << " · users: " << users_n << "\n";
    return out.str();
}

Account required_account(const std::string& code) {
    auto row = account_by_code(code);
    if (!row) throw Error("Account " + code + " is missing from the chart.");
    return *row;
}

}  // namespace core
