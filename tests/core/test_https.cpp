// The HTTPS client against a real server on 127.0.0.1 with throw-away certificates.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "error_text.h"
#include "online/https.h"
#include "https_server.h"
#include "loaded_libraries.h"

using namespace core;
using testing_support::error_of;
using testing_support::HttpsTest;
using testing_support::reply_json;

namespace {

// httplib compares header names without regard to case, so "accept" would count as "Accept".
bool has_header(const httplib::Headers& h, const std::string& name) { return h.count(name) > 0; }

}  // namespace

class HttpsClient : public HttpsTest {};

TEST_F(HttpsClient, PostSendsJsonWithOnlyItsTwoHeadersAndParsesTheReply) {
    server().set_handler(reply_json(R"({"ok": true, "n": 3})"));
    nlohmann::ordered_json payload = {{"shop", "Kampala"}, {"amount", 1.5}};
    auto reply = _http_post(url("/api/push"), payload);
    EXPECT_EQ(reply["n"], 3);

    auto seen = server().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // Both sides go through the sorting json type, so neither key order nor spacing can make equal
    // payloads differ.
    EXPECT_EQ(nlohmann::json::parse(seen[0].body), nlohmann::json::parse(payload.dump()));
    auto& h = seen[0].headers;
    EXPECT_EQ(h.find("Content-Type")->second, "application/json");
    EXPECT_EQ(h.find("User-Agent")->second, "QuorvelFinanceManager/1.0");
    EXPECT_FALSE(has_header(h, "Accept"));
    EXPECT_FALSE(has_header(h, "Expect"));
}

#ifndef QUORVEL_LINK_DIRECT
// A command that never makes a request does not pay for loading the HTTPS library.
TEST_F(HttpsClient, OpensTheHttpsLibraryWithTheFirstRequest) {
    // This holds only in a process that has made no request before; a request made earlier would
    // have loaded the library already.
    EXPECT_FALSE(testing_support::library_loaded("libcurl"));
    server().set_handler(reply_json(R"({"ok": true})"));
    _http_get(url("/api/version"));
    EXPECT_TRUE(testing_support::library_loaded("libcurl"));
}
#endif

TEST_F(HttpsClient, GetSendsOnlyTheUserAgent) {
    server().set_handler(reply_json(R"(["a", "ü"])"));
    auto reply = _http_get(url("/api/version"));
    EXPECT_EQ(reply[1], "ü");
    auto seen = server().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_TRUE(seen[0].body.empty());
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "QuorvelFinanceManager/1.0");
    EXPECT_FALSE(has_header(seen[0].headers, "Content-Type"));
    EXPECT_FALSE(has_header(seen[0].headers, "Accept"));
}

TEST_F(HttpsClient, BadRepliesAndAddressesRaise) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string address;
        std::string message_part;
    };
    // The last two rows come with a perfectly good reply, so only the address can make them fail.
    // In the "not UTF-8" row the byte E9 opens a three-byte sequence that the closing quote cuts
    // short, which the JSON parser rejects.
    const Case cases[] = {
        {"server error", R"({"ok": true})", 500, url("/x"), "HTTP status 500"},
        {"not found", "{}", 404, url("/x"), "HTTP status 404"},
        {"not JSON", "<html>busy</html>", 200, url("/x"), "not valid JSON"},
        {"not UTF-8", "\"caf\xe9\"", 200, url("/x"), "not valid JSON"},
        {"empty address", "{}", 200, "", "No server address is set."},
        {"plain http", "{}", 200, "http://127.0.0.1:1/x", "https://"},
    };
    for (const auto& c : cases) {
        server().set_handler(reply_json(c.body, c.status));
        // The streamed text is evaluated only when the expectation fails, so the second request is
        // made just to show the message.
        EXPECT_NE(error_of([&] { _http_get(c.address); }).find(c.message_part), std::string::npos)
            << c.what << ": " << error_of([&] { _http_get(c.address); });
        EXPECT_NE(error_of([&] { _http_post(c.address, {{"a", 1}}); }).find(c.message_part),
                  std::string::npos)
            << c.what;
    }
}

