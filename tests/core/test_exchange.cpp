#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include <filesystem>
#include <functional>

#include "book_fixture.h"
#include "error_text.h"
#include "full_disk.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;
using testing_support::read_file;

class Exchange : public BookTest {
protected:
    // Returns the full path so that a call can stand directly as the argument of an import.
    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir() + "/" + name;
        // Binary mode keeps "\r\n" and "\n" exactly as given. The unnamed stream is closed at the
        // end of this statement, so the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The statement must name its result column n and yield a row, since the result is used
    // without a test; a plain COUNT(*) yields one even on an empty table.
    std::int64_t count(const std::string& sql, const Params& p = {}) {
        return q1(sql, p)->i("n");
    }
    // The one entry of the book with its debit line's account code.
    Row only_entry() {
        // The join keeps one row for each debit line, so a single row means one entry with one
        // debit line; a split debit would give two.
        auto rows = q("SELECT j.*, a.code AS debit_code, l.debit AS amount FROM journal j "
                      "JOIN journal_lines l ON l.journal_id = j.id AND l.debit > 0 "
                      "JOIN accounts a ON a.id = l.account_id");
        EXPECT_EQ(rows.size(), 1u);
        // EXPECT_EQ lets the test run on, so at() is used: on an empty result it throws instead of
        // reading past the end.
        return rows.at(0);
    }
};

// ---------------------------------------------------------------- exports

TEST_F(Exchange, ExportCsvWritesTheExactForm) {
    std::string path = dir() + "/table.csv";
    // Uses the export's own target name, so the exact comparison below would fail if old text were
    // kept or appended to.
    write("table.csv", "an older, longer file that must be replaced entirely\n");
    // The cells cover the separate cases: a comma, a quote and a line break each force quoting, an
    // empty Value becomes an empty field, and a double keeps its ".0" (500000.0) where an integer
    // does not (3).
    EXPECT_EQ(export_csv(path, {"Account", "Amount", "Count", "Note"},
                         {{"Sales, farm", 500000.0, 3, Value()},
                          {"The \"big\" buyer", 0.0, 0, "line\nbreak"},
                          {"Rent", 1234.5, -2, "ok"}}),
              path);
    // Records end in "\r\n", but the line break inside the quoted field stays a lone "\n", and
    // inner quotes are doubled.
    EXPECT_EQ(read_file(path),
              "Account,Amount,Count,Note\r\n"
              "\"Sales, farm\",500000.0,3,\r\n"
              "\"The \"\"big\"\" buyer\",0.0,0,\"line\nbreak\"\r\n"
              "Rent,1234.5,-2,ok\r\n");
}

TEST_F(Exchange, ExportToAnUnwritablePathRaises) {
    EXPECT_THROW(export_csv(dir() + "/missing/x.csv", {"a"}, {}), Error);
    EXPECT_THROW(export_journal_csv(dir() + "/missing/j.csv"), Error);
    // never written over a folder in its place; a device takes the bytes as they come (on
    // a machine whose /dev/full this user may not write, there is no full disk to try)
    EXPECT_EQ(error_of([&] { export_csv(dir(), {"a"}, {{1}}); }),
              "Cannot write over " + dir() + ": it is not a file.");
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(error_of([] { export_csv("/dev/full", {"a"}, {{1}}); }),
                  "The disk is full; the file was not written: /dev/full");
    }
}

TEST_F(Exchange, ExportsOnAFullDiskSayNothingWasWrittenAndLeaveNoFile) {
    record_income("2026-03-01", 1000, acc("4000"), acc("1000"), "sale");
    const std::string full = dir() + "/full";
    const std::pair<const char*, std::function<void(const std::string&)>> writers[] = {
        {"table.csv", [](const std::string& p) { export_csv(p, {"a"}, {{1}, {2}}); }},
        {"journal.csv", [](const std::string& p) { export_journal_csv(p); }},
    };
    for (const auto& [name, write] : writers) {
        testing_support::FullDisk disk(full);
        const std::string path = full + "/" + name;
        EXPECT_EQ(error_of([&] { write(path); }), "The disk is full; the file was not written: " + path);
        for (const auto& e : std::filesystem::directory_iterator(full))
            EXPECT_EQ(e.path().filename(), "filler") << "left behind: " << e.path();
    }
}

