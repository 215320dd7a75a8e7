// Copies between a book file and a book on a PostgreSQL server, row by row: every table of
// the schema, each read as one committed state and written in one transaction.
#include <string>
#include <vector>

#include "store/store.h"
#include "store/store_pg.h"
#include "store/store_pg_schema.h"

namespace core {

namespace {

struct Column {
    std::string name;
    bool bytes = false;  // BYTEA on the server, BLOB in the file
};

std::vector<Column> columns_of(pg::Connection& c, const std::string& table) {
    std::vector<Column> out;
    for (const auto& r : c.rows("SELECT column_name AS c, data_type AS t FROM information_schema.columns "
                                "WHERE table_schema = current_schema() AND table_name = ? "
                                "ORDER BY ordinal_position",
                                {table}))
        out.push_back({r.s("c"), r.s("t") == "bytea"});
    return out;
}

std::string column_list(const std::vector<Column>& cols) {
    std::string out;
    for (const auto& c : cols) out += (out.empty() ? "" : ", ") + c.name;
    return out;
}

// One row's placeholders; `as_bytes` wraps those of byte columns.
std::string placeholders(const std::vector<Column>& cols, const char* as_bytes) {
    std::string out = "(";
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) out += ", ";
        out += cols[i].bytes ? as_bytes : "?";
    }
    return out + ")";
}

std::string hex(const std::string& bytes) {
    static const char* const HEX = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) out += {HEX[b >> 4], HEX[b & 15]};
    return out;
}

// Rows per INSERT on the server: fewer round trips, within the server's 65,535 parameters.
constexpr std::size_t BATCH_VALUES = 30000;

}  // namespace

void copy_book_to_server(const std::string& uri) {
    pg::Connection c(uri);
    if (pg::stored_version(c) != 0)
        throw Error("The database already holds a book: " + c.uri() + ". It was left as it is.");
    connect();
    ReadScope state;  // the book file as one committed state
    c.write([&] {
        pg::create_or_upgrade(c);
        for (const auto& table : pg::book_tables()) {
            auto cols = columns_of(c, table);
            const std::string head = "INSERT INTO " + table + "(" + column_list(cols) + ") VALUES ";
            const std::string one = placeholders(cols, "decode(?, 'hex')");
            std::string values;
            Params params;
            auto flush = [&] {
                if (params.empty()) return;
                c.exec(head + values, params);
                values.clear();
                params.clear();
            };
            each("SELECT " + column_list(cols) + " FROM " + table + " ORDER BY rowid", {},
                 [&](const Row& r) {
                     values += (values.empty() ? "" : ", ") + one;
                     for (std::size_t i = 0; i < cols.size(); ++i)
                         params.push_back(cols[i].bytes && !r[i].is_null() ? Value(hex(r[i].as_text())) : r[i]);
                     if (params.size() + cols.size() > BATCH_VALUES) flush();
                 });
            flush();
            // the server numbers the next rows after the copied ones
            if (cols.front().name == "id")
                c.exec("SELECT setval(pg_get_serial_sequence(?, 'id'), COALESCE(MAX(id), 0) + 1, "
                       "false) FROM " + table,
                       {table});
        }
    });
}

void copy_server_book_here(const std::string& uri) {
    pg::Connection c(uri);
    int version = pg::stored_version(c);
    if (version == 0) throw Error("There is no book in the database " + c.uri() + ".");
    if (version != program_schema_version())
        throw Error("The shared book " + c.uri() + " has book schema " + std::to_string(version) +
                    ", this version of " + APP_NAME + " writes " +
                    std::to_string(program_schema_version()) + "; open it once with this version first.");
    connect();
    const auto tables = pg::book_tables();
    c.read([&] {  // the server book as one committed state
        tx([&] {
            for (auto t = tables.rbegin(); t != tables.rend(); ++t) ex("DELETE FROM " + *t);
            for (const auto& table : tables) {
                auto cols = columns_of(c, table);
                const std::string insert = "INSERT INTO " + table + "(" + column_list(cols) +
                                           ") VALUES " + placeholders(cols, "CAST(? AS BLOB)");
                std::string order = cols.front().name;
                c.run("SELECT " + column_list(cols) + " FROM " + table + " ORDER BY " + order, {},
                      [&](const Row& r) { ex(insert, r.values()); });
            }
        });
    });
}

}  // namespace core
