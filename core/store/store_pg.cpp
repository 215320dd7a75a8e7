// The PostgreSQL store's connection: statements, values, transactions and failures.
#include "store/store_pg.h"

#include <libpq-fe.h>

#include <chrono>
#include <map>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "quorvel.h"
#include "store/server_module.h"
#include "store/store_api.h"

namespace core::pg {

namespace {

// The server's type numbers of the columns read as something other than text.
constexpr Oid BOOL_OID = 16, BYTEA_OID = 17, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23,
              FLOAT4_OID = 700, FLOAT8_OID = 701, NUMERIC_OID = 1700;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string field(const PGresult* r, int which) {
    const char* v = r ? PQresultErrorField(r, which) : nullptr;
    return v ? v : "";
}

// "Key (a, b)=(1, 2) already exists." -> {"a", "b"}
std::vector<std::string> key_columns(const std::string& detail) {
    std::vector<std::string> cols;
    auto open = detail.find("Key (");
    if (open == std::string::npos) return cols;
    auto close = detail.find(")=", open);
    if (close == std::string::npos) return cols;
    std::string list = detail.substr(open + 5, close - open - 5);
    std::size_t start = 0;
    while (start <= list.size()) {
        auto comma = list.find(", ", start);
        cols.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    return cols;
}

void quiet_notices(void*, const char*) {}

// A pause before a write runs again, longer each time and spread so that two workstations
// that collided do not collide again in step.
void back_off(int attempt) {
    thread_local std::minstd_rand random(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    int most_ms = 2 << std::min(attempt, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % most_ms));
}

bool starts_with_word(std::string_view sql, std::string_view word) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
    return true;
}

// The table an INSERT writes to, when the statement is one ("" when not).
std::string inserted_table(std::string_view sql) {
    if (!starts_with_word(sql, "INSERT")) return "";
    std::string upper;
    for (char c : sql) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("RETURNING") != std::string::npos) return "";
    auto into = upper.find("INTO ");
    if (into == std::string::npos) return "";
    std::size_t start = into + 5;
    while (start < sql.size() && sql[start] == ' ') ++start;
    std::size_t end = start;
    while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
        ++end;
    return std::string(sql.substr(start, end - start));
}

// The passwords asked for in this run, by server book (held in memory only).
std::mutex g_password_mutex;
std::map<std::string, std::string> g_passwords;

pg_conn* connect_to(const std::string& uri, const std::string* password) {
    const char* keys[] = {"dbname", password ? "password" : nullptr, nullptr};
    const char* values[] = {uri.c_str(), password ? password->c_str() : nullptr, nullptr};
    return PQconnectdbParams(keys, values, 1);
}

}  // namespace

