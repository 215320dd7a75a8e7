// Tokens in the Secret Service, keyed by the absolute book path and the token's name.
// Setting QUORVEL_KEYRING=off keeps every token in memory (machines without a keyring).
#include "credentials.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace core::credentials {

namespace {

// Stored tokens are found again by this schema name and the two attributes; changing either would
// leave the tokens already saved out of reach. The entry with a null name ends the attribute list.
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
    return v && std::strcmp(v, "off") == 0;
}

// True when the call succeeded; the error (which never holds the secret) is dropped.
bool ok(GError* error) {
    if (!error) return true;
    g_error_free(error);
    return false;
}

bool store_put(const std::string& book, const std::string& which, const std::string& token) {
    if (store_disabled()) return false;
    GError* error = nullptr;
    std::string label = "Quorvel Finance Manager " + which + " for " + book;
    gboolean done = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               token.c_str(), nullptr, &error, "book", book.c_str(),
                                               "token", which.c_str(), nullptr);
    return ok(error) && done;
}

bool store_clear(const std::string& book, const std::string& which) {
    if (store_disabled()) return false;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "book", book.c_str(), "token",
                               which.c_str(), nullptr);
    return ok(error);
}

std::string store_get(const std::string& book, const std::string& which) {
    if (store_disabled()) return {};
    GError* error = nullptr;
    gchar* pw = secret_password_lookup_sync(schema(), nullptr, &error, "book", book.c_str(),
                                            "token", which.c_str(), nullptr);
    if (!ok(error) || !pw) return {};
    std::string token(pw);
    secret_password_free(pw);
    return token;
}

}  // namespace

// The session entry goes first because it exists only when the latest write did not reach the
// store, which may still hold an older token. An empty entry is returned as it is, without asking
// the store.
std::string read(const std::string& book, const std::string& which) {
    auto& mem = memory();
    if (auto it = mem.find({book, which}); it != mem.end()) return it->second;
    return store_get(book, which);
}

// An empty token means forget it. True says the store carried out the change; false says it holds
// for this session only.
bool write(const std::string& book, const std::string& which, const std::string& token) {
    auto& mem = memory();
    bool kept = token.empty() ? store_clear(book, which) : store_put(book, which, token);
    if (kept) {
        // With the store up to date, a leftover session entry would hide the token just saved from
        // read().
        mem.erase({book, which});
        return true;
    }
    mem[{book, which}] = token;  // an empty entry hides a stale stored token this session
    return false;
}

bool remembered() {
    if (store_disabled()) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!ok(error) || !service) return false;
    SecretCollection* coll = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool usable = ok(error) && coll && !secret_collection_get_locked(coll);
    if (coll) g_object_unref(coll);
    g_object_unref(service);
    return usable;
}

}  // namespace core::credentials