TEST_F(Exchange, JournalExportLeavesVoidedEntriesOutAndKeepsLineOrder) {
    post_journal("2026-03-02", "Split, \"bulk\" sale",
                 {{acc("1000"), 500000, 0, ""}, {acc("4010"), 0, 400000, "maize"},
                  {acc("4020"), 0, 100000, ""}},
                 "R-7", "Manual");
    Id voided = record_expense("2026-03-01", 9999, acc("5900"), acc("1000"), "wrong");
    void_journal(voided);
    record_income("2026-03-01", 2500.75_m, acc("4200"), acc("1010"), "");
    std::string path = export_journal_csv(dir() + "/journal.csv");
    EXPECT_EQ(read_file(path),
              "date,memo,source,ref,account_code,account,debit,credit\r\n"
              "2026-03-01,Income,Income,,1010,Bank Account,2500.75,0.0\r\n"
              "2026-03-01,Income,Income,,4200,Other Income,0.0,2500.75\r\n"
              "2026-03-02,\"Split, \"\"bulk\"\" sale\",Manual,R-7,1000,Cash on Hand,500000.0,0.0\r\n"
              "2026-03-02,\"Split, \"\"bulk\"\" sale\",Manual,R-7,4010,Produce Sales,0.0,400000.0\r\n"
              "2026-03-02,\"Split, \"\"bulk\"\" sale\",Manual,R-7,4020,Services Income,0.0,100000.0\r\n");
}

// ---------------------------------------------------------------- accounts import

TEST_F(Exchange, AccountsImportAddsOnlyUsableNewAccounts) {
    std::string path = write("chart.csv",
                             "name,code,type,subtype,extra\n"
                             "Fuel levy,5950,expense,Operating Expense,x\n"  // small letters
                             "Tractor,1550,Fixed Asset,,\n"                  // subtype as type
                             "Cash twice,1000,Asset,,\n"                     // code in chart
                             "Big store,1210,  ASSET ,Current Asset,\n"      // capitals, blanks
                             "Repeat,1210,Asset,,\n"                         // repeated in file
                             ",1220,Asset,,\n"                               // no name
                             "Nameless code,,Asset,,\n"                      // no code
                             "Grant,4300,Income\n"                           // short record
                             "Old misc,5900,Expense,,\n");                    // inactive in chart
    ex("UPDATE accounts SET active = 0 WHERE code = '5900'");
    const auto before = accounts(false).size();
    EXPECT_EQ(import_accounts_csv(path), 3);
    EXPECT_EQ(accounts(false).size(), before + 3);
    auto fuel = account_by_code("5950");
    ASSERT_TRUE(fuel);
    EXPECT_EQ(fuel->type, "Expense");
    EXPECT_EQ(fuel->subtype, "Operating Expense");
    EXPECT_EQ(fuel->is_cash, 0);
    EXPECT_EQ(fuel->active, 1);
    EXPECT_EQ(account_by_code("1210")->name, "Big store");
    EXPECT_EQ(account_by_code("1210")->type, "Asset");
    EXPECT_EQ(account_by_code("4300")->subtype, "");
    EXPECT_EQ(account_by_code("1000")->name, "Cash on Hand");
    EXPECT_NE(account_by_code("5900")->name, "Old misc");
    EXPECT_FALSE(account_by_code("1550"));
    EXPECT_EQ(import_accounts_csv(path), 0);  // a second run adds nothing
}

// A failure part-way leaves the chart as it was: the import is all or nothing.
TEST_F(Exchange, AccountsImportIsAllOrNothing) {
    // Only the third row trips this trigger, so two accounts have already been inserted when the
    // error comes and there is something to undo.
    ex("CREATE TRIGGER no_9 AFTER INSERT ON accounts WHEN NEW.code LIKE '9%' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::string path = write("chart.csv",
                             "code,name,type\n"
                             "6000,First,Expense\n"
                             "6010,Second,Expense\n"
                             "9000,Third,Expense\n");
    const auto before = accounts(false).size();
    EXPECT_THROW(import_accounts_csv(path), DbError);
    EXPECT_EQ(accounts(false).size(), before);
    EXPECT_FALSE(account_by_code("6000"));
    EXPECT_EQ(sql::depth(), 0);
}

// ---------------------------------------------------------------- transactions import

