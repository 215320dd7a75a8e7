// The server store library's entry (server_module.h): opening a server book, making one, and
// copies between the open book and a server book through the stores' own copy: every table,
// read as one committed state, written in one transaction.
#include <cstdlib>
#include <string>

#include "store/server_module.h"
#include "store/store.h"
#include "store/store_pg_store.h"

namespace core {

namespace {

void refuse_unless_empty(PgStore& server) {
    if (server.stored_version() != 0 || !server.tables().empty())
        throw Error("The database already holds a book: " + server.location() +
                    ". It was left as it is.");
}

void make_book(const std::string& uri) {
    {
        PgStore server(uri);
        refuse_unless_empty(server);
    }
    close_db();
    setenv("QUORVEL_FIN_DB", uri.c_str(), 1);
    init_db();  // the schema and the seeds in one scope
}

void copy_to_server(const std::string& uri) {
    Store& book = store();
    PgStore server(uri);
    refuse_unless_empty(server);
    const int version = book.stored_version();
    // the schema and the rows in one transaction: an empty database, or the whole book
    server.connection().write([&] {
        server.upgrade_schema(0, version);
        server.set_stored_version(version);
        server.copy_from(book);
    });
}

void copy_here(const std::string& uri) {
    Store& book = store();
    PgStore server(uri);
    const int version = server.stored_version();
    if (version == 0) throw Error("There is no book in the database " + server.location() + ".");
    if (version != book.stored_version())
        throw Error("The shared book " + server.location() + " has book schema " +
                    std::to_string(version) + ", this book " + std::to_string(book.stored_version()) +
                    "; open both with this version of " + APP_NAME + " first.");
    book.copy_from(server);
}

std::unique_ptr<Store> open_server_book(const std::string& uri) { return std::make_unique<PgStore>(uri); }

const ServerModule g_module{SERVER_MODULE_VERSION, open_server_book, make_book, copy_to_server,
                            copy_here};

}  // namespace

}  // namespace core

extern "C" const core::ServerModule* quorvel_server_module() { return &core::g_module; }
