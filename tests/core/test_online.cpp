// Online settings, snapshot push, cloud backup and restore and the update check,
// against a real HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "online/https.h"
#include "book_dump.h"
#include "https_server.h"
#include "store/store.h"

using namespace core;
using testing_support::read_file;
using testing_support::reply_json;
namespace fs = std::filesystem;

namespace {

// The "&" and the space would break a query string if they were sent as they are, so the URL tests
// depend on them.
constexpr const char* SHOP = "A&B shop";
// The "/" and "+" test the encoding in URLs. The word "Secret" is what later tests search for to
// make sure that no message shows the token.
constexpr const char* TOKEN = "tok/Push+Secret-8080";

std::string base64(const std::string& bytes) {
    // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a closing zero
    // byte, hence the + 1. For 4 bytes that is 4 * 2 + 1 = 9, of which n reports 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    // Cuts off the closing zero byte, which n does not include.
    out.resize(n);
    return out;
}

std::string unbase64(const std::string& text) {
    std::string out(3 * (text.size() / 4) + 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    // A negative result means that the text is not Base64, and the answer is then empty.
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    std::size_t pad = 0;  // the decoder counts the padding as zero bytes
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
    // "QQ==" decodes to 3 bytes, and taking off the 2 for the padding leaves the single byte "A".
    // The min keeps the subtraction from wrapping round when decoding failed and out is already
    // empty.
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

}  // namespace

class Online : public testing_support::HttpsTest {
protected:
    void SetUp() override {
        // The base class goes first, because url() needs its running server. TearDown works in the
        // reverse order.
        HttpsTest::SetUp();
        set_online_config(url(), SHOP, TOKEN, true);
    }
    void TearDown() override {
        set_online_config("", "", "", false);  // drops the token from the credential store
        HttpsTest::TearDown();
    }
    // Tells whether a temporary file is still lying in the test directory itself. Subdirectories
    // are not searched.
    bool leftovers() const {
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
        return false;
    }
};

TEST_F(Online, SettingsAreStoredTrimmedAndReadWithDefaults) {
    set_online_config("  https://svc.example///  ", "  SME-9 ", "  t-1 ", true);
    // All trailing slashes are removed, not just one, so that a path such as "/api/push" can be
    // appended directly.
    EXPECT_EQ(get_setting("online_server"), "https://svc.example");
    EXPECT_EQ(online_config(), (OnlineConfig{"https://svc.example", "SME-9", "t-1", true}));
    EXPECT_EQ(get_setting("online_enabled"), "1");
    set_online_config("https://svc.example", "SME-9", "t-1", false);
    EXPECT_EQ(get_setting("online_enabled"), "0");

    // With the rows gone, reading falls back on defaults: the built-in address for the server, an
    // empty shop and a disabled connection. A stored empty address is a different case and stays
    // empty.
    ex("DELETE FROM settings WHERE key IN ('online_server', 'online_shop', 'online_enabled')");
    OnlineConfig c = online_config();
    EXPECT_EQ(c.server, QUORVEL_ONLINE_SERVER);
    EXPECT_EQ(c.shop, "");
    EXPECT_FALSE(c.enabled);
}

TEST_F(Online, ServerAddressMustUseHttps) {
    for (const char* bad : {"http://svc.example", "svc.example", "ftp://svc.example", "https://",
                            "https:/svc.example"}) {
        try {
            set_online_config(bad, "other shop", "", false);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The server address must begin with \"https://\".");
        }
    }
    // The refused calls also carried another shop, an empty token and a cleared flag. The address
    // must therefore be checked before the first value is written.
    EXPECT_EQ(online_config(), (OnlineConfig{url(), SHOP, TOKEN, true}));  // nothing written
    // The scheme is recognised in any case, and the address is kept as typed apart from the
    // trailing slash.
    set_online_config("HTTPS://Svc.example/", SHOP, TOKEN, true);
    EXPECT_EQ(online_config().server, "HTTPS://Svc.example");
}

TEST_F(Online, RestoreIsRefusedInTheDemo) {
    set_demo(true);
    // The connection is set up completely after the switch to the demo, so a missing shop or token
    // cannot be the reason for the refusal.
    set_online_config(url(), SHOP, TOKEN, true);
    server().set_handler(reply_json(R"({"ok": true, "db_b64": "AAAA"})"));
    auto before = read_file(db_path());
    EXPECT_EQ(cloud_restore(), std::make_pair(false, std::string(RESTORE_NOT_IN_DEMO)));
    // The refusal comes before any request, so the reply prepared above is not fetched.
    EXPECT_TRUE(server().seen().empty());
    EXPECT_EQ(read_file(db_path()), before);
    // Undone while the demo is still on, because TearDown clears the settings only after it has
    // been switched off.
    set_online_config("", "", "", false);
    set_demo(false);
}

TEST_F(Online, EmptiedServerStaysEmptyAndEveryActionFails) {
    // Blanks are trimmed to an empty address, and this is not replaced by the built-in one. The
    // update check fails as well: it needs no shop or token, but it does need a server.
    set_online_config("  ", SHOP, TOKEN, false);
    EXPECT_EQ(online_config().server, "");
    const std::string no_server = "No server address is set.";
    EXPECT_EQ(push_online(), std::make_pair(false, no_server));
    EXPECT_EQ(cloud_backup(), std::make_pair(false, no_server));
    EXPECT_EQ(cloud_restore(), std::make_pair(false, no_server));
    EXPECT_EQ(check_update().error, no_server);
    EXPECT_TRUE(server().seen().empty());
}

TEST_F(Online, MissingShopOrTokenRefusesBeforeAnyRequest) {
    const std::pair<std::string, std::string> cases[] = {{SHOP, ""}, {"", TOKEN}, {"", ""}};
    for (const auto& [shop, token] : cases) {
        // The address is valid and the connection enabled, so only the missing shop or token can
        // stop the actions.
        set_online_config(url(), shop, token, true);
        EXPECT_EQ(push_online(), std::make_pair(false, std::string("Online not set up (shop/token missing).")));
        EXPECT_EQ(cloud_backup(), std::make_pair(false, std::string("Online not set up.")));
        EXPECT_EQ(cloud_restore(), std::make_pair(false, std::string("Online not set up.")));
    }
    EXPECT_TRUE(server().seen().empty());
}

TEST_F(Online, SnapshotCarriesTheYearToDateFiguresAndTopSixLines) {
    set_setting("company_name", "Kato Farms Ltd");
    record_income("2026-03-01", 5000, acc("4000"), acc("1000"));
    record_income("2026-03-02", 800, acc("4010"), acc("1000"));
    const std::pair<const char*, int> expenses[] = {
        {"5010", 700}, {"5020", 100}, {"5100", 500}, {"5200", 500},
        {"5300", 300}, {"5400", 50},  {"5500", 200},
    };
    for (const auto& [code, amount] : expenses) record_expense("2026-04-01", amount, acc(code), acc("1000"));

    auto s = build_online_snapshot();
    std::vector<std::string> keys;
    for (const auto& item : s.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "schema", "app", "version", "company", "as_of", "fy_start", "cash", "income",
                        "expense", "profit", "receivable", "payable", "total_assets",
                        "total_liabilities", "total_equity", "balanced", "top_income", "top_expense"}));
    EXPECT_EQ(s["schema"], "fin1");
    EXPECT_EQ(s["app"], "QVR");
    EXPECT_EQ(s["version"], "1.0");
    EXPECT_EQ(s["company"], "Kato Farms Ltd");
    EXPECT_EQ(s["as_of"], "2026-06-15");
    EXPECT_EQ(s["fy_start"], "2026-01-01");
    Dashboard d = dashboard();
    EXPECT_EQ(s["cash"], d.cash.to_double());
    EXPECT_EQ(s["profit"], d.profit.to_double());
    EXPECT_EQ(s["income"], 5800.0);
    BalanceSheet bs = balance_sheet("2026-06-15");
    EXPECT_EQ(s["total_assets"], bs.total_assets.to_double());
    EXPECT_EQ(s["balanced"], true);

    std::vector<std::pair<std::string, double>> top;
    for (const auto& line : s["top_expense"]) top.emplace_back(line["name"], line["amount"]);
    EXPECT_EQ(top, (std::vector<std::pair<std::string, double>>{
                       {"Farm Inputs (seed, fertilizer)", 700},
                       {"Salaries & Wages", 500},
                       {"Rent", 500},
                       {"Transport & Fuel", 300},
                       {"Packaging & Storage", 200},
                       {"Produce Purchases", 100}}));
    EXPECT_EQ(s["top_income"][0]["name"], "Sales Revenue");
    EXPECT_EQ(s["top_income"].size(), 2u);
}

