// The HTTPS client over libcurl.
#include "online/https.h"

#define CURL_DISABLE_TYPECHECK  // the calls go through the table below
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/dynload.h"
#include "quorvel.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// The libcurl functions the client calls, opened with the first request.
struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

const CurlApi& curl() {
#ifdef QUORVEL_LINK_DIRECT
    static const CurlApi api = {&::curl_global_init, &::curl_easy_init,   &::curl_easy_cleanup,
                                &::curl_easy_setopt, &::curl_easy_perform, &::curl_easy_getinfo,
                                &::curl_easy_strerror, &::curl_slist_append,
                                &::curl_slist_free_all};
#else
    static dyn::Library lib({"libcurl.so.4", "libcurl-gnutls.so.4"}, "HTTPS library libcurl");
    static const CurlApi api = [] {
        using dyn::function;
        return CurlApi{function<CURLcode(long)>(lib, "curl_global_init"),
                       function<CURL*()>(lib, "curl_easy_init"),
                       function<void(CURL*)>(lib, "curl_easy_cleanup"),
                       function<CURLcode(CURL*, CURLoption, ...)>(lib, "curl_easy_setopt"),
                       function<CURLcode(CURL*)>(lib, "curl_easy_perform"),
                       function<CURLcode(CURL*, CURLINFO, ...)>(lib, "curl_easy_getinfo"),
                       function<const char*(CURLcode)>(lib, "curl_easy_strerror"),
                       function<curl_slist*(curl_slist*, const char*)>(lib, "curl_slist_append"),
                       function<void(curl_slist*)>(lib, "curl_slist_free_all")};
    }();
#endif
    return api;
}

constexpr const char* BUNDLE_NAME = "cacert.pem";

