#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "book_fixture.h"
#include "child_process.h"
#include "error_text.h"
#include "full_disk.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using testing_support::BookTest;

namespace {

std::int64_t count(const std::string& table) {
    // The table name is pasted in because SQL parameters stand for values, not names; pass only
    // fixed names.
    return q1("SELECT COUNT(*) AS n FROM " + table)->i("n");
}

std::vector<std::string> names_of(const std::string& kind) {
    std::vector<std::string> out;
    // Ordering by rowid gives the order of creation, so callers compare order as well as names.
    // Names starting with sqlite_ are left out because SQLite makes those itself, such as the
    // indexes behind UNIQUE columns.
    for (const auto& r : q("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                           "'sqlite_%' ORDER BY rowid",
                           {kind}))
        out.push_back(r.s("name"));
    return out;
}

bool has_column(const std::string& table, const std::string& column) {
    // An unknown table gives no rows rather than an error, so the answer is then false. The
    // comparison is case-sensitive, unlike SQLite's own column names.
    for (const auto& r : q("PRAGMA table_info(" + table + ")"))
        if (r.s("name") == column) return true;
    return false;
}

}  // namespace

TEST(Money, FormatsEveryWorkedExample) {
    struct Case {
        double n;
        const char* text;
    };
    // Rounding comes before the choice of decimals and before grouping: 1234.004 becomes 1234 and
    // loses its decimals, and 999.999 becomes 1000 and gains a comma. 1.005 is stored just below
    // the half and 1234.005 just above it, so they round in different directions. -0.001 rounds to
    // zero and must drop its sign.
    const Case cases[] = {
        {1234567, "1,234,567"}, {1234.5, "1,234.50"}, {1234.004, "1,234"},
        {999.999, "1,000"},     {1234.996, "1,235"},  {0.125, "0.12"},
        {-1234.5, "-1,234.50"}, {1.005, "1"},         {1234.005, "1,234.01"},
        {0, "0"},               {-0.001, "0"},        {100, "100"},
        {1000, "1,000"},        {-1000000, "-1,000,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(money(c.n, false), c.text) << c.n;
}

TEST(Money, CountsWhatIsNotANumberAsZero) {
    EXPECT_EQ(money(Value(), false), "0");
    EXPECT_EQ(money("word", false), "0");
    // Grouped text is not read back as a number: money's own output, such as "1,234", counts as
    // zero here.
    EXPECT_EQ(money("1,234", false), "0");
    EXPECT_EQ(money(std::numeric_limits<double>::infinity(), false), "0");
    EXPECT_EQ(money(std::nan(""), false), "0");
    EXPECT_EQ(money("1234.5", false), "1,234.50");
}

TEST(Numbers, PlainDecimalTextOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Outer spaces, one sign and an exponent are allowed. strtod alone would also take "inf",
    // "nan" and "0x10" and would stop quietly after the 12 in "12abc", so the whole text has to be
    // checked.
    const Case cases[] = {{"12", 12.0},   {" -1.5 ", -1.5}, {"+3", 3.0},      {"1e3", 1000.0},
                          {"+-5", {}},    {"1,234", {}},    {"inf", {}},      {"nan", {}},
                          {"", {}},       {"12abc", {}},    {"0x10", {}},     {"--1", {}}};
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

TEST(Rounding, HalvesGoToEvenOnTheExactDouble) {
    // 0.125 and 0.375 are exact in binary, so these are true halves: 12.5 hundredths go to 12 and
    // 37.5 to 38, the even neighbour each time.
    EXPECT_EQ(round2(0.125), 0.12);
    EXPECT_EQ(round2(0.375), 0.38);
    EXPECT_EQ(round2(0.005), 0.01);  // the double lies just above 0.005
    EXPECT_EQ(round2(100.004), 100.0);
    EXPECT_EQ(round2(-0.125), -0.12);
    EXPECT_EQ(fixed2(100.01), "100.01");
    EXPECT_EQ(grouped(1234567.891, 2), "1,234,567.89");
}

class Book : public BookTest {};

TEST_F(Book, MoneyUsesTheCurrencySettingAtEveryCall) {
    EXPECT_EQ(money(Money(1234567)), "UGX 1,234,567");
    set_setting("currency", "KES");
    EXPECT_EQ(money(Money(1234567)), "KES 1,234,567");
    ex("DELETE FROM settings WHERE key = 'currency'");
    EXPECT_EQ(money(Money(5)), "UGX 5");
}

TEST_F(Book, NewBookHasTheWholeSchemaAndSeeds) {
    // the tables with amounts come after the others: they were rebuilt with integer columns
    EXPECT_EQ(names_of("table"),
              (std::vector<std::string>{"settings", "accounts", "journal", "contacts", "users",
                                        "audit_log", "taxes", "attachment_files", "attachments",
                                        "statement_layouts", "counterparty_rules",
                                        "journal_lines", "documents", "employees", "payroll",
                                        "paye_refunds", "efris_queue", "budgets", "recurring",
                                        "items", "stock_moves", "assets", "sent_mail",
                                        "document_lines", "exchange_rates", "efris_buyers",
                                        "efris_items", "recurring_lines"}));
    EXPECT_EQ(names_of("index"),
              (std::vector<std::string>{"ix_journal_date", "ix_journal_voided",
                                        "ix_journal_reversal_of", "ix_journal_date_memo",
                                        "ix_attachments_journal", "ix_attachments_document",
                                        "ix_attachments_sha256", "ix_journal_statement_id",
                                        "ix_lines_account", "ix_lines_account_sums",
                                        "ix_lines_journal", "ix_documents_journal",
                                        "ix_documents_number", "ix_sent_mail_document",
                                        "ix_document_lines_document", "ix_document_lines_credits",
                                        "ix_documents_credits", "ix_efris_queue_doc", "ix_recurring_lines"}));
    EXPECT_TRUE(has_column("journal", "currency"));
    EXPECT_TRUE(has_column("journal", "fx_rate"));
    EXPECT_TRUE(has_column("accounts", "currency"));
    EXPECT_TRUE(has_column("journal_lines", "fx_debit"));
    EXPECT_TRUE(has_column("journal_lines", "reconciled"));
    EXPECT_GE(program_schema_version(), 1);
    EXPECT_EQ(schema_version(), program_schema_version());
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(count("taxes"), 5);
    EXPECT_EQ(count("settings"), 5);
    EXPECT_EQ(book_id().size(), 32u);  // random, 128 bits in hexadecimal
    EXPECT_EQ(get_setting("fy_start", ""), "2026-01-01");
    EXPECT_EQ(get_setting("currency", ""), "UGX");
    EXPECT_EQ(get_setting("invoice_prefix", ""), "INV-");
    EXPECT_EQ(get_setting("next_invoice_no", ""), "1");
    auto admin = get_user("admin");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->full_name, "Administrator");
    EXPECT_EQ(admin->role, "Admin");
    auto taxes = q("SELECT name, rate, basis, authority, active FROM taxes ORDER BY id");
    EXPECT_EQ(taxes[0].s("name"), "VAT");
    EXPECT_EQ(taxes[0].d("rate"), 0.18);
    EXPECT_EQ(taxes[3].s("authority"), "Local Government");
    EXPECT_EQ(taxes[4].s("basis"), "Manual");
    auto acc1590 = account_by_code("1590");
    ASSERT_TRUE(acc1590);
    EXPECT_EQ(acc1590->name, "Accumulated Depreciation");
    EXPECT_EQ(acc1590->is_cash, 0);
}

TEST_F(Book, SecondInitialisationChangesNothing) {
    // A value that differs from the seed shows whether a second start writes the defaults over the
    // user's choice.
    set_setting("currency", "USD");
    init_db();
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(count("taxes"), 5);
    EXPECT_EQ(get_setting("currency", ""), "USD");
}

TEST_F(Book, EmptiedTablesAndLostDefaultsAreSeededAgain) {
    ex("DELETE FROM taxes");
    // One lost default brings back the whole set: currency returns from USD to UGX and the next
    // invoice number from 42 to 1. In the test above, with fy_start present, the changed currency
    // stays.
    ex("DELETE FROM settings WHERE key = 'fy_start'");
    set_setting("currency", "USD");
    set_setting("next_invoice_no", "42");
    // The chart is not empty, so it is not seeded as a whole, but account 1590 is put back on its
    // own. The renamed row stays, which makes 35 + 1 = 36.
    ex("UPDATE accounts SET code = '1591' WHERE code = '1590'");
    init_db();
    EXPECT_EQ(count("taxes"), 5);
    EXPECT_EQ(get_setting("currency", ""), "UGX");
    EXPECT_EQ(get_setting("next_invoice_no", ""), "1");
    EXPECT_TRUE(account_by_code("1590"));
    EXPECT_TRUE(account_by_code("1591"));
    EXPECT_EQ(count("accounts"), 36);
}

TEST_F(Book, EmptiedChartAndUsersAreSeededAgain) {
    ex("DELETE FROM accounts");
    ex("DELETE FROM users");
    init_db();
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(accounts().front().code, "1000");
    EXPECT_TRUE(account_by_code("1590"));
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(verify_login("admin", ADMIN_PASSWORD), (User{"admin", "Administrator", "Admin", 1}));
}

TEST_F(Book, OlderBookGetsTheLaterColumnsWithTheirDefaults) {
    close_db();
    // The connection is closed first, so that the next call opens the new file and not the removed
    // one.
    std::filesystem::remove(book());
    {
        sqlite3* h = nullptr;
        // Built through SQLite directly, because init_db would create the table with the later
        // columns already in it.
        sqlite3_open(book().c_str(), &h);
        sqlite3_exec(h,
                     "CREATE TABLE journal (id INTEGER PRIMARY KEY, entry_date TEXT NOT NULL, "
                     "reference TEXT, memo TEXT, source TEXT, contact_id INTEGER, created_at "
                     "TEXT, created_by TEXT, voided INTEGER DEFAULT 0);"
                     "INSERT INTO journal(entry_date, memo) VALUES ('2020-01-01', 'old');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    init_db();
    auto row = q1("SELECT currency, fx_rate FROM journal");
    // An old row takes the default of an added column: currency has none and reads as null, while
    // fx_rate reads as 1, so old entries keep their amounts when multiplied by it.
    EXPECT_TRUE((*row)["currency"].is_null());
    EXPECT_EQ(row->d("fx_rate"), 1.0);
}

TEST_F(Book, SettingsKeepTextAndReturnDefaults) {
    set_setting("x", 5);
    EXPECT_EQ(get_setting("x", "d"), "5");
    set_setting("x", 2.5);
    EXPECT_EQ(get_setting("x", "d"), "2.5");
    // An empty string is a stored value, not a missing one, so the default must not replace it.
    set_setting("x", "");
    EXPECT_EQ(get_setting("x", "d"), "");
    EXPECT_EQ(get_setting("missing", "fallback"), "fallback");
    // Without a default the result is an empty optional, which lets a caller tell a missing key
    // from an empty value.
    EXPECT_FALSE(get_setting("missing"));
}

TEST_F(Book, ExReturnsConsecutiveIdsInsideAScope) {
    // tx hands back what its function returns, so ids made inside the scope can be used after the
    // commit.
    auto [a, b] = tx([] {
        Id a = ex("INSERT INTO contacts(name) VALUES ('A')");
        Id b = ex("INSERT INTO contacts(name) VALUES ('B')");
        return std::pair{a, b};
    });
    EXPECT_EQ(b, a + 1);
}

TEST_F(Book, ValuesAreBoundNeverPasted) {
    std::string hostile = "x'); DROP TABLE accounts; --";
    Id id = ex("INSERT INTO contacts(name) VALUES (?)", {hostile});
    EXPECT_EQ(q1("SELECT name FROM contacts WHERE id = ?", {id})->s("name"), hostile);
    EXPECT_EQ(count("accounts"), 35);
}

TEST_F(Book, RowsReadByNameAndPosition) {
    auto row = q1("SELECT 7 AS n, 'seven' AS word, NULL AS empty, 2.5 AS half");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->i("n"), 7);
    EXPECT_EQ((*row)[1].as_text(), "seven");
    EXPECT_TRUE((*row)["empty"].is_null());
    EXPECT_EQ(row->d("half"), 2.5);
    // A column that is not in the result throws instead of reading as null, so a misspelt name
    // cannot pass for an empty value.
    EXPECT_THROW((*row)["absent"], Error);
}

TEST(Values, WholeNumbersOfAnyStoredValue) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    // Fractions are cut towards zero, so -7.9 gives -7. Finite values out of range stop at the
    // nearest limit, since casting such a double to an integer is undefined in C++. Infinity, NaN
    // and words give 0.
    const std::pair<Value, std::int64_t> cases[] = {
        {Value(7.9), 7},      {Value(-7.9), -7},
        {Value("12"), 12},    {Value("2.5"), 2},
        {Value("word"), 0},   {Value(), 0},
        {Value(1e30), top},   {Value(-1e30), bottom},
        {Value("1e30"), top}, {Value(std::numeric_limits<double>::infinity()), 0},
        {Value("nan"), 0},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(v.as_int(), want) << v.as_text();
}

TEST_F(Book, DatabaseErrorsKeepSqlitesMessageAndCode) {
    try {
        ex("INSERT INTO accounts(code, name, type) VALUES ('1000', 'Again', 'Asset')");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: accounts.code");
        // This is the extended code; the primary code, SQLITE_CONSTRAINT, would not tell a
        // duplicate from a broken foreign key.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_UNIQUE);
    }
    try {
        q1("SELECT * FROM no_such_table");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
    }
}

// A failure of the whole book is known by its code, whatever its message says.
TEST_F(Book, FatalDatabaseErrorsAreKnownByTheirCode) {
    // An extended code holds its primary code in the low byte, so SQLITE_IOERR_WRITE has to count
    // as SQLITE_IOERR. A trigger may raise any text it likes, so "database is locked" with a
    // constraint code concerns one row and is not fatal.
    const std::pair<DbError, bool> cases[] = {
        {DbError("database or disk is full", SQLITE_FULL), true},
        {DbError("disk I/O error", SQLITE_IOERR_WRITE), true},  // an extended code
        {DbError("database is locked", SQLITE_BUSY), true},
        {DbError("database table is locked", SQLITE_LOCKED_SHAREDCACHE), true},
        {DbError("attempt to write a readonly database", SQLITE_READONLY), true},
        {DbError("database disk image is malformed", SQLITE_CORRUPT), true},
        {DbError("database is locked", SQLITE_CONSTRAINT_TRIGGER), false},  // a row's own words
        {DbError("UNIQUE constraint failed: accounts.code", SQLITE_CONSTRAINT_UNIQUE), false},
        {DbError("database or disk is full"), false},  // no code: not from the database
    };
    for (const auto& [e, fatal] : cases)
        EXPECT_EQ(_db_failure_is_fatal(e), fatal) << e.what() << " " << e.code();
}

TEST_F(Book, AddingAColumnChecksTheTableFirstAndPassesOnOtherErrors) {
    // SQLite has no ADD COLUMN IF NOT EXISTS and reports a duplicate column as a plain
    // SQLITE_ERROR, so the table is looked at first instead of sorting errors afterwards.
    _add_col("journal", "fx_rate", "REAL DEFAULT 1");  // there already: nothing to do
    _add_col("journal", "FX_RATE", "REAL DEFAULT 1");  // column names ignore case
    _add_col("contacts", "notes", "TEXT");
    EXPECT_TRUE(has_column("contacts", "notes"));
    EXPECT_THROW(_add_col("no_such_table", "x", "TEXT"), DbError);
    sql::script("PRAGMA query_only = ON");  // the book cannot be written: that error passes on
    try {
        _add_col("contacts", "more", "TEXT");
        ADD_FAILURE() << "the error was swallowed";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), SQLITE_READONLY);
    }
    sql::script("PRAGMA query_only = OFF");
    EXPECT_FALSE(has_column("contacts", "more"));
}

// ---------------------------------------------------------------- schema versions

std::string fixture(const std::string& name) { return std::string(QUORVEL_FIXTURES) + "/" + name; }

// A book written by the version before schema versions were kept: an invoice part paid, an
// income, an expense, the seeds and the administrator "admin" with password "fixture-pass-1".
TEST_F(Book, UnversionedBookIsUpgradedAndKeepsItsRecords) {
    close_db();
    std::filesystem::copy_file(fixture("book_unversioned.db"), book(),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(schema_version(), 0);
    init_db();
    EXPECT_EQ(book_id().size(), 32u);  // given its identity on the way
    EXPECT_EQ(schema_version(), program_schema_version());
    EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("taxes"), 5);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(count("journal"), 4);
    EXPECT_EQ(get_setting("next_invoice_no", ""), "2");
    EXPECT_TRUE(verify_login("admin", "fixture-pass-1"));
    auto invoices = open_documents("Invoice");
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].status, "Part");
    EXPECT_EQ(invoices[0].paid, 1000000.0);
    EXPECT_EQ(account_balance(acc("1000")), 250000 + 1000000 - 40000);
    EXPECT_EQ(account_balance(acc("1100")), 2540000.0);
    EXPECT_EQ(trial_balance().total_debit, trial_balance().total_credit);
    auto entry = journal_detail(2);
    EXPECT_EQ(entry->entry.memo, "Maize sale");
    EXPECT_EQ(entry->entry.fx_rate, 1.0);

    // once upgraded, later starts find nothing to do
    std::string upgraded = testing_support::read_file(book());
    close_db();
    init_db();
    close_db();
    EXPECT_EQ(testing_support::read_file(book()), upgraded);
}

