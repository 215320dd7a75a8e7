#include <functional>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;

class Users : public BookTest {
protected:
    // A stored digest ("password_hash" or "pin_hash") of the user; empty when none.
    static std::string digest(const std::string& username, const std::string& column) {
        return q1("SELECT " + column + " FROM users WHERE username = ?", {username})->s(column);
    }
};

// New passwords are not stored in this form, but the tests below use hash_pw to build rows with
// old digests, so its output has to stay fixed.
TEST_F(Users, HashPwIsTheSha256HexDigest) {
    EXPECT_EQ(hash_pw(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hash_pw("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(Users, StoredDigestsAreSaltedAndNeverThePassword) {
    add_user("amina", "first-pass-1", "Amina N", "Accountant", "1234");
    EXPECT_NE(digest("amina", "password_hash"), hash_pw("first-pass-1"));
    EXPECT_EQ(digest("amina", "password_hash").rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(digest("amina", "pin_hash").rfind("$argon2id$", 0), 0u);
    add_user("bob", "first-pass-1");
    EXPECT_NE(digest("bob", "password_hash"), digest("amina", "password_hash"));
}

TEST_F(Users, LoginComparesNamesExactly) {
    EXPECT_EQ(verify_login("admin", ADMIN_PASSWORD), (User{"admin", "Administrator", "Admin", 1}));
    EXPECT_FALSE(verify_login("Admin", ADMIN_PASSWORD));
    EXPECT_FALSE(verify_login("admin", "wrong"));
    EXPECT_FALSE(verify_login("nobody", ADMIN_PASSWORD));
    add_user("Admin", "other-secret", "Second");
    EXPECT_EQ(verify_login("Admin", "other-secret")->full_name, "Second");
}

TEST_F(Users, AddUserTrimsAndRefusesTakenNames) {
    add_user("  amina ", "p-password", " Amina ");
    EXPECT_EQ(get_user("amina")->full_name, "Amina");
    EXPECT_EQ(get_user("amina")->role, "Accountant");
    EXPECT_FALSE(get_user("amina")->has_pin);
    EXPECT_TRUE(q1("SELECT pin_hash FROM users WHERE username = 'amina'")->operator[](0).is_null());
    try {
        add_user(" amina", "q-password");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
}

TEST_F(Users, ListIsInCharacterCodeOrder) {
    add_user("bob", "p-password");
    add_user("Zed", "p-password");
    std::vector<std::string> names;
    for (const auto& r : list_users()) names.push_back(r.username);
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "admin", "bob"}));
}

// A password being chosen has ten characters (not bytes) and is not the user name; one
// stored before the rule still signs in.
TEST_F(Users, ChosenPasswordsHaveTenCharactersAndAreNotTheName) {
    Id amina = add_user("amina", "1234567890");
    const std::vector<std::function<void()>> refused = {
        [] { add_user("bob", "123456789"); },
        [] { add_user("bob", "ééééééééé"); },  // 18 bytes, 9 characters
        [] { add_user("bob-farmer", "bob-farmer"); },
        [&] { update_user(amina, {}, {}, "short"); },
        [&] { update_user(amina, "amina-nakato", {}, "amina-nakato"); },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        try {
            refused[i]();
            ADD_FAILURE() << "case " << i;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), PASSWORD_TOO_WEAK) << "case " << i;
        }
    }
    EXPECT_FALSE(get_user("bob"));
    EXPECT_TRUE(verify_login("amina", "1234567890"));
    add_user("bob", "ééééééééééé");
    ex("UPDATE users SET password_hash = ? WHERE username = 'bob'", {_password_digest("abc")});
    EXPECT_TRUE(verify_login("bob", "abc"));
}