TEST_F(Online, PushSendsShopTokenAndSnapshot) {
    // No handler is set here, so the server's default reply has to count as success.
    EXPECT_EQ(push_online(), std::make_pair(true, std::string("Dashboard updated.")));
    auto seen = server().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/push");
    auto body = nlohmann::json::parse(seen[0].body);
    EXPECT_EQ(body["shop"], SHOP);
    // A push carries the token in the body, while backup and restore put it in the query.
    EXPECT_EQ(body["token"], TOKEN);
    EXPECT_EQ(body["snapshot"]["schema"], "fin1");
}

TEST_F(Online, PushAndBackupReadTheReply) {
    struct Case {
        std::string body;
        int status;
        bool ok;
        std::string message;  // empty: the action's own success text
    };
    // Success needs status 200, a JSON object and a true "ok", for which the number 1 is good
    // enough. A refusal without a reason, or with an empty one, becomes "Rejected". If the server
    // repeats the token in its error, the message shows *** instead. In the last row the status
    // outweighs a body that says ok.
    const Case cases[] = {
        {R"({"ok": true})", 200, true, ""},
        {R"({"ok": 1})", 200, true, ""},
        {"{}", 200, false, "Rejected"},
        {R"({"ok": false, "error": "Shop unknown"})", 200, false, "Shop unknown"},
        {R"({"ok": false, "error": ""})", 200, false, "Rejected"},
        {std::string(R"({"ok": false, "error": "bad token )") + TOKEN + "\"}", 200, false, "bad token ***"},
        {"[true]", 200, false, "The server's reply is not a JSON object."},
        {"oops", 200, false, "The server's reply is not valid JSON."},
        {R"({"ok": true})", 500, false, "The server answered with HTTP status 500."},
    };
    for (const auto& c : cases) {
        server().set_handler(reply_json(c.body, c.status));
        // Push and backup judge a reply alike and differ only in the text for success.
        EXPECT_EQ(push_online(), std::make_pair(c.ok, c.ok ? std::string("Dashboard updated.") : c.message))
            << c.body;
        EXPECT_EQ(cloud_backup(), std::make_pair(c.ok, c.ok ? std::string("Backed up to cloud.") : c.message))
            << c.body;
    }
}

