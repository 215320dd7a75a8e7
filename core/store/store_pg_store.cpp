// The PostgreSQL store's members, and the open server book.
#include "store/store_pg_store.h"

#include <algorithm>
#include <set>

#include "store/store.h"
#include "store/store_pg_schema.h"
#include "store/store_sqlite.h"

namespace core {

namespace {


// A result row as a cursor: the server hands whole results, so nothing is saved by reading
// in place.
class RowCursor final : public Cursor {
public:
    explicit RowCursor(const Row& r) : r_(r) {}
    std::int64_t i(int col) const override { return r_[col].as_int(); }
    double d(int col) const override { return r_[col].as_double(); }
    Exact exact(int col) const override { return Exact::from_units(r_[col].as_money().units()); }
    Money money(int col) const override { return r_[col].as_money(); }
    bool null(int col) const override { return r_[col].is_null(); }
    Value value(int col) const override { return r_[col]; }

private:
    const Row& r_;
};

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

PgStore::PgStore(const std::string& uri) : c_(uri) {}


void PgStore::scan(const std::string& sql, const Params& params,
                   const std::function<void(const Cursor&)>& fn) {
    c_.run(sql, params, [&](const Row& r) { fn(RowCursor(r)); });
}

Failure PgStore::classify(const DbError& e) const {
    switch (e.code() & 0xff) {
        case pg::code::busy: return Failure::busy;
        case pg::code::full: return Failure::full;
        case pg::code::constraint: return Failure::constraint;
        case pg::code::io: return Failure::connection_lost;
        case pg::code::abort:
        case pg::code::interrupted:
        case pg::code::nomem:
        case pg::code::perm:
        case pg::code::cantopen: return Failure::fatal;
        default: return Failure::program;
    }
}

int PgStore::stored_version() { return pg::stored_version(c_); }
void PgStore::set_stored_version(int version) { pg::set_version(c_, version); }
void PgStore::upgrade_schema(int from, int to) { pg::upgrade(c_, from, to); }
bool PgStore::has_table(const std::string& table) { return pg::has_table(c_, table); }

bool PgStore::has_column(const std::string& table, const std::string& column) {
    return c_.first("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                    "AND table_name = ? AND lower(column_name) = lower(?)",
                    {table, column})
        .has_value();
}

// The book's own tables in the order they are made (each after those it refers to), then any
// other table of the database after its parents.
std::vector<std::string> PgStore::tables() {
    std::vector<std::string> present;
    c_.run("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
           "AND tablename <> 'book_schema' ORDER BY tablename",
           {}, [&](const Row& r) { present.push_back(r.s("tablename")); });
    std::vector<std::string> out;
    for (const auto& t : pg::book_tables())
        if (std::find(present.begin(), present.end(), t) != present.end()) out.push_back(t);
    for (const auto& t : present)
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

// The marked ids live in a temporary table of the session (made when it began, so a read-only
// transaction may fill it): a statement built before the marks were set still reads them. A
// report marks the same set again and again (once per account): it is written once, and only
// switched on and off after that while nothing undid it.
void PgStore::set_marks(const IdMarks* marks) {
    if (!marks) {
        // taking the marks away must not fail (it runs as a scope unwinds): a transaction
        // that is gone has taken them with it
        if (c_.write_lost()) return;
        try {
            c_.exec("UPDATE pg_temp.marks_on SET marking = FALSE");
        } catch (const DbError&) {
        }
        return;
    }
    std::vector<char> bytes;
    if (marks->ok && marks->hi >= marks->lo) bytes.assign(marks->ok, marks->ok + (marks->hi - marks->lo + 1));
    bool same = marks_written_ && marks_rollbacks_ == c_.rollbacks() && marks_lo_ == marks->lo &&
                marks_bytes_ == bytes;
    if (!same) {
        std::string ids = "{";
        for (std::size_t k = 0; k < bytes.size(); ++k)
            if (bytes[k]) ids += (ids.size() > 1 ? "," : "") + std::to_string(marks->lo + static_cast<std::int64_t>(k));
        ids += "}";
        marks_written_ = false;
        c_.exec("DELETE FROM pg_temp.marked_ids");
        c_.exec("INSERT INTO pg_temp.marked_ids SELECT unnest(CAST(? AS BIGINT[]))", {ids});
        marks_bytes_ = std::move(bytes);
        marks_lo_ = marks->lo;
    }
    c_.exec("UPDATE pg_temp.marks_on SET marking = TRUE");
    marks_written_ = true;
    marks_rollbacks_ = c_.rollbacks();
}

std::string PgStore::marked(const std::string& column) const {
    return "(" + column + " IN (SELECT id FROM pg_temp.marked_ids) AND "
           "(SELECT marking FROM pg_temp.marks_on))";
}

void PgStore::in_parallel(const std::vector<std::function<void()>>& jobs) {
    c_.begin_read();
    const bool outer = !in_jobs_;
    in_jobs_ = true;
    std::exception_ptr first;
    for (const auto& job : jobs) {
        try {
            job();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (outer) in_jobs_ = false;
    c_.end_read();
    if (first) std::rethrow_exception(first);
}

void PgStore::refuse_in_jobs() const {
    if (in_jobs_) throw DbError("A read of the shared book cannot write to it.", pg::code::perm);
}

// The local book file is written by the book file's own store: its schema, then every row of
// the server book as of one committed state.
void PgStore::write_book_file(const std::string& temp, const std::string& shown) {
    const int version = stored_version();
    try {
        // the new file is the open book meanwhile: the schema's steps write to it
        _with_open_book(std::make_unique<Book>(temp, std::make_unique<SqliteStore>(temp)), [&] {
            Store& file = store();
            atomic_scope([&] {
                file.upgrade_schema(0, version);
                file.set_stored_version(version);
            });
            file.copy_from(*this);
        });
    } catch (const DbError& e) {
        throw Error(std::string(e.what()) + ": " + shown);
    }
}

// Every row of `source`'s tables as of one committed state of it, in one write scope, ids kept;
// the server then numbers new rows after the copied ones.
void PgStore::copy_from(Store& source) {
    source.begin_read();
    try {
        auto from = source.tables();
        auto to = tables();
        std::vector<std::string> a = from, b = to;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) throw Error("The two books do not hold the same tables; nothing was copied.");
        c_.write([&] {
            c_.script("SET CONSTRAINTS ALL DEFERRED");
            for (auto t = to.rbegin(); t != to.rend(); ++t) c_.exec("DELETE FROM " + quoted(*t));
            for (const auto& t : to) {
                std::vector<std::string> bytes;  // BYTEA columns take bytes, whatever the source gave
                c_.run("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                       "current_schema() AND table_name = ? AND data_type = 'bytea'",
                       {t}, [&](const Row& r) { bytes.push_back(r.s("column_name")); });
                std::string insert;
                std::vector<bool> is_bytes;
                source.run("SELECT * FROM " + quoted(t), {}, [&](const Row& r) {
                    if (insert.empty()) {
                        std::string cols, marks;
                        for (const auto& c : r.columns()) {
                            bool b = std::find(bytes.begin(), bytes.end(), c) != bytes.end();
                            is_bytes.push_back(b);
                            cols += (cols.empty() ? "" : ", ") + quoted(c);
                            marks += std::string(marks.empty() ? "" : ", ") + "?";
                        }
                        insert = "INSERT INTO " + quoted(t) + "(" + cols + ") VALUES (" + marks + ")";
                    }
                    Params values = r.values();
                    for (std::size_t i = 0; i < values.size(); ++i)
                        if (is_bytes[i] && !values[i].is_null()) values[i] = Value(Bytes{values[i].as_text()});
                    c_.exec(insert, values);
                });
                if (has_column(t, "id") &&
                    !c_.first("SELECT pg_get_serial_sequence(?, 'id') AS s", {t})->s("s").empty())
                    c_.exec("SELECT setval(pg_get_serial_sequence(?, 'id'), COALESCE(MAX(id), 0) + 1, "
                            "false) FROM " + quoted(t),
                            {t});
            }
        });
    } catch (...) {
        source.end_read();
        throw;
    }
    source.end_read();
}

void PgStore::compact() { c_.script("VACUUM"); }

void PgStore::reset_counters(const std::vector<std::string>& tables) {
    for (const auto& t : tables)
        if (has_column(t, "id") &&
            !c_.first("SELECT pg_get_serial_sequence(?, 'id') AS s", {t})->s("s").empty())
            c_.exec("SELECT setval(pg_get_serial_sequence(?, 'id'), 1, false)", {t});
}

// The server checks references at the commit instead (every reference is deferrable): rows
// that point at one another may be emptied in any order, and a dangling one still fails.
void PgStore::unchecked_write(const std::function<void()>& body) {
    atomic_scope([&] {
        c_.script("SET CONSTRAINTS ALL DEFERRED");
        body();
    });
}

}  // namespace core