std::string server_sql(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {  // quoted text or name, its doubled quote included
            std::size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == c) {
                    if (end + 1 < sql.size() && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            auto end = sql.find('\n', i);
            if (end == std::string_view::npos) end = sql.size() - 1;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            auto end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? sql.size() - 1 : end + 1;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else if ((c == 'I' || c == 'i') && i + 2 < sql.size() && (sql[i + 1] == 'S' || sql[i + 1] == 's') &&
                   std::isspace(static_cast<unsigned char>(sql[i + 2])) &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_'))) {
            // `a IS b` between values: the server's IS takes only NULL, TRUE and the like
            auto word_at = [&](std::size_t at, std::size_t* end) {
                while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
                std::size_t e = at;
                while (e < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_')) ++e;
                *end = e;
                std::string w(sql.substr(at, e - at));
                for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                return w;
            };
            auto keeps = [](const std::string& w) {
                return w == "NULL" || w == "DISTINCT" || w == "TRUE" || w == "FALSE" || w == "UNKNOWN";
            };
            std::size_t after = 0;
            std::string next = word_at(i + 2, &after);
            if (next == "NOT") {
                std::size_t after_not = 0;
                if (keeps(word_at(after, &after_not))) {
                    out += c;
                    continue;
                }
                out += "IS DISTINCT FROM";
                i = after - 1;
            } else if (keeps(next)) {
                out += c;
            } else {
                out += "IS NOT DISTINCT FROM";
                i += 1;
            }
        } else {
            out += c;
        }
    }
    return out;
}

Failure classify(const ServerError& e) {
    const std::string& s = e.state;
    if (s == "40001" || s == "40P01") return {CONFLICT_MESSAGE, code::conflict, true};
    if (s == "55P03") return {BUSY_MESSAGE, code::busy, false};
    if (s == "53100") return {FULL_MESSAGE, code::full, false};
    if (s == "53200") return {"Out of memory; nothing was recorded.", code::nomem, false};
    if (s == "57014") return {"The operation was interrupted; nothing was recorded.", code::interrupted, false};
    if (s.empty() || s.starts_with("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return {LOST_MESSAGE, code::io, false};
    if (s == "42501" || s == "25006")
        return {"The book cannot be written here; nothing was recorded.", code::perm, false};
    // a constraint in the words the book file's store gives
    std::string table = e.table.empty() ? "" : e.table + ".";
    if (s == "23505") {
        std::string words = "UNIQUE constraint failed: ";
        auto cols = key_columns(e.detail);
        for (std::size_t i = 0; i < cols.size(); ++i) words += (i ? ", " : "") + table + cols[i];
        if (cols.empty()) words += e.constraint;
        return {words, code::constraint_unique, false};
    }
    if (s == "23503") return {"FOREIGN KEY constraint failed", code::constraint_foreign_key, false};
    if (s == "23514") return {"CHECK constraint failed: " + e.constraint, code::constraint_check, false};
    if (s == "23502")
        return {"NOT NULL constraint failed: " + table + e.column, code::constraint_not_null, false};
    if (s.starts_with("23")) return {e.message, code::constraint, false};
    return {e.message, 1, false};
}

// ------------------------------------------------------------------ the connection

struct Connection::Result {
    std::unique_ptr<PGresult, void (*)(PGresult*)> r{nullptr, PQclear};
    PGresult* get() const { return r.get(); }
    bool ok() const {
        auto st = PQresultStatus(r.get());
        return r && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
    }
};

Connection::Connection(const std::string& uri) : uri_(without_password(uri)) {
    std::optional<std::string> known;
    ServerPasswordPrompt ask = server_password_prompt();
    {
        std::lock_guard lock(g_password_mutex);
        if (auto p = g_passwords.find(uri_); p != g_passwords.end()) known = p->second;
    }
    conn_ = connect_to(uri, known ? &*known : nullptr);
    // the server wants a password that libpq found nowhere: asked once for this run
    if (conn_ && PQstatus(conn_) != CONNECTION_OK && PQconnectionNeedsPassword(conn_) && !known && ask) {
        if (auto typed = ask(uri_)) {
            PQfinish(conn_);
            conn_ = connect_to(uri, &*typed);
            if (PQstatus(conn_) == CONNECTION_OK) {
                std::lock_guard lock(g_password_mutex);
                g_passwords[uri_] = *typed;
            }
        }
    }
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string why = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError("The shared book cannot be opened: " + uri_ + ": " + why, code::cantopen);
    }
    set_up_session();
}

void Connection::set_up_session() {
    PQsetNoticeProcessor(conn_, quiet_notices, nullptr);
    // a write outside any scope is a transaction of its own, at the same level as the scopes
    script("SET client_encoding = 'UTF8'; SET default_transaction_isolation = 'serializable'; "
           // the ids a report marks for one statement (see the store's marked())
           "CREATE TEMP TABLE IF NOT EXISTS marked_ids (id BIGINT PRIMARY KEY); "
           "CREATE TEMP TABLE IF NOT EXISTS marks_on (marking BOOLEAN NOT NULL); "
           "INSERT INTO marks_on SELECT FALSE WHERE NOT EXISTS (SELECT 1 FROM marks_on)");
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

// Between transactions a lost connection is made again once before a statement.
void Connection::check_alive(bool committing) {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    if (depth_ == 0 && !reading_) {
        PQreset(conn_);
        if (PQstatus(conn_) == CONNECTION_OK) {
            ++rollbacks_;  // a new session: its temporary tables are new too
            set_up_session();
            return;
        }
    }
    throw DbError(committing ? LOST_IN_COMMIT_MESSAGE : LOST_MESSAGE, code::io);
}

void Connection::fail(const Result& r, bool committing) {
    ServerError e{field(r.get(), PG_DIAG_SQLSTATE), field(r.get(), PG_DIAG_MESSAGE_PRIMARY),
                  field(r.get(), PG_DIAG_TABLE_NAME), field(r.get(), PG_DIAG_COLUMN_NAME),
                  field(r.get(), PG_DIAG_CONSTRAINT_NAME), field(r.get(), PG_DIAG_MESSAGE_DETAIL)};
    if (e.state.empty() && PQstatus(conn_) == CONNECTION_OK) {  // the client's own failure
        e.state = "XX000";
        e.message = trimmed(PQerrorMessage(conn_));
    }
    Failure f = classify(e);
    if (committing && f.code == code::io) f.words = LOST_IN_COMMIT_MESSAGE;
    // the server has aborted the open transaction: remember the first error
    if ((depth_ > 0 || reading_) && !lost_) lost_ = f;
    if (f.retry && depth_ > 0) retry_due_ = true;
    throw DbError(f.words, f.code);
}

Connection::Result Connection::execute(const std::string& sql, const Params& params) {
    check_alive(false);
    // after an error passed over, the server runs nothing more in this transaction
    if (lost_ && (depth_ > 0 || reading_)) throw DbError(lost_->words, lost_->code);
    std::string text = server_sql(sql);
    std::string table = inserted_table(sql);
    bool returns_id = !table.empty() && numbered(table);
    if (returns_id) text += " RETURNING id";
    std::vector<std::string> values(params.size());
    std::vector<const char*> pointers(params.size(), nullptr);
    std::vector<Oid> types(params.size(), 0);
    std::vector<int> lengths(params.size(), 0), formats(params.size(), 0);  // bytes go as they are
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& raw = params[i].raw();
        switch (raw.index()) {
            case 0: continue;
            case 1: values[i] = std::to_string(std::get<1>(raw)); types[i] = INT8_OID; break;
            case 2: values[i] = shortest(std::get<2>(raw)); types[i] = FLOAT8_OID; break;
            case 3: values[i] = std::get<3>(raw); break;
            case 4: values[i] = std::to_string(std::get<4>(raw).units()); types[i] = INT8_OID; break;
            case 5:
                values[i] = std::get<5>(raw).data;
                types[i] = BYTEA_OID;
                formats[i] = 1;
                break;
        }
        pointers[i] = values[i].data();
        lengths[i] = static_cast<int>(values[i].size());
    }
    for (int attempt = 1;; ++attempt) {
        Result r;
        r.r.reset(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), types.data(),
                               pointers.data(), lengths.data(), formats.data(), 0));
        if (r.ok()) return r;
        // a statement outside any scope is its own transaction: nothing was written, so it
        // may simply run again when it lost to another workstation
        bool alone = depth_ == 0 && !reading_;
        std::string state = field(r.get(), PG_DIAG_SQLSTATE);
        if (alone && (state == "40001" || state == "40P01") && attempt < WRITE_ATTEMPTS) {
            back_off(attempt);
            continue;
        }
        fail(r);
    }
}

bool Connection::numbered(const std::string& table) {
    auto known = numbered_.find(table);
    if (known != numbered_.end()) return known->second;
    bool has = first("SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass(?) "
                     "AND attname = 'id' AND attidentity <> ''",
                     {table})
                   .has_value();
    numbered_.emplace(table, has);
    return has;
}

void Connection::run(const std::string& sql, const Params& params,
                     const std::function<void(const Row&)>& row) {
    Result r = execute(sql, params);
    PGresult* res = r.get();
    int n = PQntuples(res), cols = PQnfields(res);
    if (cols == 0) return;
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<Oid> types(cols);
    for (int c = 0; c < cols; ++c) {
        names->emplace_back(PQfname(res, c));
        types[c] = PQftype(res, c);
    }
    for (int i = 0; i < n; ++i) {
        std::vector<Value> vals;
        vals.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(res, i, c)) {
                vals.emplace_back();
                continue;
            }
            const char* v = PQgetvalue(res, i, c);
            switch (types[c]) {
                case BOOL_OID: vals.emplace_back(v[0] == 't' ? 1 : 0); break;
                case INT2_OID:
                case INT4_OID:
                case INT8_OID: vals.emplace_back(static_cast<long long>(std::strtoll(v, nullptr, 10))); break;
                case FLOAT4_OID:
                case FLOAT8_OID: vals.emplace_back(std::strtod(v, nullptr)); break;
                case NUMERIC_OID: {
                    // SUM of integers is NUMERIC on the server: whole numbers read as integers
                    char* end = nullptr;
                    errno = 0;
                    long long whole = std::strtoll(v, &end, 10);
                    if (*end == '\0' && errno == 0) vals.emplace_back(whole);
                    else vals.emplace_back(std::strtod(v, nullptr));
                    break;
                }
                case BYTEA_OID: {
                    std::size_t len = 0;
                    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
                    vals.emplace_back(Bytes{std::string(reinterpret_cast<char*>(bytes), len)});
                    PQfreemem(bytes);
                    break;
                }
                default: vals.emplace_back(std::string(v, PQgetlength(res, i, c)));
            }
        }
        row(Row(names, std::move(vals)));
    }
}

