// A fresh real book in its own temporary folder for every test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "money_compare.h"
#include "quorvel.h"


namespace testing_support {

// True when the tests run on books on a PostgreSQL server (QUORVEL_TEST_STORE=postgresql)
// rather than on book files.
bool on_server();

// Pins time zone and locale, points QUORVEL_FIN_DB at a new temporary folder (or, on a server,
// at a fresh database of the tests' own cluster), supplies an
// installation admin password and initialises the book. The clock is fixed at
// 2026-06-15 10:00:00 local time unless a test moves it.
class BookTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the engine's clock to that local date and time ("YYYY-MM-DD" or with "THH:MM:SS").
    void set_now(const std::string& when);
    std::string dir() const { return dir_; }
    std::string book() const { return dir_ + "/finance.db"; }
    // Account id by code; fails the test when absent.
    core::Id acc(const std::string& code);

    static constexpr const char* ADMIN_PASSWORD = "install-secret";
    virtual bool init_book() const { return true; }

private:
    std::string dir_;
};

// The password of the users the engine tests add (long enough for the engine's rule).
inline constexpr const char* USER_PASSWORD = "user-secret";

// Writes an entry straight into the book, as an older version of the program could have
// stored it: no checks, so odd date texts and an account on both sides stay as given.
core::Id stored_entry(const std::string& date, const core::JournalLines& lines,
                      const std::string& memo = "m");

// A fresh temporary folder, removed by the caller.
std::string make_temp_dir();
std::string read_file(const std::string& path);

}  // namespace testing_support
