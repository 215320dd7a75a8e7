// online/: HTTPS, the credential store, libraries opened on first use, EFRIS and the
// online services.
// Tokens in the Secret Service, keyed by the absolute book path and the token's name.
// Setting QUORVEL_KEYRING=off keeps every token in memory (machines without a keyring).
#include "online/credentials.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "base/dynload.h"
#include "base/value.h"

namespace core::credentials {

namespace {

// The libsecret and GLib functions used, opened with the first call to the store. Without
// the library the store counts as not answering: tokens live in memory for the session.
struct SecretApi {
    decltype(&::secret_password_store_sync) password_store_sync;
    decltype(&::secret_password_clear_sync) password_clear_sync;
    decltype(&::secret_password_lookup_sync) password_lookup_sync;
    decltype(&::secret_password_free) password_free;
    decltype(&::secret_service_get_sync) service_get_sync;
    decltype(&::secret_collection_for_alias_sync) collection_for_alias_sync;
    decltype(&::secret_collection_get_locked) collection_get_locked;
    decltype(&::g_error_free) error_free;
    decltype(&::g_object_unref) object_unref;
};

const SecretApi* secret() {
#ifdef QUORVEL_LINK_DIRECT
    static const SecretApi api = {&::secret_password_store_sync,
                                  &::secret_password_clear_sync,
                                  &::secret_password_lookup_sync,
                                  &::secret_password_free,
                                  &::secret_service_get_sync,
                                  &::secret_collection_for_alias_sync,
                                  &::secret_collection_get_locked,
                                  &::g_error_free,
                                  &::g_object_unref};
    return &api;
#else
    static dyn::Library lib({"libsecret-1.so.0"}, "credential-store library libsecret");
    static const std::optional<SecretApi> api = []() -> std::optional<SecretApi> {
        if (!lib.load()) return std::nullopt;
        try {
            auto fn = [](const char* name) { return lib.symbol(name); };
            SecretApi a{};
            a.password_store_sync = reinterpret_cast<decltype(a.password_store_sync)>(
                fn("secret_password_store_sync"));
            a.password_clear_sync = reinterpret_cast<decltype(a.password_clear_sync)>(
                fn("secret_password_clear_sync"));
            a.password_lookup_sync = reinterpret_cast<decltype(a.password_lookup_sync)>(
                fn("secret_password_lookup_sync"));
            a.password_free =
                reinterpret_cast<decltype(a.password_free)>(fn("secret_password_free"));
            a.service_get_sync =
                reinterpret_cast<decltype(a.service_get_sync)>(fn("secret_service_get_sync"));
            a.collection_for_alias_sync = reinterpret_cast<decltype(a.collection_for_alias_sync)>(
                fn("secret_collection_for_alias_sync"));
            a.collection_get_locked = reinterpret_cast<decltype(a.collection_get_locked)>(
                fn("secret_collection_get_locked"));
            a.error_free = reinterpret_cast<decltype(a.error_free)>(fn("g_error_free"));
            a.object_unref = reinterpret_cast<decltype(a.object_unref)>(fn("g_object_unref"));
            return a;
        } catch (const Error&) {
            return std::nullopt;
        }
    }();
    return api ? &*api : nullptr;
#endif
}

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.quorvel.FinanceManager.Token",
        SECRET_SCHEMA_NONE,
        {{"book", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"token", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Session-only tokens, used while no platform store answers.
std::map<std::pair<std::string, std::string>, std::string>& memory() {
    static std::map<std::pair<std::string, std::string>, std::string> m;
    return m;
}

bool store_disabled() {
    const char* v = std::getenv("QUORVEL_KEYRING");
    return (v && std::strcmp(v, "off") == 0) || !secret();
}

// True when the call succeeded; the error (which never holds the secret) is dropped.
bool ok(GError* error) {
    if (!error) return true;
    secret()->error_free(error);
    return false;
}

bool store_put(const std::string& book, const std::string& which, const std::string& token) {
    if (store_disabled()) return false;
    GError* error = nullptr;
    std::string label = "Quorvel Finance Manager " + which + " for " + book;
    gboolean done = secret()->password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               token.c_str(), nullptr, &error, "book", book.c_str(),
                                               "token", which.c_str(), nullptr);
    return ok(error) && done;
}

bool store_clear(const std::string& book, const std::string& which) {
    if (store_disabled()) return false;
    GError* error = nullptr;
    secret()->password_clear_sync(schema(), nullptr, &error, "book", book.c_str(), "token",
                               which.c_str(), nullptr);
    return ok(error);
}

std::string store_get(const std::string& book, const std::string& which) {
    if (store_disabled()) return {};
    GError* error = nullptr;
    gchar* pw = secret()->password_lookup_sync(schema(), nullptr, &error, "book", book.c_str(),
                                            "token", which.c_str(), nullptr);
    if (!ok(error) || !pw) return {};
    std::string token(pw);
    secret()->password_free(pw);
    return token;
}

}  // namespace

std::string read(const std::string& book, const std::string& which) {
    auto& mem = memory();
    if (auto it = mem.find({book, which}); it != mem.end()) return it->second;
    return store_get(book, which);
}

bool write(const std::string& book, const std::string& which, const std::string& token) {
    auto& mem = memory();
    bool kept = token.empty() ? store_clear(book, which) : store_put(book, which, token);
    if (kept) {
        mem.erase({book, which});
        return true;
    }
    mem[{book, which}] = token;  // an empty entry hides a stale stored token this session
    return false;
}

bool remembered() {
    if (store_disabled()) return false;
    GError* error = nullptr;
    SecretService* service = secret()->service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!ok(error) || !service) return false;
    SecretCollection* coll = secret()->collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool usable = ok(error) && coll && !secret()->collection_get_locked(coll);
    if (coll) secret()->object_unref(coll);
    secret()->object_unref(service);
    return usable;
}

}  // namespace core::credentials
