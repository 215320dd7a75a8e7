// JSON over HTTPS for the online service and the EFRIS integration interface.
// One TLS configuration, found once per process; certificates and host names are always
// verified and only https:// addresses are used. Every failure raises core::Error whose
// text names neither the address nor anything sent.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace core {

// POSTs `payload` as UTF-8 JSON (headers Content-Type and User-Agent only) and returns
// the parsed reply; `timeout` bounds the connection and every wait for reply bytes.
nlohmann::json _http_post(const std::string& url, const nlohmann::ordered_json& payload,
                          int timeout = 15);
// GETs `url` (header User-Agent only) and returns the parsed reply.
nlohmann::json _http_get(const std::string& url, int timeout = 8);

// The certificate bundle the requests trust; empty when the platform's own store is used.
std::string _tls_bundle();
// Looks for the bundle again (after one was installed while running, and in tests).
void _tls_reload();

// Percent-encoding of UTF-8 bytes for query values; letters, digits and "_.-~/" stay.
std::string _url_quote(const std::string& text);

}  // namespace core
