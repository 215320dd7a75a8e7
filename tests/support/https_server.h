// A real HTTPS server on 127.0.0.1 for engine tests, with throw-away certificates.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "book_fixture.h"

namespace testing_support {

// PEM texts of a new CA and of a server certificate it signed.
struct Pki {
    std::string ca_cert;
    std::string server_cert;
    std::string server_key;
};
// `alt_names` is the server's subjectAltName, such as "IP:127.0.0.1,DNS:localhost".
Pki make_pki(const std::string& alt_names = "IP:127.0.0.1,DNS:localhost");
void write_text(const std::string& path, const std::string& text);

// What the server saw of one request.
struct SeenRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    httplib::Headers headers;
    std::string body;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Serves every GET and POST with `handler` (a JSON {"ok": true} until one is set) and
// records each request. Listens on a random port from construction to destruction.
class HttpsServer {
public:
    HttpsServer(const Pki& pki, const std::string& dir);
    ~HttpsServer();
    std::string url() const;  // https://127.0.0.1:<port>
    void set_handler(Handler handler);
    std::vector<SeenRequest> seen() const;

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<SeenRequest> seen_;
};

// Answers with that JSON text and status.
Handler reply_json(const std::string& json, int status = 200);

// A fresh book plus a server whose CA is trusted through a "cacert.pem" in the test's own
// folder that SSL_CERT_FILE names; the test runs in that folder. Subclasses may override
// the setup choices.
class HttpsTest : public BookTest {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual std::string alt_names() const { return "IP:127.0.0.1,DNS:localhost"; }
    virtual bool trust_server() const { return true; }
    HttpsServer& server() { return *server_; }
    std::string url(const std::string& path = "") const { return server_->url() + path; }
    Pki pki_;

private:
    std::unique_ptr<HttpsServer> server_;
    std::string old_cwd_;
};

}  // namespace testing_support