// The upgrade runs in one scope: a step that fails leaves the book as it was.
TEST_F(Book, FailedUpgradeLeavesTheBookAsItWas) {
    close_db();
    std::filesystem::remove(book());
    {
        sqlite3* h = nullptr;
        sqlite3_open(book().c_str(), &h);
        // a view where the journal table belongs: the journal's index cannot be made
        sqlite3_exec(h,
                     "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                     "INSERT INTO settings VALUES ('business_name', 'Old Farm');"
                     "CREATE VIEW journal AS SELECT 1 AS id, '2020-01-01' AS entry_date;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    // Lists every object by type and name, so a table or index left behind by the failed upgrade
    // would show as a difference.
    auto schema = [] {
        std::string text;
        for (const auto& r : q("SELECT type, name FROM sqlite_master ORDER BY name"))
            text += r.s("type") + " " + r.s("name") + "\n";
        return text;
    };
    const std::string before = schema();
    EXPECT_THROW(init_db(), DbError);
    EXPECT_EQ(schema(), before);
    // The version must roll back with the rest; a raised number over an old schema would make the
    // next start skip the upgrade.
    EXPECT_EQ(schema_version(), 0);
    EXPECT_EQ(get_setting("business_name", ""), "Old Farm");
    EXPECT_EQ(sql::depth(), 0);
}

TEST_F(Book, NewerBookIsRefusedAndLeftUntouched) {
    // Taken from the program's own version, so the test holds when that number rises.
    const int newer = program_schema_version() + 1;
    sql::script("PRAGMA user_version = " + std::to_string(newer));
    ex("INSERT INTO contacts(name) VALUES ('Kept')");
    close_db();
    const std::string before = testing_support::read_file(book());
    const std::string want = "The book " + book() +
                             " was made by a newer version of Quorvel Finance Manager (book schema " +
                             std::to_string(newer) + ", this version knows up to " +
                             std::to_string(program_schema_version()) + "); it was left unchanged.";
    // Three ways into a book: the explicit start, a first query that opens it on demand, and the
    // switch back from the demo. Each has to meet the version check.
    for (const auto& open : std::vector<std::function<void()>>{[] { init_db(); },
                                                                 [] { accounts(); },
                                                                 [] { set_demo(false); }}) {
        try {
            open();
            ADD_FAILURE() << "the newer book was opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), want);
        }
        // A connection left open after the refusal would let the next call work on the newer book
        // without being checked.
        EXPECT_FALSE(sql::is_open());
    }
    EXPECT_EQ(testing_support::read_file(book()), before);
    // A rollback journal left beside the book would mean that a write had been started.
    EXPECT_FALSE(std::filesystem::exists(book() + "-journal"));
}

TEST_F(Book, NewerBookKeepsItsFileMode) {
    sql::script("PRAGMA user_version = " + std::to_string(program_schema_version() + 1));
    close_db();
    // A mode the program would tighten to 0600 in a book it accepts, so the refusal has to come
    // before the mode is changed.
    chmod(book().c_str(), 0644);
    EXPECT_THROW(init_db(), Error);
    struct stat st {};
    ASSERT_EQ(stat(book().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Book, UncaughtErrorInInnerScopeUndoesTheWholeOperation) {
    // Nobody catches the error between the two scopes, so it passes through both and the outer row
    // goes as well.
    EXPECT_THROW(tx([] {
                     ex("INSERT INTO contacts(name) VALUES ('outer')");
                     tx([] {
                         ex("INSERT INTO contacts(name) VALUES ('inner')");
                         throw Error("stop");
                     });
                 }),
                 Error);
    EXPECT_EQ(count("contacts"), 0);
}

TEST_F(Book, CaughtInnerErrorUndoesOnlyTheInnerScope) {
    tx([] {
        ex("INSERT INTO contacts(name) VALUES ('outer')");
        // The catch stands inside the outer scope, so that scope ends normally and commits. The
        // third insert shows that a new inner scope can be opened after one was undone.
        try {
            tx([] {
                ex("INSERT INTO contacts(name) VALUES ('inner')");
                throw Error("stop");
            });
        } catch (const Error&) {
        }
        tx([] { ex("INSERT INTO contacts(name) VALUES ('inner ok')"); });
    });
    auto rows = q("SELECT name FROM contacts ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].s("name"), "outer");
    EXPECT_EQ(rows[1].s("name"), "inner ok");
}

TEST_F(Book, FailedPostingCaughtInsideAScopeLeavesNoHalfEntry) {
    // The second line's write fails after the entry and its first line are written.
    ex("CREATE TRIGGER second_line AFTER INSERT ON journal_lines WHEN NEW.credit = 100000 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    tx([&] {
        try {
            post_journal("2026-01-01", "bad", {{acc("1000"), 10, 0, ""}, {acc("4000"), 0, 10, ""}});
        } catch (const DbError&) {
        }
    });
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
}

TEST_F(Book, FailedCommitRollsBackAndLeavesScopesUsable) {
    // Deferred foreign keys are checked at COMMIT, so the commit itself fails.
    EXPECT_THROW(tx([] {
                     sql::script("PRAGMA defer_foreign_keys = ON");
                     ex("INSERT INTO contacts(name) VALUES ('lost')");
                     ex("INSERT INTO journal_lines(journal_id, account_id) VALUES (12345, 1)");
                 }),
                 DbError);
    EXPECT_EQ(sql::depth(), 0);
    EXPECT_EQ(count("contacts"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
    Id id = post_journal("2026-01-01", "after", {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}});
    close_db();
    EXPECT_TRUE(journal_detail(id));
}

TEST_F(Book, WritesOutsideAScopeCommitAtOnce) {
    ex("INSERT INTO contacts(name) VALUES ('A')");
    // Reopening is what tests the commit: the connection that wrote the row would see it either
    // way.
    close_db();
    EXPECT_EQ(count("contacts"), 1);
}

TEST_F(Book, ParallelJobsReadTheCommittedBookAndPassOnTheirErrors) {
    ex("INSERT INTO contacts(name) VALUES ('A')");
    // Starts at -1, which no count can give, so a job that never ran is noticed.
    std::vector<std::int64_t> seen(4, -1);
    std::vector<std::function<void()>> jobs;
    // i is captured by value because the loop variable is gone when the jobs run. Each job writes
    // its own element, so they need no lock.
    for (std::size_t i = 0; i < seen.size(); ++i) jobs.push_back([&, i] { seen[i] = count("contacts"); });
    sql::in_parallel(jobs);
    EXPECT_EQ(seen, std::vector<std::int64_t>(4, 1));

    // inside an open scope the jobs run on the book's connection and see its writes
    tx([&] {
        ex("INSERT INTO contacts(name) VALUES ('B')");
        // A separate connection would still count 1 here, since the second contact is not
        // committed yet.
        sql::in_parallel(jobs);
    });
    EXPECT_EQ(seen, std::vector<std::int64_t>(4, 2));

    // a failing job does not stop the others; its error comes out once they have ended
    bool other_ran = false;
    EXPECT_THROW(sql::in_parallel({[] { q1("SELECT * FROM no_such_table"); },
                                   [&] { other_ran = count("contacts") == 2; }}),
                 DbError);
    EXPECT_TRUE(other_ran);
    // the readers are read-only
    EXPECT_THROW(sql::in_parallel({[] {}, [] { ex("INSERT INTO contacts(name) VALUES ('C')"); }}),
                 DbError);
    EXPECT_EQ(count("contacts"), 2);
}

// A small book's jobs run here, one after another, with the same contract: no reader
// connection is worth opening for a few milliseconds of work.
TEST_F(Book, SmallBooksRunTheirJobsOnThisThread) {
    // 8 MiB, far more than a fresh test book takes, so the jobs stay on the calling thread.
    sql::set_parallel_from_bytes(8 << 20);
    std::vector<std::thread::id> ran(3);
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < ran.size(); ++i)
        jobs.push_back([&, i] {
            count("contacts");
            ran[i] = std::this_thread::get_id();
        });
    sql::in_parallel(jobs);
    EXPECT_EQ(ran, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    // Writing is refused here too, so a job that writes fails in a small book just as it would in
    // a large one.
    EXPECT_THROW(sql::in_parallel({[] {}, [] { ex("INSERT INTO contacts(name) VALUES ('C')"); }}),
                 DbError);
    EXPECT_EQ(count("contacts"), 0);
    // Back to 0, because the threshold outlives this test and would keep later ones off the reader
    // connections.
    sql::set_parallel_from_bytes(0);
}

TEST_F(Book, ForeignKeysAreEnforced) {
    // SQLite leaves foreign keys off by default and sets them per connection, so each opening has
    // to turn them on.
    EXPECT_EQ(q1("PRAGMA foreign_keys")->i("foreign_keys"), 1);
    EXPECT_THROW(ex("INSERT INTO journal_lines(journal_id, account_id) VALUES (12345, 1)"),
                 DbError);
}

TEST_F(Book, DemoBookLiesBesideTheRealOneAndKeepsItsOwnRecords) {
    EXPECT_EQ(db_path(), book());
    EXPECT_FALSE(in_demo());
    std::string demo = set_demo(true);
    EXPECT_EQ(demo, dir() + "/finance-demo.db");
    EXPECT_TRUE(in_demo());
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    ex("INSERT INTO contacts(name) VALUES ('Demo customer')");
    // Both switches return the path of the book now in use. The demo's contact must not appear in
    // the real book, and must still be there on the second visit.
    EXPECT_EQ(set_demo(false), book());
    EXPECT_EQ(count("contacts"), 0);
    set_demo(true);
    EXPECT_EQ(count("contacts"), 1);
}

TEST(DataDir, MissingFolderIsCreatedWhenTheBookOpens) {
    std::string base = testing_support::make_temp_dir();
    std::string path = base + "/deep/er/finance.db";
    setenv("QUORVEL_FIN_DB", path.c_str(), 1);
    setenv("QUORVEL_FIN_ADMIN_PASSWORD", "x", 1);
    EXPECT_EQ(data_dir(), base + "/deep/er");
    // Asking for the folder only works out its name; with an explicit path nothing is made on disk
    // until the book opens.
    EXPECT_FALSE(std::filesystem::exists(base + "/deep"));
    init_db();
    EXPECT_TRUE(std::filesystem::exists(path));
    close_db();
    std::filesystem::remove_all(base);
}

TEST(DataDir, DefaultFolderIsInTheHomeDirectory) {
    std::string home = testing_support::make_temp_dir();
    unsetenv("QUORVEL_FIN_DB");
    // Cleared first because this variable wins over HOME, as the check further down shows.
    unsetenv("ANDROID_ARGUMENT");
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(db_path(), home + "/.quorvel-finance/finance.db");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.quorvel-finance"));
    setenv("ANDROID_ARGUMENT", "/data/app", 1);
    EXPECT_EQ(data_dir(), "/data/app");
    unsetenv("ANDROID_ARGUMENT");
    std::filesystem::remove_all(home);
}

TEST(DataDir, UnopenableBookFailsWithTheSystemMessage) {
    std::string base = testing_support::make_temp_dir();
    // A plain file where a folder is needed makes the opening fail for root as well, which
    // removing permissions would not do.
    std::string blocker = base + "/file";
    { std::ofstream(blocker) << "x"; }
    setenv("QUORVEL_FIN_DB", (blocker + "/finance.db").c_str(), 1);
    EXPECT_THROW(init_db(), Error);
    std::filesystem::remove_all(base);
}

class BookWithoutInstallPassword : public BookTest {
    // Keeps the fixture from initialising the book, so that each test can change the password
    // variables before its own init_db.
    bool init_book() const override { return false; }
};

TEST_F(BookWithoutInstallPassword, NoUserIsCreatedUntilTheFirstAdminIsChosen) {
    unsetenv("QUORVEL_FIN_ADMIN_PASSWORD");
    init_db();
    EXPECT_EQ(count("users"), 0);
    EXPECT_THROW(create_first_admin(""), Error);
    EXPECT_THROW(create_first_admin("short"), Error);
    create_first_admin("chosen-password");
    EXPECT_TRUE(verify_login("admin", "chosen-password"));
    EXPECT_THROW(create_first_admin("again-password"), Error);
    EXPECT_EQ(count("users"), 1);
}

TEST_F(BookWithoutInstallPassword, PasswordMayComeFromAFile) {
    unsetenv("QUORVEL_FIN_ADMIN_PASSWORD");
    std::string file = dir() + "/pw";
    { std::ofstream(file) << "from-file\n"; }
    setenv("QUORVEL_FIN_ADMIN_PASSWORD_FILE", file.c_str(), 1);
    init_db();
    EXPECT_TRUE(verify_login("admin", "from-file"));
    EXPECT_EQ(q1("SELECT password_hash FROM users WHERE username = 'admin'")->s("password_hash").find("from-file"),
              std::string::npos);
}

TEST_F(Book, StandaloneRunPrintsItsTwoLines) {
    EXPECT_EQ(standalone_report(), std::string("Quorvel Finance Manager 1.0 · db: ") + book() +
                                       "\naccounts: 35 · users: 1\n");
}

// ---------------------------------------------------------------- private files

namespace {

unsigned mode_of(const std::string& path) {
    struct stat st {};
    // Results are masked to 0777 elsewhere, so 07777 for a missing file can equal no expected mode
    // and the comparison fails.
    if (stat(path.c_str(), &st) != 0) return 07777;
    return st.st_mode & 0777;
}

// The usual umask, which leaves new files readable by every local account, for one test.
class UsualUmask {
public:
    // umask returns the former mask as it sets the new one. The mask belongs to the process, so
    // the destructor puts it back even when an ASSERT leaves the test early.
    UsualUmask() : old_(umask(022)) {}
    ~UsualUmask() { umask(old_); }

private:
    mode_t old_;
};

}  // namespace

TEST_F(Book, EveryFileTheProgramWritesIsItsUsersAlone) {
    UsualUmask mask;
    close_db();
    // Two missing levels, so that the mode of each folder made on the way is checked and not just
    // the last.
    std::string nested = dir() + "/new/folder/finance.db";
    setenv("QUORVEL_FIN_DB", nested.c_str(), 1);
    init_db();
    Id contact = add_contact("Buyer", "Customer", "", "", "1000000000");
    create_invoice("2026-06-01", contact, 1000, acc("4000"));
    std::string csv = dir() + "/table.csv";
    std::string journal = dir() + "/journal.csv";
    std::string batch = dir() + "/batch.json";
    std::string copy = dir() + "/copy.db";
    export_csv(csv, {"a"}, {{1}});
    export_journal_csv(journal);
    ASSERT_TRUE(efris_export_json(batch).first);
    copy_book(copy);
    // Returns the path of the copy it makes before erasing, which has to be as private as the
    // book.
    std::string safety = erase_data();
    const std::pair<std::string, unsigned> cases[] = {
        {dir() + "/new", 0700},  {dir() + "/new/folder", 0700}, {nested, 0600},
        {csv, 0600},             {journal, 0600},               {batch, 0600},
        {copy, 0600},            {safety, 0600},
    };
    for (const auto& [path, mode] : cases) EXPECT_EQ(mode_of(path), mode) << path;

    // a file there already, open to all, is closed to others when written again
    chmod(csv.c_str(), 0666);
    // The mode given at creation applies to new files only; truncating an existing one keeps its
    // 0666, so the export has to set the mode itself.
    export_csv(csv, {"a"}, {{2}});
    EXPECT_EQ(mode_of(csv), 0600u);
}

// What the program did not make keeps its kind and mode: a device such as /dev/null takes
// the output as it is; a folder or a FIFO is refused at once (no waiting for a reader), and
// none of them is ever taken as the book, directly or through a symlink.
TEST_F(Book, DevicesFoldersAndFifosAreNeverMadePrivate) {
    auto state = [](const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return std::string("missing");
        return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    };
    const std::string null_before = state("/dev/null"), full_before = state("/dev/full");
    export_csv("/dev/null", {"a"}, {{1}});
    export_journal_csv("/dev/null");
    create_invoice("2026-06-01", add_contact("Buyer", "Customer", "", "", "1000000000"), 1000,
                   acc("4000"));
    ASSERT_TRUE(efris_export_json("/dev/null").first);
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(testing_support::error_of([] { export_csv("/dev/full", {"a"}, {{1}}); }),
                  "The disk is full; the file was not written: /dev/full");
    }

    const std::string folder = dir() + "/folder", fifo = dir() + "/pipe", link = dir() + "/null.db";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", link);
    const std::string folder_before = state(folder), fifo_before = state(fifo);
    for (const auto& path : {folder, fifo})
        EXPECT_EQ(testing_support::error_of([&] { export_csv(path, {"a"}, {{1}}); }),
                  "Cannot write over " + path + ": it is not a file.");

    close_db();
    for (const auto& path : {folder, fifo, link, std::string("/dev/null")}) {
        setenv("QUORVEL_FIN_DB", path.c_str(), 1);
        EXPECT_EQ(testing_support::error_of([] { init_db(); }), "Not a book file: " + path);
        close_db();
    }
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
    EXPECT_EQ(state("/dev/null"), null_before);
    EXPECT_EQ(state("/dev/full"), full_before);
    EXPECT_EQ(state(folder), folder_before);
    EXPECT_EQ(state(fifo), fifo_before);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(Book, DefaultDataFolderIsPrivate) {
    UsualUmask mask;
    close_db();
    std::string home = dir() + "/home";
    std::filesystem::create_directory(home);
    unsetenv("QUORVEL_FIN_DB");
    setenv("HOME", home.c_str(), 1);
    init_db();
    EXPECT_EQ(mode_of(home + "/.quorvel-finance"), 0700u);
    EXPECT_EQ(mode_of(home + "/.quorvel-finance/finance.db"), 0600u);
    // Made by the test under umask 022: 0777 less 022 leaves 0755.
    EXPECT_EQ(mode_of(home), 0755u);  // a folder the program did not make keeps its mode
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
}

// A book and data folder written by an earlier version, open to every local account.
TEST_F(Book, OlderOpenBookAndFolderAreMadePrivate) {
    close_db();
    std::string home = dir() + "/home";
    std::filesystem::create_directories(home + "/.quorvel-finance");
    // Copied after close_db, so the file is complete and no connection is holding it.
    std::filesystem::copy_file(book(), home + "/.quorvel-finance/finance.db");
    chmod((home + "/.quorvel-finance").c_str(), 0755);
    chmod((home + "/.quorvel-finance/finance.db").c_str(), 0644);
    unsetenv("QUORVEL_FIN_DB");
    setenv("HOME", home.c_str(), 1);
    init_db();
    // Starting tightens what is already there, since modes given at creation would never reach a
    // folder or book made earlier.
    EXPECT_EQ(mode_of(home + "/.quorvel-finance"), 0700u);
    EXPECT_EQ(mode_of(home + "/.quorvel-finance/finance.db"), 0600u);
    EXPECT_EQ(count("accounts"), 35);
    close_db();
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
}

// ---------------------------------------------------------------- first start cut short

// Starts a new book in a child process and kills it (SIGKILL) at random moments of its first
// start, each on a book of its own; the next start must always give the complete book.
// QUORVEL_KILLS sets how many kills (the long run takes a few hundred).
TEST_F(Book, FirstStartKilledAnywhereGivesTheWholeSeedNextTime) {
    int kills = 30;
    if (const char* v = std::getenv("QUORVEL_KILLS")) kills = std::atoi(v);
    close_db();
    const auto start_child = testing_support::start_init_db;
    // how long a whole first start takes here: the kills fall within that time
    auto t0 = std::chrono::steady_clock::now();
    pid_t first = start_child(dir() + "/timed.db");
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0);

    std::mt19937 random(20261221);
    std::uniform_int_distribution<long> moment(0, whole.count() * 11 / 10);
    int cut_short = 0;
    for (int k = 0; k < kills; ++k) {
        std::string path = dir() + "/kill-" + std::to_string(k) + ".db";
        long at = moment(random);
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) + " us");
        if (testing_support::init_db_killed_after(path, at)) ++cut_short;

        setenv("QUORVEL_FIN_DB", path.c_str(), 1);
        init_db();
        EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
        EXPECT_EQ(count("accounts"), 35);
        EXPECT_EQ(count("taxes"), 5);
        EXPECT_EQ(count("settings"), 5);
        EXPECT_EQ(count("users"), 1);
        EXPECT_EQ(schema_version(), program_schema_version());
        close_db();
        if (HasFailure()) break;
    }
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
    EXPECT_GT(cut_short, 0);  // the kills did land inside starts
}

// ---------------------------------------------------------------- the engine's own words

TEST_F(Book, AFileThatIsNoBookIsRefusedInTheEnginesWordsAndLeftAsItWas) {
    close_db();
    struct Case {
        const char* name;
        std::string content;
        std::string message;  // the path follows
    };
    const Case cases[] = {
        {"notes.txt", "Shopping list\nmaize, beans\n", "Not a SQLite book (the file is not a database): "},
        {"empty.db", "", "The book file is empty: "},
        {"other.db", "", "Not a book of Quorvel Finance Manager (a database of another program): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir() + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.content;
        if (c.name == std::string("other.db")) {  // another program's database
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE songs(title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const std::string content = testing_support::read_file(path);
        setenv("QUORVEL_FIN_DB", path.c_str(), 1);
        std::string message = "(no error)";
        try {
            init_db();
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind(c.message + path, 0), 0u) << message;
        EXPECT_EQ(testing_support::read_file(path), content);
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        close_db();
    }
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
}

TEST_F(Book, AFullDiskAtAnyStepOfAnInvoiceSaysSoAndRecordsNothing) {
    close_db();
    const std::string disk = dir() + "/disk";
    if (!testing_support::FullDisk::mount_tmpfs(disk, 1 << 20))
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    std::filesystem::copy_file(book(), disk + "/finance.db");
    setenv("QUORVEL_FIN_DB", (disk + "/finance.db").c_str(), 1);
    Id income = acc("4010");
    testing_support::FullDisk::fill(disk);
    // the invoice, its journal and its fiscal-queue row need pages the disk no longer has
    int made = 0;
    std::string message = testing_support::error_of([&] {
        for (; made < 200; ++made)
            create_invoice("2026-03-01", std::nullopt, 100 + made, income, 18, "", "", std::string(3000, 'x'));
    });
    EXPECT_EQ(message, sql::FULL_MESSAGE);
    close_db();
    std::filesystem::remove(disk + "/filler");
    EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
    // every invoice acknowledged is there whole, and nothing of the one refused
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM documents")->i("n"), made);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal WHERE source = 'Sale'")->i("n"), made);
    close_db();
    testing_support::FullDisk::unmount(disk);
    setenv("QUORVEL_FIN_DB", book().c_str(), 1);
}