TEST_F(Online, PushOfTextThatIsNotUtf8GivesAClearMessage) {
    // as an older book may hold it: the setting is refused now when it is written
    EXPECT_THROW(set_setting("company_name", "Caf\xe9"), Error);
    // Written by SQL to get round the check in set_setting.
    ex("INSERT OR REPLACE INTO settings(key, value) VALUES ('company_name', ?)", {"Caf\xe9"});
    EXPECT_EQ(push_online(),
              std::make_pair(false, std::string("A name or setting holds text that is not valid "
                                                "UTF-8; correct it and try again.")));
    // Such a text cannot be turned into JSON, so the push ends before a request is made.
    EXPECT_TRUE(server().seen().empty());
}

TEST_F(Online, BackupSendsTheBookFileInBase64WithTheTokenInAHeader) {
    std::string contents = testing_support::book_dump(book());
    EXPECT_EQ(cloud_backup(), std::make_pair(true, std::string("Backed up to cloud.")));
    auto seen = server().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/backup?shop=A%26B%20shop");
    auto auth = seen[0].headers.find("Authorization");
    ASSERT_NE(auth, seen[0].headers.end());
    EXPECT_EQ(auth->second, "Bearer tok/Push+Secret-8080");
    auto body = nlohmann::json::parse(seen[0].body);
    EXPECT_EQ(body.size(), 1u);
    EXPECT_EQ(testing_support::book_dump_of_bytes(unbase64(body["db_b64"])), contents);
}

