// Server addresses, and the shared book's store opened on first use (server_module.h).
#include "store/server_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/dynload.h"
#include "store/server_address.h"

namespace fs = std::filesystem;

namespace core {

namespace {

std::mutex g_prompt_mutex;
ServerPasswordPrompt g_prompt;

// The store library's path: the one the environment names, else beside this engine library.
std::string module_path() {
    if (const char* p = std::getenv(SERVER_MODULE_ENV); p && *p) return p;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&server_module), &info) && info.dli_fname)
        return (fs::path(info.dli_fname).parent_path() / SERVER_MODULE_FILE).string();
    return SERVER_MODULE_FILE;  // left to the loader's own search
}

}  // namespace

const ServerModule& server_module() {
    static dyn::Library lib({module_path().c_str()}, "PostgreSQL module " + module_path());
    using Factory = const ServerModule*();
    const ServerModule* m = dyn::function<Factory>(lib, SERVER_MODULE_FACTORY)();
    if (!m || m->version != SERVER_MODULE_VERSION)
        throw Error("The PostgreSQL module " + module_path() + " belongs to another version of " +
                    APP_NAME + ".");
    return *m;
}

ServerPasswordPrompt server_password_prompt() {
    std::lock_guard lock(g_prompt_mutex);
    return g_prompt;
}

void set_server_password_prompt(ServerPasswordPrompt ask) {
    std::lock_guard lock(g_prompt_mutex);
    g_prompt = std::move(ask);
}

bool is_server_book(const std::string& book) { return pg::is_uri(book); }

void create_server_book(const std::string& uri) { server_module().create_book(uri); }
void copy_book_to_server(const std::string& uri) { server_module().copy_to_server(uri); }
void copy_server_book_here(const std::string& uri) { server_module().copy_here(uri); }

}  // namespace core
