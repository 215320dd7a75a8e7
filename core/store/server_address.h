// Addresses of shared books on a PostgreSQL server, as the engine and the front ends read and
// show them (no libpq needed).
#pragma once

#include <string>
#include <string_view>

namespace core::pg {

// True for the two URI schemes libpq reads: postgresql:// and postgres://.
bool is_uri(std::string_view book);
// The URI without any password in it, for messages and the list of recent books.
std::string without_password(const std::string& uri);
// "<host>-<database>" of the address, in letters, digits, '.', '-' and '_' only (a socket
// folder's slashes become '_'): the name of the shared book's own local folder.
std::string folder_name(const std::string& uri);
// The database's name in the address ("" when it names none).
std::string database_name(const std::string& uri);

}  // namespace core::pg
