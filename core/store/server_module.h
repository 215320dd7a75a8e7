// A shared book's store is a library of its own (libquorvel_pg.so, which alone links libpq),
// opened the first time a server address is opened: a book file never loads libpq and the
// shared libraries it brings. The library and the engine are built together; the version
// keeps an older installed copy from being used by a newer engine.
#pragma once

#include <memory>
#include <string>

#include "quorvel.h"
#include "store/store_api.h"

namespace core {

struct ServerModule {
    int version;
    std::unique_ptr<Store> (*open)(const std::string& uri);  // connects, or DbError
    void (*create_book)(const std::string& uri);
    void (*copy_to_server)(const std::string& uri);
    void (*copy_here)(const std::string& uri);
};

inline constexpr int SERVER_MODULE_VERSION = 1;
inline constexpr const char* SERVER_MODULE_FILE = "libquorvel_pg.so";
// The library's one exported factory: extern "C" const ServerModule* quorvel_server_module().
inline constexpr const char* SERVER_MODULE_FACTORY = "quorvel_server_module";
// A path that stands for the library beside the engine (tests: a module that is missing).
inline constexpr const char* SERVER_MODULE_ENV = "QUORVEL_PG_MODULE";

// The library, opened on first use from beside the engine library; Error "The PostgreSQL
// module <path> could not be loaded (<why>)." when it cannot be.
const ServerModule& server_module();
// What set_server_password_prompt gave, for the server store (empty when none).
ServerPasswordPrompt server_password_prompt();

}  // namespace core
