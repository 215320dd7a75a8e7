// Tokens in the platform's credential store, and the session-only fallback.
// The keyring tests need a Secret Service (CI runs them inside dbus-run-session with an
// unlocked gnome-keyring); they fail without one unless QUORVEL_KEYRING=off says that
// this machine has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "book_fixture.h"
#include "online/credentials.h"
#include "loaded_libraries.h"
#include "store/store.h"

using namespace core;
using testing_support::read_file;

namespace {

// Checks where a book's tokens are kept. With a credential store they go there, and token rows
// found in the settings are moved out of the book when first read; without one, a new token lasts
// for the session only. Two fixtures set up the two cases: Keyring skips itself when
// QUORVEL_KEYRING is "off", and NoKeyring sets that value. Tests that search the book file for a
// token close the book first and then look through its raw bytes.
bool keyring_declared_absent() {
    const char* v = std::getenv("QUORVEL_KEYRING");
    return v && std::strcmp(v, "off") == 0;
}

}  // namespace

class Keyring : public testing_support::BookTest {
protected:
    void SetUp() override {
        // The skip leaves SetUp before the book is made. TearDown still runs after a skip, which
        // is why it starts with the same test.
        if (keyring_declared_absent()) GTEST_SKIP() << "QUORVEL_KEYRING=off: no keyring here";
        BookTest::SetUp();
        ASSERT_TRUE(tokens_remembered())
            << "No Secret Service answers. Run inside dbus-run-session with "
               "scripts/with-keyring.sh, or set QUORVEL_KEYRING=off.";
    }
    void TearDown() override {
        if (keyring_declared_absent()) return;
        // The store outlives the temporary book, so the tokens are emptied here, while the base
        // class still has the book in place.
        _set_book_token(credentials::ONLINE_TOKEN, "");
        _set_book_token(credentials::EFRIS_API_TOKEN, "");
        BookTest::TearDown();
    }
    // Closing comes first so that the bytes are those left on disk once the connection is gone.
    std::string book_file_after_close() {
        close_db();
        return read_file(book());
    }
};

#ifndef QUORVEL_LINK_DIRECT
// Only the first use of the store opens libsecret (and GLib with it).
TEST(CredentialStore, OpensItsLibraryWithTheFirstCall) {
    if (keyring_declared_absent()) GTEST_SKIP() << "QUORVEL_KEYRING=off: no keyring here";
    // Holds only while nothing in this process has used the store; an earlier test that did would
    // already have loaded the libraries.
    EXPECT_FALSE(testing_support::library_loaded("libsecret"));
    EXPECT_FALSE(testing_support::library_loaded("libglib"));
    // Called for its side effect of loading the library; the answer does not matter here.
    credentials::remembered();
    EXPECT_TRUE(testing_support::library_loaded("libsecret"));
}
#endif

TEST_F(Keyring, StoresTheTokenOutsideTheBook) {
    set_online_config("https://svc.example", "SHOP-1", "  tok-K3yring-Secret-77  ", true);
    EXPECT_EQ(online_config().token, "tok-K3yring-Secret-77");
    // Asks the store directly, under the book's absolute path and the token's name, so a token
    // held merely in memory would not pass.
    EXPECT_EQ(credentials::read(std::filesystem::absolute(book()).string(), credentials::ONLINE_TOKEN),
              "tok-K3yring-Secret-77");
    EXPECT_EQ(book_file_after_close().find("tok-K3yring-Secret-77"), std::string::npos);

    set_online_config("https://svc.example", "SHOP-1", "", true);
    EXPECT_EQ(online_config().token, "");
}

TEST_F(Keyring, OldTokenRowsAreTakenOverAndLeaveNoTraceInTheBook) {
    set_setting("online_token", "legacy-Push-Token-4411");
    set_setting("efris_api_token", "legacy-Efris-Token-9022");
    // Reading the token is what moves it, so the checks for missing rows have to follow these
    // reads.
    EXPECT_EQ(online_config().token, "legacy-Push-Token-4411");
    EXPECT_EQ(_book_token(credentials::EFRIS_API_TOKEN), "legacy-Efris-Token-9022");
    EXPECT_FALSE(get_setting("online_token"));
    EXPECT_FALSE(get_setting("efris_api_token"));

    // A missing row is not proof enough: SQLite can leave deleted content in free space of the
    // file, so the raw bytes are searched.
    std::string bytes = book_file_after_close();
    EXPECT_EQ(bytes.find("legacy-Push-Token-4411"), std::string::npos);
    EXPECT_EQ(bytes.find("legacy-Efris-Token-9022"), std::string::npos);
    EXPECT_EQ(online_config().token, "legacy-Push-Token-4411");  // read back from the keyring
}

TEST_F(Keyring, EachBookHasItsOwnTokens) {
    set_online_config("https://svc.example", "SHOP-1", "real-book-token", false);
    set_demo(true);
    EXPECT_EQ(online_config().token, "");
    set_online_config("https://svc.example", "DEMO", "demo-book-token", false);
    set_demo(false);
    EXPECT_EQ(online_config().token, "real-book-token");
    set_demo(true);
    EXPECT_EQ(online_config().token, "demo-book-token");
    // The call acts on the current book, so the demo token must be emptied before leaving demo
    // mode; TearDown would reach only the other book's.
    _set_book_token(credentials::ONLINE_TOKEN, "");
    set_demo(false);
}

// No credential store: tokens live for this session only and never reach the book.
class NoKeyring : public testing_support::BookTest {
protected:
    void SetUp() override {
        // Set before the base class prepares the book, so that the store is already ruled out by
        // then.
        setenv("QUORVEL_KEYRING", "off", 1);
        BookTest::SetUp();
    }
};

TEST_F(NoKeyring, KeepsTokensInMemoryAndSaysSo) {
    EXPECT_FALSE(tokens_remembered());
    set_online_config("https://svc.example", "SHOP-1", "memory-Only-Token-5150", true);
    EXPECT_EQ(online_config().token, "memory-Only-Token-5150");
    close_db();
    EXPECT_EQ(read_file(book()).find("memory-Only-Token-5150"), std::string::npos);
    // The token survives close_db, so it is held apart from the connection.
    EXPECT_EQ(online_config().token, "memory-Only-Token-5150");
}

TEST_F(NoKeyring, OldTokenRowStaysUntilAStoreCanKeepItOrItIsReplaced) {
    // The blanks show both halves of the rule: the token is trimmed when read, while the row stays
    // exactly as it was.
    set_setting("online_token", " old-row-token ");
    EXPECT_EQ(online_config().token, "old-row-token");
    EXPECT_EQ(get_setting("online_token"), " old-row-token ");

    // Saving a new token drops the old row even without a store, and the old text must leave the
    // file too.
    set_online_config("https://svc.example", "SHOP-1", "new-token", false);
    EXPECT_EQ(online_config().token, "new-token");
    EXPECT_FALSE(get_setting("online_token"));
    close_db();
    EXPECT_EQ(read_file(book()).find("old-row-token"), std::string::npos);
}
