// Addresses of shared books (server_address.h).
#include "store/server_address.h"

namespace core::pg {

bool is_uri(std::string_view book) {
    return book.starts_with("postgresql://") || book.starts_with("postgres://");
}

std::string without_password(const std::string& uri) {
    if (!is_uri(uri)) return uri;
    std::string out = uri;
    auto scheme = out.find("://") + 3;
    auto at = out.find('@', scheme);
    auto slash = out.find('/', scheme);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        auto colon = out.find(':', scheme);
        if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    // a password given as a parameter of the URI
    for (std::size_t p = out.find("password=", 0); p != std::string::npos;
         p = out.find("password=", p)) {
        if (p == 0 || (out[p - 1] != '?' && out[p - 1] != '&')) {
            p += 9;
            continue;
        }
        auto end = out.find('&', p);
        if (end == std::string::npos) out.erase(p - 1);          // the last parameter
        else out.erase(p, end - p + 1);                           // the next one moves up
        p = p > 0 ? p - 1 : 0;
    }
    return out;
}

}  // namespace core::pg