Rows Connection::rows(const std::string& sql, const Params& params) {
    Rows out;
    run(sql, params, [&](const Row& r) { out.push_back(r); });
    return out;
}

std::optional<Row> Connection::first(const std::string& sql, const Params& params) {
    std::optional<Row> out;
    run(sql, params, [&](const Row& r) {
        if (!out) out = r;
    });
    return out;
}

std::int64_t Connection::exec(const std::string& sql, const Params& params) {
    Result r = execute(sql, params);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1 &&
        PQnfields(r.get()) == 1 && std::strcmp(PQfname(r.get(), 0), "id") == 0)
        return std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
    return 0;
}

void Connection::script(const std::string& sql) {
    check_alive(false);
    if (lost_ && (depth_ > 0 || reading_)) throw DbError(lost_->words, lost_->code);
    numbered_.clear();  // tables may have been made or changed
    Result r;
    r.r.reset(PQexec(conn_, sql.c_str()));
    if (!r.ok()) fail(r);
}

void Connection::control(const char* sql) {
    Result r;
    r.r.reset(PQexec(conn_, sql));
    if (!r.ok()) fail(r);
}

void Connection::control_quietly(const char* sql) {
    if (std::strncmp(sql, "ROLLBACK", 8) == 0) ++rollbacks_;
    if (PQstatus(conn_) != CONNECTION_OK) return;
    PQclear(PQexec(conn_, sql));
}