TEST_F(HttpsClient, ServerThatNeverAnswersIsGivenUpAfterTheTimeout) {
    server().set_handler([](const httplib::Request&, httplib::Response& res) {
        // The handler sleeps 6 s, the client may wait 1 s, and the limit below is 5 s: a client
        // that waited for the reply would exceed it, while a slow machine still has 4 s to spare.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        res.set_content("{}", "application/json");
    });
    auto start = std::chrono::steady_clock::now();
    std::string err = error_of([&] { _http_post(url("/slow"), {{"a", 1}}, 1); });
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(err, "The server did not answer in time (1 s).");
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(HttpsClient, TrustsTheBundleTheEnvironmentNames) {
    EXPECT_EQ(std::filesystem::path(_tls_bundle()), std::filesystem::path(dir()) / "cacert.pem");
}

// A "cacert.pem" that happens to lie in the working directory changes nobody's trust.
TEST_F(HttpsClient, IgnoresABundleInTheWorkingDirectory) {
    unsetenv("SSL_CERT_FILE");
    // The reload has to follow the change of the environment, so that the bundle is chosen again
    // without the variable.
    _tls_reload();
    // Without this file in place the next check would pass without proving anything.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::current_path() / "cacert.pem"));
    EXPECT_NE(std::filesystem::path(_tls_bundle()), std::filesystem::current_path() / "cacert.pem");
    EXPECT_NE(error_of([&] { _http_get(url("/x")); }).find("certificate"), std::string::npos);
}

TEST_F(HttpsClient, UnreadableBundleFallsBackToVerifiedDefaults) {
    testing_support::write_text(dir() + "/cacert.pem", "not a certificate\n");
    _tls_reload();
    EXPECT_NE(std::filesystem::path(_tls_bundle()), std::filesystem::path(dir()) / "cacert.pem");
    // "(no error)" is what error_of gives for a call that went through. Any refusal will do here,
    // since its wording depends on which defaults are used.
    EXPECT_NE(error_of([&] { _http_get(url("/x")); }), "(no error)");
}

// No "cacert.pem" anywhere: the platform's store is used and does not know the test CA.
class UntrustedServer : public HttpsTest {
    bool trust_server() const override { return false; }
};

TEST_F(UntrustedServer, IsRefused) {
    EXPECT_NE(std::filesystem::path(_tls_bundle()), std::filesystem::path(dir()) / "cacert.pem");
    std::string err = error_of([&] { _http_get(url("/x")); });
    EXPECT_NE(err.find("certificate"), std::string::npos) << err;
    // The handshake fails before HTTP begins, so neither path nor headers reach the server.
    EXPECT_TRUE(server().seen().empty());
}

// Trusted CA, but the certificate names another host.
class ServerForAnotherHost : public HttpsTest {
    std::string alt_names() const override { return "DNS:other.example"; }
};

TEST_F(ServerForAnotherHost, IsRefused) {
    std::string err = error_of([&] { _http_post(url("/x"), {{"a", 1}}); });
    EXPECT_NE(err.find("certificate"), std::string::npos) << err;
    EXPECT_TRUE(server().seen().empty());
}

TEST(UrlQuote, KeepsOnlyUnreservedCharacters) {
    // Text is encoded byte by byte: "é" is C3 A9 in UTF-8 and becomes %C3%A9. The slash is kept as
    // well, a space becomes %20 and not "+", and "%" itself turns into %25.
    const std::pair<std::string, std::string> cases[] = {
        {"A&B shop", "A%26B%20shop"},
        {"a_b.c-d~e/f09", "a_b.c-d~e/f09"},
        {"Mbarara Café", "Mbarara%20Caf%C3%A9"},
        {"x=1+2?#%", "x%3D1%2B2%3F%23%25"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(_url_quote(in), out) << in;
}
