#include "https_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "online/https.h"

namespace testing_support {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
    Key k(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!k) throw std::runtime_error("key generation failed");
    return k;
}

// The context names issuer and subject because some values are worked out from them: "hash" from
// the subject's public key, "keyid" from the issuer's subject key identifier. So the key must be
// set, and the issuer's identifier added, before those are asked for. A value OpenSSL cannot parse
// throws, which includes a malformed alt_names.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension " + value);
    // X509_add_ext stores a copy, so ext still belongs to this function and is freed below.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Version 2 is how X.509 encodes v3, the version that allows extensions. Validity runs from an
// hour ago to a day ahead. With a null issuer the certificate names itself, so the subject must be
// filled in before the issuer name is read. The result is unsigned: the caller adds extensions,
// then signs.
Cert new_cert(EVP_PKEY* key, const char* cn, long serial, X509* issuer) {
    Cert c(X509_new(), X509_free);
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
    X509_set_pubkey(c.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(c.get(), X509_get_subject_name(issuer ? issuer : c.get()));
    return c;
}

std::string pem(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(b.get(), cert);
    char* data = nullptr;
    // data points into the BIO's own memory with no terminating zero, so the text is copied by
    // length before b frees it.
    long n = BIO_get_mem_data(b.get(), &data);
    return std::string(data, n);
}

std::string pem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(b.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(b.get(), &data);
    return std::string(data, n);
}

}  // namespace

Pki make_pki(const std::string& alt_names) {
    Key ca_key = new_key();
    Cert ca = new_cert(ca_key.get(), "Quorvel Test CA", 1, nullptr);
    add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the extensions; one added later would make
    // it invalid.
    X509_sign(ca.get(), ca_key.get(), EVP_sha256());

    Key key = new_key();
    Cert cert = new_cert(key.get(), "test server", 2, ca.get());
    add_ext(cert.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
    add_ext(cert.get(), ca.get(), NID_subject_alt_name, alt_names);
    add_ext(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    X509_sign(cert.get(), ca_key.get(), EVP_sha256());
    return {pem(ca.get()), pem(cert.get()), pem(key.get())};
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

HttpsServer::HttpsServer(const Pki& pki, const std::string& dir) {
    std::string cert = dir + "/server-cert.pem", key = dir + "/server-key.pem";
    write_text(cert, pki.server_cert);
    write_text(key, pki.server_key);
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server_->is_valid()) throw std::runtime_error("HTTPS server could not load its certificate");
    auto route = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_->Get(".*", route);
    server_->Post(".*", route);
    server_->set_payload_max_length(256u << 20);
    // Binding before the thread starts means port_ is final, and url() usable, once the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("HTTPS server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing until the server runs, so a test that ends at once would leave the
    // listening thread waiting for a connection forever
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpsServer::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsServer::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<SeenRequest> HttpsServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void HttpsServer::serve(const httplib::Request& req, httplib::Response& res) {
    Handler h;
    {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.target, req.path, req.headers, req.body});
        h = handler_;
    }
    // as a careful service does: a secret in the address is refused (proxies and logs keep it)
    if (req.has_param("token")) {
        res.status = 400;
        res.set_content(R"({"ok": false, "error": "token in the address"})", "application/json");
    } else if (h)
        h(req, res);
    else
        res.set_content(R"({"ok": true})", "application/json");
}

Handler reply_json(const std::string& json, int status) {
    return [json, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(json, "application/json");
    };
}

void HttpsTest::SetUp() {
    BookTest::SetUp();
    // Straight to 127.0.0.1 even where the environment names a proxy.
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
    pki_ = make_pki(alt_names());
    // the test CA is trusted as an installed bundle would be: through SSL_CERT_FILE
    if (trust_server()) {
        write_text(dir() + "/cacert.pem", pki_.ca_cert);
        setenv("SSL_CERT_FILE", (dir() + "/cacert.pem").c_str(), 1);
    } else {
        // Cleared rather than left alone, so a value inherited from the environment cannot decide
        // the outcome.
        unsetenv("SSL_CERT_FILE");
    }
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir());
    // Must follow the SSL_CERT_FILE choice above, so that the reload meets the new value.
    core::_tls_reload();
    server_ = std::make_unique<HttpsServer>(pki_, dir());
    core::set_setting("online_server", server_->url());
}

void HttpsTest::TearDown() {
    // Destroying the server joins its listening thread, so this comes before the folder and the
    // book go away.
    server_.reset();
    std::filesystem::current_path(old_cwd_);
    unsetenv("SSL_CERT_FILE");
    BookTest::TearDown();
}

}  // namespace testing_support