TEST_F(Users, InactiveUsersCannotSignInUntilActiveAgain) {
    Id id = add_user("amina", testing_support::USER_PASSWORD, "", "Accountant", "1234");
    update_user(id, {}, {}, {}, {}, {}, false);
    EXPECT_FALSE(verify_login("amina", testing_support::USER_PASSWORD));
    EXPECT_FALSE(verify_pin("1234"));
    EXPECT_FALSE(quick_unlock_user());
    EXPECT_EQ(list_users().size(), 2u);
    update_user(id, {}, {}, {}, {}, {}, true);
    EXPECT_TRUE(verify_login("amina", testing_support::USER_PASSWORD));
    EXPECT_EQ(verify_pin("1234")->username, "amina");
    EXPECT_EQ(quick_unlock_user(), "amina");
}

TEST_F(Users, UpdateUserColumnRules) {
    Id id = add_user("amina", testing_support::USER_PASSWORD, "Amina", "Accountant", "1234");
    update_user(id, "", "", "", "", "", std::nullopt);
    auto u = get_user("amina");
    EXPECT_EQ(u->full_name, "");
    EXPECT_EQ(u->role, "Accountant");
    EXPECT_TRUE(verify_login("amina", testing_support::USER_PASSWORD));
    EXPECT_TRUE(verify_pin("1234"));
    update_user(id, "amina");  // its own name
    update_user(id, "   ");    // blanks only: keeps the name
    EXPECT_TRUE(get_user("amina"));
    update_user(id, " amina2 ", "A2", "new-password", "99", "Viewer");
    EXPECT_EQ(verify_login("amina2", "new-password"), (User{"amina2", "A2", "Viewer", id, true, true}));
    EXPECT_EQ(verify_pin("99")->username, "amina2");
    EXPECT_FALSE(verify_pin("1234"));
    try {
        update_user(id, "admin");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
    try {
        update_user(4242, "x");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "User 4242 does not exist.");
    }
}

// Books written before PINs had to differ may hold the same PIN twice.
TEST_F(Users, StoredSharedPinSignsInTheFirstActiveUser) {
    Id first = add_user("first", "p-password", "", "Accountant", "0000");
    ex("INSERT INTO users(username, password_hash, pin_hash, role) VALUES ('second', ?, ?, 'Viewer')",
       {hash_pw("p"), hash_pw("0000")});
    EXPECT_EQ(verify_pin("0000")->username, "first");
    update_user(first, {}, {}, {}, {}, {}, false);
    EXPECT_EQ(verify_pin("0000")->username, "second");
    EXPECT_FALSE(verify_pin("1111"));
}

TEST_F(Users, PinOfAnotherActiveUserIsRefused) {
    Id amina = add_user("amina", "p-password", "", "Accountant", "1234");
    Id bob = add_user("bob", "p-password", "", "Viewer", "5555");
    const std::function<void()> attempts[] = {
        [] { add_user("carol", "p-password", "", "Viewer", "1234"); },
        [&] { update_user(bob, {}, {}, {}, "1234"); },
        [] { set_pin("bob", "1234"); },
    };
    for (const auto& attempt : attempts) {
        try {
            attempt();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "That PIN is already in use — choose another.");
        }
    }
    EXPECT_FALSE(get_user("carol"));
    EXPECT_EQ(verify_pin("5555")->username, "bob");
    update_user(amina, {}, {}, {}, "1234");  // its own PIN again
    update_user(amina, {}, {}, {}, {}, {}, false);
    set_pin("bob", "1234");  // free once its holder is inactive
    EXPECT_EQ(verify_pin("1234")->username, "bob");
}

TEST_F(Users, LastActiveAdminStays) {
    Id admin = get_user("admin")->id;
    const std::function<void()> attempts[] = {
        [&] { update_user(admin, {}, {}, {}, {}, {}, false); },
        [&] { update_user(admin, {}, {}, {}, {}, "Accountant"); },
        [&] { update_user(admin, "boss", {}, {}, {}, "Viewer", true); },
    };
    for (const auto& attempt : attempts) {
        try {
            attempt();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "At least one active Admin must remain.");
        }
    }
    EXPECT_EQ(get_user("admin")->role, "Admin");
    EXPECT_EQ(get_user("admin")->active, 1);
    // An inactive second Admin does not count; an active one does.
    Id other = add_user("second", "p-password", "", "Admin");
    update_user(other, {}, {}, {}, {}, {}, false);
    EXPECT_THROW(update_user(admin, {}, {}, {}, {}, "Viewer"), Error);
    update_user(other, {}, {}, {}, {}, {}, true);
    update_user(admin, {}, {}, {}, {}, "Viewer");
    EXPECT_EQ(get_user("admin")->role, "Viewer");
    EXPECT_THROW(update_user(other, {}, {}, {}, {}, {}, false), Error);
}