TEST_F(Exchange, TransactionsImportPostsGoodRowsAndReportsBadOnes) {
    std::string path = write(
        "history.csv",
        "date,kind,amount,account_code,cash_code,memo\n"
        "2026-01-01,income,0,4010,,zero\n"                          // 2 bad
        "2026-01-02,Income,\"500,000\",4010,1010,Maize\n"           // 3
        "\n"                                                        // not counted
        "2026-01-03,expense,-5,5200,,negative\n"                    // 4 bad
        "2026-01-04,EXPENSE,1200.50,5200,,\"Rent,\n two lines\"\n"  // 5
        "2026-01-05,expense,abc,5200,,words\n"                      // 6 bad
        "2026-01-06,expense,,5200,,empty\n"                         // 7 bad
        "2026-01-07,transfer,100,5200,,kind\n"                      // 8 bad
        "2026-01-08,income,100,9999,,no account\n"                  // 9 bad
        "2026-01-09,income,100,4010,9999,no cash\n"                 // 10 bad
        "01/10/2026, expense ,75,5200,1020,\n"                      // 11 bad
        "2026-01-12,income,inf,4010,,\n"                           // 12 bad
        "2026-01-13,income,nan,4010,,\n"                           // 13 bad
        "2026-01-14,income,1e999,4010,,\n"                         // 14 bad
        "2026-01-15,income,40,4100,1020,inactive\n"                // 15 bad
        "2026-01-16,income,40,5200,1020,wrong type\n"              // 16 bad
        "2026-01-17,expense,40,5200,4010,not cash\n");             // 17 bad
    ex("UPDATE accounts SET active = 0 WHERE code = '4100'");
    auto [posted, skipped, duplicates, notes] = import_transactions_report(path, "clerk");
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(skipped, (std::vector<SkippedRow>{
                           {2, "the amount \"0\" is not a number above 0"},
                           {4, "the amount \"-5\" is not a number above 0"},
                           {6, "the amount \"abc\" is not a number above 0"},
                           {7, "the amount \"\" is not a number above 0"},
                           {8, "the kind is \"transfer\", not income or expense"},
                           {9, "no account has the code \"9999\""},
                           {10, "no account has the cash code \"9999\""},
                           {11, "The date must be written YYYY-MM-DD: 01/10/2026"},
                           {12, "the amount \"inf\" is not a number above 0"},
                           {13, "the amount \"nan\" is not a number above 0"},
                           {14, "the amount \"1e999\" is not a number above 0"},
                           {15, "Account 4100 is inactive."},
                           {16, "Account 5200 is not an account of type Income."},
                           {17, "Account 4010 is not a cash or bank account."},
                       }));

    auto rows = q("SELECT j.entry_date, j.memo, j.source, j.created_by, a.code, l.debit, "
                  "j.currency, j.fx_rate FROM journal j JOIN journal_lines l "
                  "ON l.journal_id = j.id AND l.debit > 0 JOIN accounts a ON a.id = l.account_id "
                  "ORDER BY j.id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].s("memo"), "Maize");
    EXPECT_EQ(rows[0].s("source"), "Income");
    EXPECT_EQ(rows[0].s("code"), "1010");
    EXPECT_EQ(rows[0].m("debit").to_double(), 500000);
    EXPECT_EQ(rows[0].s("created_by"), "clerk");
    EXPECT_EQ(rows[1].s("created_by"), "clerk");
    EXPECT_EQ(rows[0].s("currency"), "UGX");
    EXPECT_EQ(rows[0].d("fx_rate"), 1);
    EXPECT_EQ(rows[1].s("memo"), "Rent,\n two lines");
    EXPECT_EQ(rows[1].s("code"), "5200");
    EXPECT_EQ(rows[1].m("debit").to_double(), 1200.5);
    EXPECT_EQ(account_balance(acc("1020")), 0);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal_lines"), 4);
}

TEST_F(Exchange, TransactionsImportSaysWhyEachRowWasSkipped) {
    // There is no memo column, and the last row is still posted without one. "50k" starts with a
    // valid number, so it shows that the whole field has to be numeric.
    std::string path = write("why.csv",
                             "date,kind,amount,account_code,cash_code\n"
                             "2026-01-01,transfer,10,4010,\n"
                             "2026-01-02,income,50k,4010,\n"
                             "2026-01-03,expense,-5,5200,\n"
                             "2026-01-04,income,10,9999,\n"
                             "2026-01-05,income,10,4010,8888\n"
                             "2026-01-06,income,10,4010,\n");
    ImportReport report = import_transactions_report(path);
    EXPECT_EQ(report.posted, 1);
    EXPECT_EQ(report.skipped,
              (std::vector<SkippedRow>{
                  {2, "the kind is \"transfer\", not income or expense"},
                  {3, "the amount \"50k\" is not a number above 0"},
                  {4, "the amount \"-5\" is not a number above 0"},
                  {5, "no account has the code \"9999\""},
                  {6, "no account has the cash code \"8888\""},
              }));
}

TEST_F(Exchange, MissingCashCodePostsAgainstCashOnHand) {
    // Here the cash_code column is absent altogether, not just blank, and the columns are in
    // another order.
    write("t.csv", "kind,amount,account_code,date\nincome,250,4010,2026-02-02\n");
    EXPECT_EQ(import_transactions_csv(dir() + "/t.csv").first, 1);
    EXPECT_EQ(only_entry().s("debit_code"), "1000");
    EXPECT_EQ(account_balance(acc("1000")), 250);
}

TEST_F(Exchange, CapitalisedHeaderNameMakesEveryRowBad) {
    // Header names are matched with their case, so "Amount" does not supply the amount. The file
    // is not refused; each row fails by itself.
    std::string path = write("t.csv",
                             "date,kind,Amount,account_code\n"
                             "2026-01-01,income,10,4010\n"
                             "2026-01-02,expense,20,5200\n");
    auto [posted, skipped] = import_transactions_csv(path);
    EXPECT_EQ(posted, 0);
    // This form of the import returns only row numbers, without reasons.
    EXPECT_EQ(skipped, (std::vector<int>{2, 3}));
}

TEST_F(Exchange, ByteOrderMarkReadsTheSameAsWithout) {
    const std::string body = "date,kind,amount,account_code\r\n2026-01-01,income,10,4010\r\n"
                             "2026-01-02,expense,x,5200\r\n";
    // the second file's rows repeat the first's: posted all the same, to compare the counts
    auto plain = import_transactions_csv(write("plain.csv", body), "", true);
    auto marked = import_transactions_csv(write("bom.csv", "\xEF\xBB\xBF" + body), "", true);
    EXPECT_EQ(plain, marked);
    EXPECT_EQ(plain, (std::pair<int, std::vector<int>>{1, {3}}));
}

TEST_F(Exchange, UnreadableFilesFailBeforeAnythingIsPosted) {
    struct {
        const char* content;
        const char* message;
    } cases[] = {
        {"date,kind,amount,account_code\n2026-01-01,income,10,4010\nx,income,1\xFF,4010\n",
         ": line 3 is not valid UTF-8 text."},
        {"date,kind,amount,account_code\n2026-01-01,income,10,4010\n\"x,income,1,4010\n",
         ": line 3 has a quoted field that is never closed."},
    };
    for (const auto& c : cases) {
        std::string path = write("bad.csv", c.content);
        try {
            import_transactions_csv(path);
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), path + c.message);
        }
        try {
            // The same file goes to the other importer, although its header does not suit
            // accounts: damage to the text has to be reported first, in the same words.
            import_accounts_csv(path);
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), path + c.message);
        }
    }
    EXPECT_THROW(import_transactions_csv(dir() + "/absent.csv"), Error);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal"), 0);
}

