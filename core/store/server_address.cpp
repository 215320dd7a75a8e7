// Addresses of shared books (server_address.h).
#include "store/server_address.h"

#include <cctype>

#include "quorvel.h"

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

namespace {

// %XX in `text` as the byte it stands for.
std::string decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of `key=` among the address's parameters ("" when absent), %XX decoded.
std::string parameter(const std::string& uri, const std::string& key) {
    auto q = uri.find('?');
    if (q == std::string::npos) return "";
    std::string found;
    for (std::size_t p = q + 1; p < uri.size();) {
        auto end = uri.find('&', p);
        if (end == std::string::npos) end = uri.size();
        std::string pair = uri.substr(p, end - p);
        if (pair.starts_with(key + "=")) found = pair.substr(key.size() + 1);
        p = end + 1;
    }
    return decoded(found);
}

// The address's part between "://" and the first of '/', '?'.
std::string authority(const std::string& uri) {
    auto start = uri.find("://");
    if (start == std::string::npos) return "";
    start += 3;
    auto end = uri.find_first_of("/?", start);
    std::string a = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = a.rfind('@'); at != std::string::npos) a.erase(0, at + 1);
    return a;
}

std::string plain(const std::string& text) {
    std::string out;
    for (char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_';
    return out;
}

}  // namespace

std::string database_name(const std::string& uri) {
    if (!is_uri(uri)) return "";
    auto start = uri.find("://") + 3;
    auto slash = uri.find('/', start);
    auto q = uri.find('?', start);
    if (slash != std::string::npos && (q == std::string::npos || slash < q)) {
        std::string db = uri.substr(slash + 1, q == std::string::npos ? std::string::npos : q - slash - 1);
        if (!db.empty()) return db;
    }
    return parameter(uri, "dbname");
}

std::string folder_name(const std::string& uri) {
    std::string host = authority(uri);
    if (host.empty()) host = parameter(uri, "host");
    while (host.size() > 1 && host.front() == '/') host.erase(0, 1);
    if (host.empty()) host = "localhost";
    std::string db = database_name(uri);
    return plain(host) + "-" + plain(db.empty() ? "book" : db);
}

}  // namespace core::pg

namespace core {

namespace {

// Everything but letters, digits and "-._~" as %XX.
std::string encoded(const std::string& text) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else out += {'%', HEX[c >> 4], HEX[c & 15]};
    }
    return out;
}

}  // namespace

std::string shared_book_address(const std::string& server, const std::string& database,
                                const std::string& user) {
    if (server.empty()) throw Error("Name the server of the shared book.");
    if (database.empty()) throw Error("Name the database of the shared book.");
    const std::string who = user.empty() ? "" : encoded(user);
    if (server.front() == '/')  // a local server's socket folder
        return "postgresql:///" + encoded(database) + "?host=" + encoded(server) +
               (who.empty() ? "" : "&user=" + who);
    for (unsigned char c : server)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            throw Error("Not a server's name or address: " + server);
    return "postgresql://" + (who.empty() ? "" : who + "@") + server + "/" + encoded(database);
}

SharedBookParts shared_book_parts(const std::string& address) {
    SharedBookParts parts;
    if (!pg::is_uri(address)) return parts;
    auto start = address.find("://") + 3;
    auto end = address.find_first_of("/?", start);
    std::string auth = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = auth.rfind('@'); at != std::string::npos) {
        parts.user = pg::decoded(auth.substr(0, auth.find_first_of(":@")));
        auth.erase(0, at + 1);
    }
    parts.server = auth.empty() ? pg::parameter(address, "host") : pg::decoded(auth);
    if (parts.user.empty()) parts.user = pg::parameter(address, "user");
    parts.database = pg::decoded(pg::database_name(address));
    return parts;
}

std::string shown_book() {
    const std::string path = db_path();
    return is_server_book(path) ? pg::without_password(path) : path;
}

}  // namespace core
