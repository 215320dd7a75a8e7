#include "book_fixture.h"

#include "fixed_clock.h"
#include "pg_cluster.h"
#include "store/store.h"
#include "store/store_sqlite.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace testing_support {

core::Id stored_entry(const std::string& date, const core::JournalLines& lines,
                      const std::string& memo) {
    // One transaction covers the entry and its lines, so a failing line leaves no entry without
    // its lines. A line with no description takes the memo.
    return core::tx([&] {
        core::Id jid = core::ex("INSERT INTO journal(entry_date, reference, memo, source, "
                                "created_at, created_by) VALUES (?, '', ?, 'Manual', ?, '')",
                                {date, memo, core::now_ts()});
        for (const auto& l : lines)
            core::ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit, description) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {jid, core::Value(l.account_id), l.debit, l.credit,
                      l.description.empty() ? memo : l.description});
        return jid;
    });
}

std::string make_temp_dir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool on_server() {
    const char* store = std::getenv("QUORVEL_TEST_STORE");
    return store && std::string(store) == "postgresql";
}

void BookTest::SetUp() {
    setenv("TZ", "Africa/Kampala", 1);
    tzset();
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    dir_ = make_temp_dir();
    if (on_server()) {
        // a fresh database on the tests' own server; the files the book keeps beside it
        // (backups, exports) go to the temporary folder
        setenv("QUORVEL_FIN_DB", PgCluster::get().fresh_database().c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
    } else {
        setenv("QUORVEL_FIN_DB", book().c_str(), 1);
    }
    setenv("QUORVEL_FIN_ADMIN_PASSWORD", ADMIN_PASSWORD, 1);
    unsetenv("QUORVEL_FIN_ADMIN_PASSWORD_FILE");
    set_now("2026-06-15T10:00:00");
    // every test book, however small, is read on the parallel connections a large one uses
    core::sql::set_parallel_from_bytes(0);
    if (init_book()) core::init_db();
}

void BookTest::TearDown() {
    if (core::in_demo()) core::set_demo(false);
    core::close_db();
    core::set_clock(nullptr);
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void BookTest::set_now(const std::string& when) {
    testing_support::fix_clock(when);
}

core::Id BookTest::acc(const std::string& code) {
    auto row = core::account_by_code(code);
    if (!row) throw std::runtime_error("no account " + code);
    return row->id;
}

}  // namespace testing_support
