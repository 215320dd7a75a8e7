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

}  // namespace core::pg