TEST_F(Online, BackupThenRestoreGivesBackTheBackedUpBook) {
    record_income("2026-03-01", 5000, acc("4000"), acc("1000"));
    set_setting("company_name", "At backup time");
    std::string saved;
    server().set_handler([&](const httplib::Request& req, httplib::Response& res) {
        saved = nlohmann::json::parse(req.body)["db_b64"];
        res.set_content(R"({"ok": true})", "application/json");
    });
    std::string backed_up = testing_support::book_dump(book());
    ASSERT_TRUE(cloud_backup().first);

    set_setting("company_name", "Changed later");
    std::string before_restore = testing_support::book_dump(book());
    server().set_handler([&](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"ok", true}, {"db_b64", saved}}.dump(), "application/json");
    });
    EXPECT_EQ(cloud_restore(), std::make_pair(true, std::string("Restored from cloud. Please restart.")));
    EXPECT_EQ(server().seen().back().method, "GET");
    EXPECT_EQ(server().seen().back().target, "/api/backup/latest?shop=A%26B%20shop");
    EXPECT_EQ(server().seen().back().headers.find("Authorization")->second,
              "Bearer tok/Push+Secret-8080");

    EXPECT_EQ(base64(read_file(book())), saved);  // the very file that was sent
    EXPECT_EQ(testing_support::book_dump(book()), backed_up);
    EXPECT_EQ(testing_support::book_dump(book() + ".before-restore"), before_restore);
    EXPECT_FALSE(leftovers());
    EXPECT_EQ(get_setting("company_name"), "At backup time");  // the restored file is opened
}

TEST_F(Online, RefusedOrDamagedRestoreLeavesTheBookUntouched) {
    std::string book_bytes = read_file(book());
    struct Case {
        std::string reply;
        int status;
        std::string message_part;
    };
    // The fourth row carries a valid book but no "ok", and is refused for that alone. The rows
    // with 4096 times "x" and with half a book are valid Base64, so they get past the decoding and
    // have to be caught by the check of the file itself.
    const Case cases[] = {
        {R"({"ok": true, "db_b64": ""})", 200, "No backup found"},
        {R"({"ok": false})", 200, "No backup found"},
        {R"({"ok": false, "error": "Unknown shop"})", 200, "Unknown shop"},
        {nlohmann::json{{"db_b64", base64(book_bytes)}}.dump(), 200, "No backup found"},
        {R"({"ok": true, "db_b64": "@@not base64@@"})", 200, "not Base64"},
        {nlohmann::json{{"ok", true}, {"db_b64", base64(std::string(4096, 'x'))}}.dump(), 200,
         "not a sound book"},
        {nlohmann::json{{"ok", true}, {"db_b64", base64(book_bytes.substr(0, book_bytes.size() / 2))}}
             .dump(),
         200, "not a sound book"},
        {R"({"ok": true})", 503, "HTTP status 503"},
    };
    for (const auto& c : cases) {
        server().set_handler(reply_json(c.reply, c.status));
        auto [ok, message] = cloud_restore();
        EXPECT_FALSE(ok) << c.reply;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << c.reply << ": " << message;
        // The token was part of the request address, so an error text that quotes the address
        // would show it.
        EXPECT_EQ(message.find("Secret"), std::string::npos) << message;
        EXPECT_EQ(read_file(book()), book_bytes) << c.reply;
        // The safety copy may appear only once the reply has proved to be a sound book. A copy
        // made earlier would be left over from every failed attempt.
        EXPECT_FALSE(fs::exists(book() + ".before-restore")) << c.reply;
        EXPECT_FALSE(leftovers()) << c.reply;
        EXPECT_EQ(get_setting("online_shop"), SHOP);  // the connection still works
    }
}

TEST_F(Online, RestoreWithoutASafetyCopyDoesNotTouchTheBook) {
    std::string book_bytes = read_file(book());
    // A directory with a file in it takes the name of the safety copy, so the copy cannot be put
    // there. The reply itself is a sound book, which leaves this as the only reason to fail.
    fs::create_directory(book() + ".before-restore");
    testing_support::write_text(book() + ".before-restore/keep", "x");
    server().set_handler(reply_json(nlohmann::json{{"ok", true}, {"db_b64", base64(book_bytes)}}.dump()));
    // Changed after the reply was built, so a restore that went ahead anyway would lose "Current"
    // and be noticed.
    set_setting("company_name", "Current");
    // Read again, because the comparison must be with the state right before the restore.
    book_bytes = read_file(book());

    auto [ok, message] = cloud_restore();
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("before-restore"), std::string::npos) << message;
    EXPECT_EQ(read_file(book()), book_bytes);
    EXPECT_FALSE(leftovers());
    EXPECT_EQ(get_setting("company_name"), "Current");
}

