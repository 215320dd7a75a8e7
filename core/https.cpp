// The HTTPS client over libcurl.
#include "https.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "quorvel.h"

namespace fs = std::filesystem;

namespace core {

namespace {

constexpr const char* BUNDLE_NAME = "cacert.pem";

// On Linux this link leads to the running executable, so the result does not depend on the working
// directory or on how the program was started. If it cannot be read, the path is empty and callers
// pass over it.
fs::path program_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Where an installed copy keeps its resource files (share/ beside bin/).
fs::path resource_dir() {
    // A program at /opt/q/bin/app has the program folder /opt/q/bin and so the resource folder
    // /opt/q/share/quorvel-finance.
    fs::path dir = program_dir();
    return dir.empty() ? dir : dir.parent_path() / "share" / "quorvel-finance";
}

// With the error_code form a path that is missing or cannot be examined gives false instead of an
// exception.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// The first "cacert.pem" of resource folder, program folder and working directory,
// else the bundle of the installed root-certificate package, else nothing.
std::string find_bundle() {
    std::error_code ec;
    for (const fs::path& dir : {resource_dir(), program_dir(), fs::current_path(ec)})
        if (!dir.empty() && is_file(dir / BUNDLE_NAME)) return (dir / BUNDLE_NAME).string();
    const char* env = std::getenv(X509_get_default_cert_file_env());
    std::string system = env && *env ? env : X509_get_default_cert_file();
    return is_file(system) ? system : std::string();
}

// A bundle that holds no readable certificate is not used: the client's defaults apply.
bool bundle_usable(const std::string& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!bio) return false;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    if (!infos) return false;
    bool any = false;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i)
        if (sk_X509_INFO_value(infos, i)->x509) any = true;
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return any;
}

struct TlsConfig {
    std::string bundle;  // empty: the platform's default trust store
};

TlsConfig build_tls_config() {
    TlsConfig c;
    std::string found = find_bundle();
    // Only the one file find_bundle settled on is tested. If it holds no certificate, the search
    // does not move on to the next place and the bundle stays empty.
    if (!found.empty() && bundle_usable(found)) c.bundle = found;
    return c;
}

TlsConfig& tls_state() {
    static TlsConfig config = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return build_tls_config();
    }();
    return config;
}

const TlsConfig& tls_config() { return tls_state(); }

// curl calls this for each piece of the reply as it arrives, so the data is appended. Returning
// any number other than the size received would make curl break off the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

Headers header_list(bool with_body) {
    curl_slist* h = nullptr;
    if (with_body) h = curl_slist_append(h, "Content-Type: application/json");
    h = curl_slist_append(h, (std::string("User-Agent: ") + HTTP_UA).c_str());
    h = curl_slist_append(h, "Accept:");  // curl's own defaults are not sent
    h = curl_slist_append(h, "Expect:");
    return Headers(h, curl_slist_free_all);
}

// Ends a transfer once no byte has moved either way for `timeout` seconds.
struct IdleWatch {
    std::chrono::seconds timeout;
    // The time runs from the making of the watch, so a server that never sends a byte is caught
    // too. A steady clock is not moved by changes to the system time.
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t sent = 0, received = 0;
    bool expired = false;
};

// curl calls this regularly, also while nothing moves. The totals are compared with those of the
// last call, and any change starts the wait afresh: with a timeout of 30 a download may take ten
// minutes, but not stand still for 30 seconds.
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
    // A non-zero return makes curl abort with a code that says only that a callback stopped it.
    // The flag lets request() report a timeout instead.
    w->expired = true;
    return 1;
}

void configure(CURL* c, const std::string& url, int timeout, curl_slist* headers,
               std::string* reply, char* errbuf, IdleWatch* idle) {
    const TlsConfig& tls = tls_config();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.bundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, tls.bundle.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watch_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, idle);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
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
                    (*errbuf ? errbuf : curl_easy_strerror(rc)));
    default:
        throw Error(std::string("The request failed: ") + (*errbuf ? errbuf : curl_easy_strerror(rc)));
    }
}

// An empty body is not valid JSON either, so a successful status with no content still ends in
// this error.
nlohmann::json parse_reply(const std::string& body) {
    try {
        return nlohmann::json::parse(body);  // rejects text that is not UTF-8
    } catch (const nlohmann::json::parse_error&) {
        throw Error("The server's reply is not valid JSON.");
    }
}

nlohmann::json request(const std::string& url, const std::string* body, int timeout) {
    std::string address = trim(url);  // an empty server leaves only the path
    if (address.empty() || address.front() == '/') throw Error("No server address is set.");
    Easy c(curl_easy_init(), curl_easy_cleanup);
    if (!c) throw Error("The HTTPS client could not be started.");
    Headers headers = header_list(body != nullptr);
    std::string reply;
    char errbuf[CURL_ERROR_SIZE] = {0};
    IdleWatch idle{std::chrono::seconds(timeout)};
    configure(c.get(), url, timeout, headers.get(), &reply, errbuf, &idle);
    if (body) {
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body->data());
    }
    CURLcode rc = curl_easy_perform(c.get());
    if (idle.expired) rc = CURLE_OPERATION_TIMEDOUT;
    if (rc != CURLE_OK) raise_transfer_error(rc, errbuf, timeout);
    long status = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw Error("The server answered with HTTP status " + std::to_string(status) + ".");
    return parse_reply(reply);
}

}  // namespace

nlohmann::json _http_post(const std::string& url, const nlohmann::ordered_json& payload,
                          int timeout) {
    std::string body = payload.dump();  // UTF-8
    return request(url, &body, timeout);
}

nlohmann::json _http_get(const std::string& url, int timeout) {
    return request(url, nullptr, timeout);
}

std::string _tls_bundle() { return tls_config().bundle; }

// Searches for the bundle again. Each request reads the configuration anew in configure(), so the
// next one uses the result.
void _tls_reload() { tls_state() = build_tls_config(); }

// Works byte by byte on the UTF-8 text: "a b/é" becomes "a%20b/%C3%A9". The slash stays, so a
// whole path can be quoted at once, but a slash inside a single segment is not escaped.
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
            // The high four bits give the first digit and the low four the second: a space is
            // 0x20, so 2 and 0. The loop variable is unsigned, which keeps the index within 0 to
            // 15.
            out += HEX[ch >> 4];
            out += HEX[ch & 15];
        }
    }
    return out;
}

// Reads a field leniently: a number counts as true unless it is 0, and a string, array or object
// unless it is empty. The strings "false" and "0" are therefore true. A missing field, a null, or
// a reply that is not an object gives false.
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
    // A string comes back without its quotes and any other value as JSON text, so the number 12
    // gives "12" and true gives "true".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string _without_secret(std::string message, const std::string& secret) {
    // An empty search text is found at position 0 of any message, so the loop below would never
    // end.
    if (secret.empty()) return message;
    // A message may quote an address, where the secret stands in its encoded form: "a b" would
    // appear there as "a%20b". Both forms are looked for.
    for (const std::string& form : {secret, _url_quote(secret)})
        for (size_t at; (at = message.find(form)) != std::string::npos;)
            message.replace(at, form.size(), "***");
    return message;
}

}  // namespace core