// A full disk part-way through: the rows posted before it stay, each whole, and the
// error reaches the caller.
TEST_F(Exchange, FatalErrorPartWayKeepsTheRowsAlreadyPosted) {
    std::string body = "date,kind,amount,account_code,memo\n";
    const std::string padding(300, 'p');
    // each row its own memo, so none is left out as already recorded
    for (int i = 0; i < 2000; ++i)
        body += "2026-01-01,income,10," + std::string("4010,") + padding + std::to_string(i) + "\n";
    std::string path = write("big.csv", body);
    auto pages = q1("PRAGMA page_count")->i("page_count");
    q1("PRAGMA max_page_count = " + std::to_string(pages + 40));
    std::string message;
    try {
        import_transactions_csv(path);
        FAIL() << "the import should have run out of room";
    } catch (const Error& e) {
        message = e.what();
    }
    auto entries = count("SELECT COUNT(*) AS n FROM journal");
    // The message tells a retry where to start.
    const std::string stop = std::to_string(entries + 2);
    EXPECT_EQ(message.rfind("The import stopped at row " + stop + ": ", 0), 0u) << message;
    EXPECT_NE(message.find("full"), std::string::npos) << message;
    EXPECT_NE(message.find("The " + std::to_string(entries) +
                           " rows posted before it are kept; import again from row " + stop + "."),
              std::string::npos)
        << message;
    EXPECT_GT(entries, 0);
    EXPECT_LT(entries, 2000);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal_lines"), 2 * entries);
    EXPECT_EQ(account_balance(acc("4010")), Money(10 * entries));
    EXPECT_EQ(sql::depth(), 0);
}