void Connection::begin_write() {
    if (reading_) throw Error("A read of the shared book cannot open a write scope.");
    if (depth_ > 0) {  // a savepoint inside the open transaction
        if (lost_) throw DbError(lost_->words, lost_->code);
        control(("SAVEPOINT scope_" + std::to_string(depth_)).c_str());
        ++depth_;
        return;
    }
    check_alive(false);
    lost_.reset();
    retry_due_ = false;
    control("BEGIN ISOLATION LEVEL SERIALIZABLE");
    depth_ = 1;
}

void Connection::end_write(bool ok) {
    if (depth_ > 1) {
        --depth_;
        std::string name = "scope_" + std::to_string(depth_);
        std::optional<Failure> failed = lost_;
        if (!ok || failed) {
            control_quietly(("ROLLBACK TO SAVEPOINT " + name).c_str());
            // rolled back to the savepoint, the transaction is usable again
            if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_INTRANS)
                lost_.reset();
        }
        control_quietly(("RELEASE SAVEPOINT " + name).c_str());
        // an error inside was passed over: none of the scope's work stands
        if (ok && failed) throw DbError(failed->words, failed->code);
        return;
    }
    depth_ = 0;
    std::optional<Failure> failed = lost_;
    bool again = retry_due_;
    lost_.reset();
    retry_due_ = false;
    if (!ok || failed || again) {
        control_quietly("ROLLBACK");
        if (!ok) return;
        if (again) throw DbError(CONFLICT_MESSAGE, code::conflict);
        throw DbError(failed->words, failed->code);
    }
    Result r;
    r.r.reset(PQexec(conn_, "COMMIT"));
    if (r.ok()) {
        // COMMIT of an aborted transaction answers ROLLBACK, and that is no success
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) return;
        ++rollbacks_;
        throw DbError("The operation was cut short; nothing was recorded.", code::abort);
    }
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        control_quietly("ROLLBACK");
    ++rollbacks_;
    fail(r, true);
}

bool Connection::retry(const DbError& e, int attempt) {
    if (e.code() != code::conflict || attempt >= WRITE_ATTEMPTS) return false;
    back_off(attempt);
    return true;
}

void Connection::write(const std::function<void()>& body) {
    const bool outermost = depth_ == 0;
    for (int attempt = 1;; ++attempt) {
        begin_write();
        bool ending = false;  // end_write(true) has closed the scope, even when it threw
        try {
            body();
            ending = true;
            end_write(true);
            return;
        } catch (const DbError& e) {
            if (!ending) end_write(false);
            if (outermost && retry(e, attempt)) continue;
            throw;
        } catch (...) {
            if (!ending) end_write(false);
            throw;
        }
    }
}

void Connection::begin_read() {
    if (depth_ > 0 || reading_) {
        reads_.push_back(false);
        return;
    }
    check_alive(false);
    lost_.reset();
    control("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    reading_ = true;
    reads_.push_back(true);
}

void Connection::end_read() {
    if (reads_.empty()) return;
    bool began = reads_.back();
    reads_.pop_back();
    if (!began) return;
    reading_ = false;
    std::optional<Failure> failed = lost_;
    lost_.reset();
    if (failed) {
        control_quietly("ROLLBACK");
        return;
    }
    control_quietly("COMMIT");
}

void Connection::read(const std::function<void()>& body) {
    begin_read();
    try {
        body();
    } catch (...) {
        end_read();
        throw;
    }
    bool failed = reading_ && lost_.has_value();
    std::optional<Failure> f = lost_;
    end_read();
    if (failed) throw DbError(f->words, f->code);
}

void Connection::set_no_wait(bool on) {
    if (on == no_wait_) return;
    no_wait_ = on;
    if (PQstatus(conn_) == CONNECTION_OK && !lost_)
        script(on ? "SET lock_timeout = 1" : "SET lock_timeout = 0");
}

}  // namespace core::pg