TEST_F(Online, UpdateCheckComparesVersions) {
    struct Case {
        std::string reply;
        int status;
        // The values are the program's own version, the latest version, whether that is an update,
        // the notes and the error.
        UpdateCheck expect;
    };
    // Versions are compared number by number: 1.10 is newer than 1.0 because 10 > 0, "2" is newer
    // too, and 1.0.0 equals 1.0. Anything that is not purely numeric, like "1.1-beta" or "v1.1",
    // is reported as the latest but not offered as an update. If the version is missing or the
    // check fails, the program's own version stands in.
    const Case cases[] = {
        {R"({"version": "1.1", "notes": "Faster reports"})", 200, {"1.0", "1.1", true, "Faster reports", {}}},
        {R"({"version": "0.9"})", 200, {"1.0", "0.9", false, "", {}}},
        {R"({"version": "1.0.0"})", 200, {"1.0", "1.0.0", false, "", {}}},
        {R"({"version": "1.10"})", 200, {"1.0", "1.10", true, "", {}}},
        {R"({"version": "2"})", 200, {"1.0", "2", true, "", {}}},
        {R"({"version": "1.1-beta"})", 200, {"1.0", "1.1-beta", false, "", {}}},
        {R"({"version": "v1.1"})", 200, {"1.0", "v1.1", false, "", {}}},
        {R"({"version": "1.0", "notes": "Up to date"})", 200, {"1.0", "1.0", false, "Up to date", {}}},
        {"{}", 200, {"1.0", "1.0", false, "", {}}},
        {"{}", 500, {"1.0", "1.0", false, "", "The server answered with HTTP status 500."}},
        {R"("1.1")", 200, {"1.0", "1.0", false, "", "The server's reply is not a JSON object."}},
    };
    for (const auto& c : cases) {
        server().set_handler(reply_json(c.reply, c.status));
        EXPECT_EQ(check_update(), c.expect) << c.reply;
    }
    auto seen = server().seen();
    EXPECT_EQ(seen.back().target, "/api/version");
    EXPECT_EQ(seen.back().method, "GET");
}

TEST_F(Online, UnreachableServerGivesAFailureResult) {
    // Nothing is expected to listen on port 1, so the connection itself fails and there is no HTTP
    // status to report.
    set_online_config("https://127.0.0.1:1", SHOP, TOKEN, false);
    UpdateCheck u = check_update();
    EXPECT_FALSE(u.update);
    EXPECT_EQ(u.latest, "1.0");
    // This has to end the test when it fails, because the next line reads the optional's value.
    ASSERT_TRUE(u.error);
    EXPECT_NE(u.error->find("The request failed"), std::string::npos) << *u.error;
    auto [ok, message] = cloud_backup();
    EXPECT_FALSE(ok);
    // A failed connection must not bring the token into the message either, although the address
    // of a backup request contains it.
    EXPECT_EQ(message.find("Secret"), std::string::npos) << message;
}

TEST_F(Online, ACloudRestoreAcrossAPeriodCloseKeepsTheBooksClosed) {
    std::string saved;
    server().set_handler([&](const httplib::Request& req, httplib::Response& res) {
        saved = nlohmann::json::parse(req.body)["db_b64"];
        res.set_content(R"({"ok": true})", "application/json");
    });
    ASSERT_TRUE(cloud_backup().first);  // made while nothing was closed
    set_lock_date("2026-03-31", "admin");
    server().set_handler([&](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"ok", true}, {"db_b64", saved}}.dump(), "application/json");
    });
    EXPECT_EQ(cloud_restore(),
              std::make_pair(true, std::string("Restored from cloud. The copy was made when the books "
                                               "were not closed at all; they are closed up to "
                                               "2026-03-31 now and stay so after the restore. The "
                                               "copy's entries stand as they were when it was made, "
                                               "and nothing up to 2026-03-31 can be posted or "
                                               "voided. Please restart.")));
    EXPECT_EQ(lock_date(), "2026-03-31");
    EXPECT_FALSE(leftovers());
}