TEST_F(Users, RolesOutsideTheListAreRefusedButAStoredOneIsKept) {
    EXPECT_THROW(add_user("amina", "p-password", "", "Superuser"), Error);
    EXPECT_FALSE(get_user("amina"));
    ex("INSERT INTO users(username, password_hash, role) VALUES ('old', ?, 'Clerk')", {hash_pw("p")});
    Id old = get_user("old")->id;
    update_user(old, {}, "Old Hand");
    update_user(old, {}, {}, {}, {}, "Clerk");  // the same unknown role may stay
    EXPECT_EQ(get_user("old")->role, "Clerk");
    try {
        update_user(old, {}, {}, {}, {}, "Owner");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unknown role: Owner (choose Admin, Accountant or Viewer).");
    }
    update_user(old, {}, {}, {}, {}, "Viewer");
    EXPECT_EQ(get_user("old")->role, "Viewer");
}

TEST_F(Users, SetPinAddsAndRemoves) {
    EXPECT_FALSE(quick_unlock_user());
    set_pin("admin", "4321");
    EXPECT_EQ(quick_unlock_user(), "admin");
    EXPECT_EQ(verify_pin("4321")->role, "Admin");
    // An empty PIN removes the stored one here, unlike in update_user, where empty text keeps it.
    set_pin("admin", "");
    EXPECT_FALSE(quick_unlock_user());
    // An unknown username is passed over without an error, whereas update_user throws for an
    // unknown id.
    EXPECT_NO_THROW(set_pin("ghost", "1"));
}

TEST_F(Users, OldSha256DigestsVerifyAndAreUpgraded) {
    ex("INSERT INTO users(username, password_hash, pin_hash, role) VALUES ('old', ?, ?, 'Viewer')",
       {hash_pw("legacy"), hash_pw("777")});
    EXPECT_FALSE(verify_login("old", "wrong"));
    EXPECT_EQ(digest("old", "password_hash"), hash_pw("legacy"));
    EXPECT_TRUE(verify_login("old", "legacy"));
    EXPECT_EQ(digest("old", "password_hash").rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(verify_login("old", "legacy"));
    EXPECT_EQ(verify_pin("777")->username, "old");
    EXPECT_EQ(digest("old", "pin_hash").rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(verify_pin("777")->username, "old");
}

TEST_F(Users, AuditLogNewestFirst) {
    set_now("2026-02-03T04:05:06");
    log_audit("admin", "Signed in");
    log_audit("admin", "Added user", "amina");
    log_audit("", "Signed out");
    auto rows = audit_log(5);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].action, "Signed out");
    EXPECT_EQ(rows[1].details, "amina");
    EXPECT_EQ(rows[2].ts, "2026-02-03T04:05:06");
    EXPECT_EQ(rows[2].details, "");
    EXPECT_EQ(audit_log(1).size(), 1u);
}

// These functions work on the role name alone, so a plain TEST without a book is enough.
TEST(Roles, ViewerMayNotRecordAndOnlyAnAdminAdministers) {
    EXPECT_TRUE(can_record("Admin"));
    EXPECT_TRUE(can_record("Accountant"));
    EXPECT_FALSE(can_record("Viewer"));
    EXPECT_TRUE(is_admin("Admin"));
    EXPECT_FALSE(is_admin("Accountant"));
    try {
        require_record("Viewer");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Your role (Viewer) can view but not record.");
    }
    EXPECT_NO_THROW(require_admin("Admin"));
    // Role names are matched with their exact case, so "admin" gets no rights, and neither does an
    // empty role.
    for (const char* role : {"Accountant", "Viewer", "admin", ""})
        EXPECT_THROW(require_admin(role), Error) << role;
}