fs::path program_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Where an installed copy keeps its resource files (share/ beside bin/).
fs::path resource_dir() {
    fs::path dir = program_dir();
    return dir.empty() ? dir : dir.parent_path() / "share" / "quorvel-finance";
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// The few libcrypto functions that read a certificate bundle; libcrypto comes with the
// HTTPS library anyway, so it is opened on first use too.
struct CryptoApi {
    decltype(&::BIO_new_file) bio_new_file;
    decltype(&::BIO_free) bio_free;
    decltype(&::PEM_X509_INFO_read_bio) pem_x509_info_read_bio;
    decltype(&::OPENSSL_sk_num) sk_num;
    decltype(&::OPENSSL_sk_value) sk_value;
    decltype(&::OPENSSL_sk_pop_free) sk_pop_free;
    decltype(&::X509_INFO_free) x509_info_free;
    decltype(&::X509_get_default_cert_file_env) default_cert_file_env;
    decltype(&::X509_get_default_cert_file) default_cert_file;
};

const CryptoApi& crypto() {
#ifdef QUORVEL_LINK_DIRECT
    static const CryptoApi api = {&::BIO_new_file,        &::BIO_free,
                                  &::PEM_X509_INFO_read_bio, &::OPENSSL_sk_num,
                                  &::OPENSSL_sk_value,    &::OPENSSL_sk_pop_free,
                                  &::X509_INFO_free,      &::X509_get_default_cert_file_env,
                                  &::X509_get_default_cert_file};
#else
    static dyn::Library lib({"libcrypto.so.3"}, "cryptography library libcrypto");
    static const CryptoApi api = [] {
        auto fn = [](const char* name) { return lib.symbol(name); };
        CryptoApi a{};
        a.bio_new_file = reinterpret_cast<decltype(a.bio_new_file)>(fn("BIO_new_file"));
        a.bio_free = reinterpret_cast<decltype(a.bio_free)>(fn("BIO_free"));
        a.pem_x509_info_read_bio =
            reinterpret_cast<decltype(a.pem_x509_info_read_bio)>(fn("PEM_X509_INFO_read_bio"));
        a.sk_num = reinterpret_cast<decltype(a.sk_num)>(fn("OPENSSL_sk_num"));
        a.sk_value = reinterpret_cast<decltype(a.sk_value)>(fn("OPENSSL_sk_value"));
        a.sk_pop_free = reinterpret_cast<decltype(a.sk_pop_free)>(fn("OPENSSL_sk_pop_free"));
        a.x509_info_free = reinterpret_cast<decltype(a.x509_info_free)>(fn("X509_INFO_free"));
        a.default_cert_file_env = reinterpret_cast<decltype(a.default_cert_file_env)>(
            fn("X509_get_default_cert_file_env"));
        a.default_cert_file =
            reinterpret_cast<decltype(a.default_cert_file)>(fn("X509_get_default_cert_file"));
        return a;
    }();
#endif
    return api;
}

// The first "cacert.pem" of resource folder and program folder, else the bundle of the
// installed root-certificate package (or the one SSL_CERT_FILE names), else nothing. The
// working directory is never searched: whoever controls it would choose whom we trust.
std::string find_bundle() {
    for (const fs::path& dir : {resource_dir(), program_dir()})
        if (!dir.empty() && is_file(dir / BUNDLE_NAME)) return (dir / BUNDLE_NAME).string();
    const char* env = std::getenv(crypto().default_cert_file_env());
    std::string system = env && *env ? env : crypto().default_cert_file();
    return is_file(system) ? system : std::string();
}

// A bundle that holds no readable certificate is not used: the client's defaults apply.
bool bundle_usable(const std::string& path) {
    const CryptoApi& c = crypto();
    BIO* bio = c.bio_new_file(path.c_str(), "r");
    if (!bio) return false;
    auto* infos = reinterpret_cast<OPENSSL_STACK*>(
        c.pem_x509_info_read_bio(bio, nullptr, nullptr, nullptr));
    c.bio_free(bio);
    if (!infos) return false;
    bool any = false;
    for (int i = 0; i < c.sk_num(infos); ++i)
        if (static_cast<const X509_INFO*>(c.sk_value(infos, i))->x509) any = true;
    c.sk_pop_free(infos, reinterpret_cast<void (*)(void*)>(c.x509_info_free));
    return any;
}

struct TlsConfig {
    std::string bundle;  // empty: the platform's default trust store
};

TlsConfig build_tls_config() {
    TlsConfig c;
    std::string found = find_bundle();
    if (!found.empty() && bundle_usable(found)) c.bundle = found;
    return c;
}

TlsConfig& tls_state() {
    static TlsConfig config = build_tls_config();
    return config;
}

// The library's one-time set-up, before the first transfer.
const CurlApi& curl_ready() {
    static const CurlApi& api = [] () -> const CurlApi& {
        const CurlApi& a = curl();
        a.global_init(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

const TlsConfig& tls_config() { return tls_state(); }

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

struct EasyFree {
    void operator()(CURL* c) const { curl().easy_cleanup(c); }
};
struct HeadersFree {
    void operator()(curl_slist* h) const { curl().slist_free_all(h); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Headers = std::unique_ptr<curl_slist, HeadersFree>;

Headers header_list(bool with_body, const std::string& token) {
    curl_slist* h = nullptr;
    if (with_body) h = curl().slist_append(h, "Content-Type: application/json");
    if (!token.empty()) {
        // one header line: a token with a line break or other control character would add
        // headers of its own
        for (unsigned char ch : token)
            if (ch < 0x20 || ch == 0x7f)
                throw Error("The token holds a line break or another control character; enter it again.");
        h = curl().slist_append(h, ("Authorization: Bearer " + token).c_str());
    }
    h = curl().slist_append(h, (std::string("User-Agent: ") + HTTP_UA).c_str());
    h = curl().slist_append(h, "Accept:");  // curl's own defaults are not sent
    h = curl().slist_append(h, "Expect:");
    return Headers(h);
}

// Ends a transfer once no byte has moved either way for `timeout` seconds.
struct IdleWatch {
    std::chrono::seconds timeout;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t sent = 0, received = 0;
    bool expired = false;
};

int watch_progress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<IdleWatch*>(data);
    auto now = std::chrono::steady_clock::now();
    if (dlnow != w->received || ulnow != w->sent) {
        w->received = dlnow;
        w->sent = ulnow;
        w->last = now;
        return 0;
    }
    if (now - w->last < w->timeout) return 0;
    w->expired = true;
    return 1;
}

void configure(CURL* c, const std::string& url, int timeout, curl_slist* headers,
               std::string* reply, char* errbuf, IdleWatch* idle) {
    const TlsConfig& tls = tls_config();
    curl().easy_setopt(c, CURLOPT_URL, url.c_str());
    curl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.bundle.empty()) curl().easy_setopt(c, CURLOPT_CAINFO, tls.bundle.c_str());
    curl().easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    curl().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watch_progress);
    curl().easy_setopt(c, CURLOPT_XFERINFODATA, idle);
    curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl().easy_setopt(c, CURLOPT_WRITEDATA, reply);
    curl().easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
}

// curl's own texts name hosts at most; the address itself is never repeated.
[[noreturn]] void raise_transfer_error(CURLcode rc, const char* errbuf, int timeout) {
    switch (rc) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw Error("The server address cannot be used (an https:// address is needed).");
    case CURLE_OPERATION_TIMEDOUT:
        throw Error("The server did not answer in time (" + std::to_string(timeout) + " s).");
    case CURLE_PEER_FAILED_VERIFICATION:
        throw Error(std::string("The server's certificate could not be verified: ") +
                    (*errbuf ? errbuf : curl().easy_strerror(rc)));
    default:
        throw Error(std::string("The request failed: ") + (*errbuf ? errbuf : curl().easy_strerror(rc)));
    }
}

nlohmann::json parse_reply(const std::string& body) {
    try {
        return nlohmann::json::parse(body);  // rejects text that is not UTF-8
    } catch (const nlohmann::json::parse_error&) {
        throw Error("The server's reply is not valid JSON.");
    }
}

nlohmann::json request(const std::string& url, const std::string* body, int timeout,
                       const std::string& token) {
    std::string address = trim(url);  // an empty server leaves only the path
    if (address.empty() || address.front() == '/') throw Error("No server address is set.");
    Easy c(curl_ready().easy_init());
    if (!c) throw Error("The HTTPS client could not be started.");
    Headers headers = header_list(body != nullptr, token);
    std::string reply;
    char errbuf[CURL_ERROR_SIZE] = {0};
    IdleWatch idle{std::chrono::seconds(timeout)};
    configure(c.get(), url, timeout, headers.get(), &reply, errbuf, &idle);
    if (body) {
        curl().easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl().easy_setopt(c.get(), CURLOPT_POSTFIELDS, body->data());
    }
    CURLcode rc = curl().easy_perform(c.get());
    if (idle.expired) rc = CURLE_OPERATION_TIMEDOUT;
    if (rc != CURLE_OK) raise_transfer_error(rc, errbuf, timeout);
    long status = 0;
    curl().easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw Error("The server answered with HTTP status " + std::to_string(status) + ".");
    return parse_reply(reply);
}

}  // namespace

nlohmann::json _http_post(const std::string& url, const nlohmann::ordered_json& payload,
                          int timeout, const std::string& token) {
    std::string body = _json_text(payload);  // UTF-8
    return request(url, &body, timeout, token);
}

nlohmann::json _http_get(const std::string& url, int timeout, const std::string& token) {
    return request(url, nullptr, timeout, token);
}

std::string _json_text(const nlohmann::ordered_json& value, int indent, bool ascii) {
    try {
        return value.dump(indent, ' ', ascii);
    } catch (const nlohmann::json::type_error&) {  // the only type error of dump: bad UTF-8
        throw Error("A name or setting holds text that is not valid UTF-8; correct it and try again.");
    }
}

std::string _tls_bundle() { return tls_config().bundle; }

void _tls_reload() { tls_state() = build_tls_config(); }

std::string _url_quote(const std::string& text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
            out += static_cast<char>(ch);
        } else if (ch == '_' || ch == '.' || ch == '-' || ch == '~' || ch == '/') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += HEX[ch >> 4];
            out += HEX[ch & 15];
        }
    }
    return out;
}

bool _reply_true(const nlohmann::json& reply, const char* name) {
    auto it = reply.find(name);
    if (it == reply.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) return !it->get_ref<const std::string&>().empty();
    if (it->is_array() || it->is_object()) return !it->empty();
    return false;
}

std::string _reply_text(const nlohmann::json& reply, const char* name) {
    auto it = reply.find(name);
    if (it == reply.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string _without_secret(std::string message, const std::string& secret) {
    if (secret.empty()) return message;
    for (const std::string& form : {secret, _url_quote(secret)})
        for (size_t at; (at = message.find(form)) != std::string::npos;)
            message.replace(at, form.size(), "***");
    return message;
}

}  // namespace core
