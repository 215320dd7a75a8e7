/*
 * Turns a SQLite database into text so that two books can be compared as strings. Both entry
 * points open a connection, one on a file and one on bytes in memory, pass it to dump() and close
 * it whether or not that throws. dump() lists the schema first and then uses it to find the tables
 * to read, with rows_of() running each query and writing every value with a mark of its type.
 */
#include "book_dump.h"

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

std::vector<std::vector<std::string>> rows_of(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL: row.emplace_back("NULL"); break;
                case SQLITE_INTEGER: row.push_back("i" + std::to_string(sqlite3_column_int64(st, i))); break;
                case SQLITE_FLOAT: {
                    char buf[40];
                    // Seventeen significant digits are enough to tell any two different doubles
                    // apart.
                    std::snprintf(buf, sizeof buf, "r%.17g", sqlite3_column_double(st, i));
                    row.emplace_back(buf);
                    break;
                }
                default: {
                    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    row.push_back("'" + std::string(p ? p : "", sqlite3_column_bytes(st, i)) + "'");
                }
            }
        }
        out.push_back(std::move(row));
    }
    // The message is copied before the statement is finalised, since later calls on the connection
    // may overwrite it.
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(err);
    return out;
}

std::string dump(sqlite3* db) {
    std::string out;
    auto tables = rows_of(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
    for (const auto& t : tables) {
        out += t[0] + " " + t[1] + ": " + t[2] + "\n";
        // rows_of() has put quotes round text, so the type is compared with its quotes on, and the
        // name loses its first and last character: 'documents' becomes documents.
        if (t[0] != "'table'") continue;
        std::string name = t[1].substr(1, t[1].size() - 2);
        for (const auto& r : rows_of(db, "SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
            for (const auto& v : r) out += v + "|";
            out += "\n";
        }
    }
    return out;
}

}  // namespace

std::string book_dump(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails; it holds the message
        // and still has to be closed.
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(msg + ": " + path);
    }
    sqlite3_busy_timeout(db, 10000);
    std::string out;
    try {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);  // one state of the book
        out = dump(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return out;
}

std::string book_dump_of_bytes(const std::string& bytes) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    // The buffer must come from SQLite's allocator, because FREEONCLOSE makes the connection free
    // it and RESIZEABLE lets it be reallocated.
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buf);
    sqlite3_deserialize(db, "main", buf, bytes.size(), bytes.size(),
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    std::string out;
    try {
        out = dump(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return out;
}

}  // namespace testing_support
