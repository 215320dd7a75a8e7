// JSON over HTTPS for the online service and the EFRIS integration interface.
// One TLS configuration, found once per process; certificates and host names are always
// verified and only https:// addresses are used. Every failure raises core::Error whose
// text names neither the address nor anything sent.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace core {

// POSTs `payload` as UTF-8 JSON (headers Content-Type and User-Agent, and with a `token` the
// header "Authorization: Bearer <token>") and returns the parsed reply; `timeout` bounds the
// connection and every wait for reply bytes. A token never goes in the address, where proxies
// and server logs keep it.
nlohmann::json _http_post(const std::string& url, const nlohmann::ordered_json& payload,
                          int timeout = 15, const std::string& token = "");
// GETs `url` (header User-Agent, and Authorization with a `token`) and returns the parsed reply.
nlohmann::json _http_get(const std::string& url, int timeout = 8, const std::string& token = "");

// JSON text of `value` (`indent` and `ascii` as for nlohmann's dump). A text member that
// is not valid UTF-8 raises core::Error with a message for the user.
std::string _json_text(const nlohmann::ordered_json& value, int indent = -1, bool ascii = false);

// The certificate bundle the requests trust; empty when the platform's own store is used.
std::string _tls_bundle();
// Looks for the bundle again (after one was installed while running, and in tests).
void _tls_reload();

// Percent-encoding of UTF-8 bytes for query values; letters, digits and "_.-~/" stay.
std::string _url_quote(const std::string& text);

// Reading replies: a member counts as "yes" when it is true, a non-zero number or a
// non-empty text, list or object; a member's text is empty when absent or null, a text
// as it is, any other value as its JSON text. `reply` must be an object.
bool _reply_true(const nlohmann::json& reply, const char* name);
std::string _reply_text(const nlohmann::json& reply, const char* name);

// The message with every copy of the secret (as typed or percent-encoded) blanked out.
std::string _without_secret(std::string message, const std::string& secret);

}  // namespace core