// A row that fails while posting leaves nothing behind and the import goes on, even when
// its error is worded like a failure of the whole book.
TEST_F(Exchange, RowFailingWhilePostingLeavesNoTrace) {
    ex("CREATE TRIGGER no_big AFTER INSERT ON journal_lines WHEN NEW.debit > 10000000 "
       "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    std::string path = write("t.csv",
                             "date,kind,amount,account_code\n"
                             "2026-01-01,income,10,4010\n"
                             "2026-01-02,income,5000,4010\n"
                             "2026-01-03,expense,20,5200\n");
    auto [posted, skipped, duplicates, notes] = import_transactions_report(path);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(skipped, (std::vector<SkippedRow>{{3, "database is locked"}}));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal_lines"), 4);
}

// A locked book stops the import; the rows before it still commit together.
TEST_F(Exchange, StoppingErrorCommitsTheRowsBeforeIt) {
    // fails the way SQLite does when another program holds the book's lock
    auto busy = [](sqlite3_context* c, int, sqlite3_value**) {
        sqlite3_result_error_code(c, SQLITE_BUSY);
    };
    ASSERT_EQ(sqlite3_create_function_v2(sql::handle(), "held_lock", 0, SQLITE_UTF8, nullptr, busy,
                                         nullptr, nullptr, nullptr),
              SQLITE_OK);
    ex("CREATE TRIGGER locked AFTER INSERT ON journal_lines WHEN NEW.debit > 10000000 "
       "BEGIN SELECT held_lock(); END");
    std::string path = write("t.csv",
                             "date,kind,amount,account_code\n"
                             "2026-01-01,income,10,4010\n"
                             "2026-01-02,income,5000,4010\n"
                             "2026-01-03,expense,20,5200\n");
    try {
        import_transactions_csv(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The import stopped at row 3: Another program is writing to the book; nothing "
                  "was recorded. Try again in a moment. The 1 row posted before it is kept; "
                  "import again from row 3.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal_lines"), 2);
    EXPECT_EQ(sql::depth(), 0);
}

// ---------------------------------------------------------------- rows already recorded

TEST_F(Exchange, AFileImportedTwicePostsOnceAndSaysWhichRowsWereThere) {
    const std::string body = "date,kind,amount,account_code,cash_code,memo\n"
                             "2026-03-01,income,250000,4010,1000,Maize sale\n"
                             "2026-03-02,expense,40000,5200,1000,Transport\n"
                             "2026-03-02,expense,40000,5200,1000,Transport\n";  // repeats row 3
    std::string path = write("bank.csv", body);
    auto first = import_transactions_report(path);
    EXPECT_EQ(first.posted, 2);
    EXPECT_EQ(first.duplicates, 1);
    EXPECT_EQ(first.skipped, (std::vector<SkippedRow>{{4, "repeats row 3 of this file"}}));

    EXPECT_EQ(import_duplicates(path).size(), 3u);  // the check writes nothing
    auto again = import_transactions_report(path);
    EXPECT_EQ(again.posted, 0);
    EXPECT_EQ(again.duplicates, 3);
    EXPECT_EQ(again.skipped[0], (SkippedRow{2, "already in the book (entry 1)"}));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal"), 2);

    // the same amount on another day, or another memo, is new; a voided entry is not there
    void_journal(1);
    auto later = import_transactions_report(
        write("later.csv", "date,kind,amount,account_code,cash_code,memo\n"
                           "2026-03-01,income,250000,4010,1000,Maize sale\n"
                           "2026-03-03,expense,40000,5200,1000,Transport\n"
                           "2026-03-02,expense,40000.01,5200,1000,Transport\n"));
    EXPECT_EQ(later.posted, 3);
    EXPECT_TRUE(later.skipped.empty());
}

TEST_F(Exchange, DuplicatesCanBeImportedAnywayWhenAsked) {
    std::string path = write("bank.csv", "date,kind,amount,account_code,cash_code,memo\n"
                                         "2026-03-02,expense,40000,5200,1000,Transport\n"
                                         "2026-03-02,expense,40000,5200,1000,Transport\n");
    EXPECT_EQ(import_transactions_report(path, "", true).posted, 2);
    EXPECT_EQ(import_transactions_report(path, "", true).posted, 2);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM journal"), 4);
}
