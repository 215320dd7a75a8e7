// The book's schema in PostgreSQL's dialect: the tables of the current version, and the steps
// that bring a server book of an earlier version up to it.
#pragma once

#include <string>
#include <vector>

namespace core::pg {

class Connection;

// The schema version of a server book (0 for a database with no book in it yet).
int stored_version(Connection& c);
// The version this program writes to server books: always the book file's version.
int schema_version();
// Creates the tables of a new book, or upgrades an older one, inside the open write scope;
// refuses (Error) a book of a newer version, and a database of another program (tables,
// but no journal).
void create_or_upgrade(Connection& c);
// The steps from + 1 .. to inside the open write scope (from 0: the whole schema at once); the
// version is written by set_version.
void upgrade(Connection& c, int from, int to);
void set_version(Connection& c, int version);
bool has_table(Connection& c, const std::string& name);  // a table or a view of the book
// The book's tables, each after the tables it refers to.
std::vector<std::string> book_tables();

}  // namespace core::pg
