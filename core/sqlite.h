// Thin wrapper over SQLite's C API: one connection, cached prepared statements,
// values always bound. The engine reaches it through q, q1, ex and tx (quorvel.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace core::sql {

// Opens the book file (creating it), foreign keys on, 5-second busy timeout.
void open(const std::string& path);
// Finalises cached statements and closes the connection; no-op when none is open.
void close();
bool is_open();
sqlite3* handle();  // the open connection; opens nothing

// Runs one statement with bound values; calls `row` for each result row.
void run(const std::string& sql, const Params& params, const std::function<void(const Row&)>& row);
// Runs one statement up to its first row only.
std::optional<Row> first(const std::string& sql, const Params& params);
// Runs one statement and returns the last inserted row id.
std::int64_t exec(const std::string& sql, const Params& params);
// Runs SQL text without parameters (may hold several statements).
void script(const std::string& sql);

// Nesting depth of open atomic scopes (0 when none).
int depth();
void begin_scope();
void end_scope(bool ok);

}  // namespace core::sql
