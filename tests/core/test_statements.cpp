// Statements through their layouts: reading the mobile-money and bank exports, posting them
// with fees and taxes, duplicates, the running balance and reconciliation.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "error_text.h"
#include "gzipped.h"
#include "exchange/layouts.h"
#include "statement_test.h"
#include "xlsx_writer.h"

using namespace core;
using testing_support::error_of;
using testing_support::Posted;

namespace {

// An MTN agent statement as its XLSX export lays it out (one date cell as a serial number).
std::vector<std::vector<std::string>> mtn_rows() {
    return {
        {"Date / Time", "Transaction ID", "Transaction Type", "Amount", "From Account", "To Account",
         "Fee", "TAX", "Float Balance", "Status"},
        {"@45901.3618055556", "5001", "TRANSFER", "=200000", "256772000111", "256700000000", "=0", "=0",
         "=700000", "Successful"},
        {"2025-09-01 09:15", "5002", "TRANSFER", "=-50000", "256700000000", "256700123456@mtn.co.ug",
         "=500", "=250", "=649250", "Successful"},
        {"2025-09-01 09:20", "5003", "TRANSFER", "=-30000", "256700000000", "256700999999", "=0", "=0",
         "=649250", "Failed"},
        {"2025-09-02 10:00:30", "5004", "BILL PAYMENT", "=-20000", "256700000000", "UMEME", "=0", "=100",
         "=629150", "Successful"},
    };
}

const std::string AIRTEL_1 =
    "\xEF\xBB\xBF" "Customer Name,JANE FARMS\r\n"
    "Mobile Number,752000111\r\n"
    "Statement Period: 20-Dec-25 to 20-Feb-26\r\n"
    "Opening Balance, \"Ugx 65,859.50\"\r\n"
    "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\r\n"
    "137133041958,31-08-25 11:14 PM,\"Sent Money to 752948722 , LUBEGA JOHN\",Success,\"30,880.00\",Debit,"
    "500.00,\"34,479.50\"\r\n"
    "137133041959,01-09-25 08:02 AM,\"Received From 702833100 , NAKATO ANN\",Success,\"10,000.00\",Credit,"
    "0.00,\"44,479.50\"\r\n"
    "137133041960,01-09-25 09:30 AM,\"Sent Money to 752948722 , LUBEGA JOHN\",Failed,\"5,000.00\",Debit,"
    "0.00,\"44,479.50\"\r\n";

// Two rows share 09:00:00 and are written in the order their balances do not chain.
const std::string AIRTEL_2 =
    "Date,Transation ID,Transaction Type,Description,From,To,Status,Amount,Fee,Balance\n"
    "\"2025-09-01\n08:41:07\",900001,Payment,Paid to 4391279 UEDCL UEDCL,256706015809,UEDCL,SUCCESS,"
    "-25000,300,74700\n"
    "2025-09-01 09:00:00,900003,Payment,Airtime,256706015809,AIRTIME,SUCCESS,-4000,0,220700\n"
    "2025-09-01 09:00:00,900002,Receive,Received Money from 100105152,KAMPALA GRAIN MILLERS,"
    "256706015809,SUCCESS,+150000,0,224700\n"
    "2025-09-01 10:00:00,900004,Payment,Sent Money to 752948722,256706015809,LUBEGA,ROLLBACKED,-1000,0,"
    "220700\n";

const std::string BANK =
    "Booking date;Value date;Narrative;Debit;Credit;Balance\n"
    "02.09.2025;02.09.2025;POS KAMPALA;1.250.000,50;;8.749.999,50\n"
    "03.09.2025;03.09.2025;Transfer in;;250.000,00;8.999.999,50\n";

}  // namespace

class Statements : public testing_support::StatementTest {
protected:
    std::string mtn_xlsx(const std::string& name = "mtn.xlsx") {
        std::string path = dir() + "/" + name;
        testing_support::write_xlsx(path, mtn_rows());
        return path;
    }
    ImportReport post(const std::string& path, const std::string& layout = "") {
        return import_statement_transactions(path, layout, acc("1020"), acc("4200"), acc("5900"));
    }
    // The wallet's balance before the first Airtel statement, as its header gives it.
    void airtel_opening() { record_capital("2025-08-01", *Money::parse("65859.50"), acc("1020")); }
};

TEST(StatementFields, DatesByProfile) {
    struct Case {
        const char* text;
        const char* profile;
        const char* date;
        const char* time;
    } cases[] = {
        {"31-08-25 11:14 PM", "DD-MM-YY hh:mm AM", "2025-08-31", "23:14:00"},
        {"01-09-25 12:05 AM", "DD-MM-YY hh:mm AM", "2025-09-01", "00:05:00"},
        {"2025-09-01\n08:41:07", "YYYY-MM-DD HH:mm:ss", "2025-09-01", "08:41:07"},
        {"2025-09-01 08:41", "YYYY-MM-DD HH:mm[:ss]", "2025-09-01", "08:41:00"},
        {"19-09-202514:07:27", "DD-MM-YYYYHH:mm:ss", "2025-09-19", "14:07:27"},
        {"20-Dec-25", "DD-MON-YY", "2025-12-20", ""},
        {"02.09.2025", "DD.MM.YYYY", "2025-09-02", ""},
        {"2025-09-01 08:41:00", "DD-MM-YY hh:mm AM", "2025-09-01", "08:41:00"},  // an XLSX date cell
    };
    for (const auto& c : cases) {
        auto w = layouts::parse_when(c.text, c.profile);
        ASSERT_TRUE(w) << c.text;
        EXPECT_EQ(w->first, c.date) << c.text;
        EXPECT_EQ(w->second, c.time) << c.text;
    }
    // the order of day and month is the profile's, never guessed; impossible dates are refused
    for (auto [text, profile] : {std::pair{"12-31-25 10:00 AM", "DD-MM-YY hh:mm AM"},
                                 {"29-02-25", "DD-MM-YY"}, {"31-08-25 13:14 PM", "DD-MM-YY hh:mm AM"},
                                 {"31-08-25", "DD-MM-YY hh:mm AM"}})
        EXPECT_FALSE(layouts::parse_when(text, profile)) << text;
}

TEST(StatementFields, AmountsExactWithTheirSeparators) {
    struct Case {
        const char* text;
        const char* thousands;
        const char* decimal;
        std::optional<std::int64_t> units;
    } cases[] = {
        {"30,880.00", ",", ".", 308800000},
        {"UGX20,000", ",", ".", 200000000},
        {"Ugx 65,859.50", ",", ".", 658595000},
        {"-50000", ",", ".", -500000000},
        {"\xE2\x88\x92" "1,000", ",", ".", -10000000},
        {"+150000", ",", ".", 1500000000},
        {"1.250.000,50", ".", ",", 12500005000},
        {"1 250 000,5", " ", ",", 12500005000},
        {"(2,500.25)", ",", ".", -25002500},
        {"0.1234", ",", ".", 1234},
        {"0.12345", ",", ".", std::nullopt},
        {"1e5", ",", ".", std::nullopt},
        {"12.50", ".", ",", std::nullopt},  // a point where the comma is the decimal
        {"", ",", ".", std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = layouts::parse_amount(c.text, c.thousands, c.decimal);
        EXPECT_EQ(m ? std::optional(m->units()) : std::nullopt, c.units) << c.text;
    }
    EXPECT_EQ(layouts::normalise_phone("752948722"), "256752948722");
    EXPECT_EQ(layouts::normalise_phone("0752948722"), "256752948722");
    EXPECT_EQ(layouts::normalise_phone("256700000000@domain"), "256700000000");
}

TEST_F(Statements, EachBuiltInLayoutIsRecognisedFromItsHeaders) {
    EXPECT_EQ(read_statement(mtn_xlsx()).layout, "mtn-momo");
    EXPECT_EQ(read_statement(file("a1.csv", AIRTEL_1)).layout, "airtel-money");
    EXPECT_EQ(read_statement(file("a2.csv", AIRTEL_2)).layout, "airtel-money-2");
    EXPECT_EQ(read_statement(file("own.csv", "date,kind,amount,account_code\n")).layout, "quorvel");
    EXPECT_EQ(read_statement(file("bank.csv", "date,description,amount\n")).layout, "bank-statement");
    // an XLSX named .csv is still read as a workbook
    std::filesystem::copy_file(mtn_xlsx(), dir() + "/mtn-named.csv");
    EXPECT_EQ(read_statement(dir() + "/mtn-named.csv").layout, "mtn-momo");
    EXPECT_THROW(read_statement(file("other.csv", "When,What,How much\n")), Error);
}

TEST_F(Statements, AirtelRowsReadWithTheirDatesSignsAndCounterparties) {
    auto st = read_statement(file("a1.csv", AIRTEL_1));
    ASSERT_EQ(st.rows.size(), 3u);
    const auto& sent = st.rows[0];
    EXPECT_EQ(sent.row, 6);
    EXPECT_EQ(sent.date, "2025-08-31");
    EXPECT_EQ(sent.time, "23:14:00");
    EXPECT_EQ(sent.amount, Money::whole(-30880));
    EXPECT_EQ(sent.fee, Money::whole(500));
    EXPECT_EQ(sent.phone, "256752948722");
    EXPECT_EQ(sent.name, "LUBEGA JOHN");
    EXPECT_FALSE(st.rows[2].success);

    auto two = read_statement(file("a2.csv", AIRTEL_2));
    ASSERT_EQ(two.rows.size(), 4u);
    EXPECT_EQ(two.rows[0].date + " " + two.rows[0].time, "2025-09-01 08:41:07");
    EXPECT_EQ(two.rows[2].amount, Money::whole(150000));
    EXPECT_EQ(two.rows[2].name, "KAMPALA GRAIN MILLERS");
    EXPECT_FALSE(two.rows[3].success);  // ROLLBACKED
}

TEST_F(Statements, MtnXlsxPostsFeesAndTaxOnTheirOwnLinesAndSkipsTheFailedRow) {
    auto r = post(mtn_xlsx());
    EXPECT_EQ(r.posted, 3);
    EXPECT_EQ(r.skipped, (std::vector<SkippedRow>{{4, "the status is \"Failed\": not posted"}}));
    const std::string charges = code_named("Mobile money charges"), tax = code_named("Mobile money tax");
    EXPECT_EQ(posting("5001"), (Posted{{"1020", "200000.00", "0.00"}, {"4200", "0.00", "200000.00"}}));
    // 50,000 sent with a fee of 500 and a tax of 250: the wallet falls by 50,750
    EXPECT_EQ(posting("5002"), (Posted{{"1020", "0.00", "50750.00"},
                                                    {"5900", "50000.00", "0.00"},
                                                    {charges, "500.00", "0.00"},
                                                    {tax, "250.00", "0.00"}}));
    EXPECT_EQ(posting("5004"), (Posted{{"1020", "0.00", "20100.00"},
                                                    {"5900", "20000.00", "0.00"},
                                                    {tax, "100.00", "0.00"}}));
    EXPECT_EQ(q1("SELECT entry_date FROM journal WHERE statement_id = '5001'")->s("entry_date"), "2025-09-01");
    // the account moved as the float did: closing 629,150 less opening 500,000
    EXPECT_EQ(balance("1020"), 129150);
}

TEST_F(Statements, ReimportPostsNothingAndSaysWhereEachRowIs) {
    const std::string path = file("a1.csv", AIRTEL_1);
    airtel_opening();
    auto first = post(path);
    EXPECT_EQ(first.posted, 2);
    // 65,859.50 opening: the debit of 30,880 and its fee of 500, then the credit of 10,000
    EXPECT_EQ(posting("137133041958"), (Posted{{"1020", "0.00", "31380.00"},
                                                            {"5900", "30880.00", "0.00"},
                                                            {code_named("Mobile money charges"), "500.00", "0.00"}}));
    EXPECT_EQ(posting("137133041959"), (Posted{{"1020", "10000.00", "0.00"}, {"4200", "0.00", "10000.00"}}));
    const auto before = entries();
    auto again = post(path);
    EXPECT_EQ(again.posted, 0);
    EXPECT_EQ(again.duplicates, 2);
    ASSERT_EQ(again.skipped.size(), 3u);
    EXPECT_EQ(again.skipped[0].row, 6);
    EXPECT_NE(again.skipped[0].reason.find("already in the book"), std::string::npos);
    EXPECT_EQ(entries(), before);
    // a voided entry no longer counts as posted
    void_journal(q1("SELECT id FROM journal WHERE statement_id = '137133041959'")->i("id"));
    EXPECT_EQ(post(path).posted, 1);
}

TEST_F(Statements, RowsSharingATimeStampAreOrderedByTheirBalances) {
    auto r = post(file("a2.csv", AIRTEL_2));
    EXPECT_EQ(r.posted, 3);
    EXPECT_EQ(r.skipped, (std::vector<SkippedRow>{{5, "the status is \"ROLLBACKED\": not posted"}}));
    EXPECT_EQ(balance("1020"), 220700 - 100000);
}

TEST_F(Statements, ABrokenRunningBalanceIsReportedAndNothingIsPosted) {
    std::string broken = AIRTEL_2;
    broken.replace(broken.find("224700"), 6, "224600");
    const auto before = entries();
    try {
        post(file("broken.csv", broken));
        FAIL() << "posted a statement whose balance breaks";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The running balance breaks at row"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing was posted."), std::string::npos);
    }
    EXPECT_EQ(entries(), before);
}

TEST_F(Statements, ABankLayoutWithSemicolonsAndDecimalCommas) {
    StatementLayout bank;
    bank.name = "stanbic";
    bank.date_col = "Booking date";
    bank.date_format = "DD.MM.YYYY";
    bank.description_col = "Narrative";
    bank.in_col = "Credit";
    bank.out_col = "Debit";
    bank.balance_col = "Balance";
    bank.thousands = ".";
    bank.decimal = ",";
    save_statement_layout(bank);
    EXPECT_EQ(statement_layout("stanbic")->date_format, "DD.MM.YYYY");
    auto r = post(file("bank.csv", BANK));  // recognised: only the saved layout fits
    EXPECT_EQ(r.posted, 2);
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_EQ(balance("1020"), 250000 - 1250000.50);
    EXPECT_EQ(balance("5900"), 1250000.50);

    bank.name = "mtn-momo";
    EXPECT_THROW(save_statement_layout(bank), Error);
    bank.name = "x";
    bank.decimal = ".";
    EXPECT_THROW(save_statement_layout(bank), Error);  // the same character twice
    remove_statement_layout("stanbic");
    EXPECT_FALSE(statement_layout("stanbic"));
    EXPECT_THROW(remove_statement_layout("stanbic"), Error);
    EXPECT_THROW(remove_statement_layout("mtn-momo"), Error);
}

TEST_F(Statements, FilesThatAreNotWhatTheyClaimPostNothing) {
    const std::string whole = mtn_xlsx();
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto before = entries();
    for (const auto& [name, content] :
         {std::pair{"cut.xlsx", bytes.substr(0, bytes.size() / 2)},
          {"cut-end.xlsx", bytes.substr(0, bytes.size() - 10)},
          {"zip.xlsx", std::string("PK\x03\x04", 4) + std::string(40, 'x')},
          {"gz.csv", std::string("\x1F\x8B\x08\x00", 4) + "xxxx"},
          {"binary.csv", std::string("a,b\n\0\0\0", 7)}}) {
        EXPECT_THROW(post(file(name, content), "mtn-momo"), Error) << name;
    }
    // the right headers under the wrong layout name the columns it lacks
    try {
        post(file("a1.csv", AIRTEL_1), "mtn-momo");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"Float Balance\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(), before);
}

TEST_F(Statements, EncodingsAndMarks) {
    StatementLayout plain;
    plain.name = "plain";
    plain.date_col = "Date";
    plain.description_col = "Text";
    plain.amount_col = "Amount";
    save_statement_layout(plain);
    // UTF-16 with its mark (a spreadsheet's "Unicode text", tab-separated)
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Date\tText\tAmount\n2026-03-01\tCaf\xE9\t5\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    auto rows = read_statement(file("u16.csv", utf16), "plain").rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description, "Caf\xC3\xA9");
    // Windows-1252 when the layout says so, the separator found from the header
    plain.encoding = "windows-1252";
    save_statement_layout(plain);
    auto l = read_statement(file("l.csv", "Date;Text;Amount\n2026-03-01;Caf\xE9 \x80;5\n"), "plain").rows;
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].description, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(l[0].amount, Money::whole(5));
}

TEST_F(Statements, AMobileMoneyStatementReconcilesAgainstTheBook) {
    // the debit row moved the wallet by its amount and its fee together
    record_expense("2025-08-31", 31380, acc("5900"), acc("1020"), "LUBEGA");
    record_income("2025-09-01", 10000, acc("4200"), acc("1020"), "NAKATO");
    auto r = reconcile_statement(acc("1020"), file("a1.csv", AIRTEL_1));
    EXPECT_EQ(r.statement_rows, 2);  // the failed row is not on the account
    EXPECT_EQ(r.matched, 2);
    EXPECT_TRUE(unreconciled_lines(acc("1020")).empty());
}

namespace {

using testing_support::gzipped;

// An Airtel statement of `n` credits of 100 (after the opening balance of 0), each description
// quoted with a line break inside, so that rows straddle the reader's pieces.
std::string long_airtel(int n) {
    std::string s = "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\n";
    for (int i = 1; i <= n; ++i)
        s += std::to_string(700000000000LL + i) + ",01-09-25 08:02 AM,\"Received From 702833100 , NAKATO\nANN\","
             "Success,100.00,Credit,0.00,\"" + Money::whole(100LL * i).grouped() + "\"\n";
    return s;
}

}  // namespace

TEST_F(Statements, AGzipStatementPostsAsItsCsvDoesAndADamagedOneNothing) {
    airtel_opening();
    auto r = post(file("airtel.csv.gz", gzipped(AIRTEL_1)));
    EXPECT_EQ(r.posted, 2);
    EXPECT_EQ(r.skipped, (std::vector<SkippedRow>{{8, "the status is \"Failed\": not posted"}}));
    EXPECT_EQ(balance("1020"), 44479.50);
    const auto before = entries();
    const std::string whole = gzipped(long_airtel(50));
    try {
        post(file("cut.csv.gz", whole.substr(0, whole.size() - 12)), "airtel-money");
        FAIL() << "posted a gzip file cut short";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is a damaged gzip file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(), before);
}

TEST_F(Statements, ALongStatementIsReadRowByRowWithItsRowNumbers) {
    const int n = 4000;  // about 400 kB: many pieces
    const std::string path = file("long.csv", long_airtel(n));
    auto st = read_statement(path);
    ASSERT_EQ(st.rows.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(st.rows.back().row, n + 1);
    EXPECT_EQ(st.rows.back().description, "Received From 702833100 , NAKATO\nANN");
    std::vector<int> shares;
    // the import caps the book file's cache of changed pages for its own scope only
    const auto cache = [] { return testing_support::on_server() ? 0 : q1("PRAGMA cache_size")->i("cache_size"); };
    const auto cache_before = cache();
    auto r = import_statement_transactions(path, "", acc("1020"), acc("4200"), acc("5900"), "",
                                           [&](int done) { shares.push_back(done); });
    EXPECT_EQ(cache(), cache_before);
    EXPECT_EQ(r.posted, n);
    EXPECT_EQ(balance("1020"), 100.0 * n);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1000);
}

// Whatever the progress callback throws (the desktop's Cancel) ends the import with nothing
// posted; so does a file that changes between the check and the posting.
TEST_F(Statements, AStoppedOrChangedImportPostsNothing) {
    const std::string path = file("long.csv", long_airtel(3000));
    const auto before = entries();
    struct Stopped {};
    int calls = 0;
    EXPECT_THROW(import_statement_transactions(path, "", acc("1020"), acc("4200"), acc("5900"), "",
                                               [&](int done) {
                                                   if (done > 500 && ++calls == 1) throw Stopped{};
                                               }),
                 Stopped);
    EXPECT_EQ(entries(), before);
    bool changed = false;
    try {
        import_statement_transactions(path, "", acc("1020"), acc("4200"), acc("5900"), "", [&](int done) {
            if (done >= 200 && !changed) {  // checked: the file changes before it is posted
                std::string text = long_airtel(3000);
                text.replace(text.rfind("100.00"), 6, "200.00");
                file("long.csv", text);
                changed = true;
            }
        });
        FAIL() << "posted a file that changed under the import";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("changed while it was imported. Nothing was posted."), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(entries(), before);
}

TEST_F(Statements, APreviewReadsTheFirstRowsThroughALayoutSavedOrNot) {
    const std::string path = file("long.csv", long_airtel(30));
    auto recognised = preview_statement(path, "", 3);
    EXPECT_EQ(recognised.layout, "airtel-money");
    ASSERT_EQ(recognised.rows.size(), 3u);
    EXPECT_EQ(recognised.rows[2].row, 4);
    EXPECT_THROW(preview_statement(path, "no-such-layout"), Error);
    // a layout being made, not saved: its reading shows each row's problem
    StatementLayout draft;
    draft.name = "draft";
    draft.date_col = "Transaction Date";
    draft.date_format = "YYYY-MM-DD";
    draft.amount_col = "Transaction Amount";
    auto rows = preview_statement(path, draft, 2).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].problem, "the date \"01-09-25 08:02 AM\" does not read as YYYY-MM-DD");
    EXPECT_FALSE(statement_layout("draft"));
}

// An agent's statement with a commission, a reversal of a row posted before it and a rollback
// printed with a balance of its own.
TEST_F(Statements, CommissionsReversalsAndRollbacksArePostedWithTheirRemarks) {
    const std::string path = file(
        "a2-special.csv",
        "Date,Transation ID,Transaction Type,Description,From,To,Status,Amount,Fee,Balance\n"
        "2025-09-01 08:00:00,910001,Payment,Sent Money to 752948722,256706015809,LUBEGA,SUCCESS,-20000,0,80000\n"
        "2025-09-01 09:00:00,910002,Commission Disbursement,Commission for August,AIRTEL,256706015809,SUCCESS,"
        "+3000,0,83000\n"
        "2025-09-01 10:00:00,910003,Transaction Reversal,Reversal of 910001,AIRTEL,256706015809,SUCCESS,+20000,0,"
        "103000\n"
        "2025-09-01 11:00:00,910004,RollBack,RollBack of 909999,AIRTEL,256706015809,SUCCESS,+500,0,103000\n"
        "2025-09-01 12:00:00,910005,Payment,Sent Money to 752948722,256706015809,LUBEGA,SUCCESS,-1000,0,102000\n");
    auto r = post(path);
    EXPECT_EQ(r.posted, 5);
    const std::string commission = code_named("Mobile money commission");
    EXPECT_EQ(commission, "4210");
    EXPECT_EQ(posting("910002"), (Posted{{"1020", "3000.00", "0.00"}, {commission, "0.00", "3000.00"}}));
    // the reversal undoes the payment on its own account, not as new income
    EXPECT_EQ(posting("910003"), (Posted{{"1020", "20000.00", "0.00"}, {"5900", "0.00", "20000.00"}}));
    const auto first = q1("SELECT id FROM journal WHERE statement_id = '910001'")->i("id");
    ASSERT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes[0], (SkippedRow{4, "reverses 910001 (entry " + std::to_string(first) + "): posted back to its account"}));
    EXPECT_EQ(r.notes[1].row, 5);
    EXPECT_NE(r.notes[1].reason.find("its balance does not follow from the row before"), std::string::npos);
    EXPECT_EQ(r.notes[2], (SkippedRow{5, "a rollback or reversal whose original is not in the book: posted as money in; check it"}));
    EXPECT_EQ(balance("5900"), 20000 + 1000 - 20000);
}

// Airtel's lines above the header: the opening balance must be the book's balance of the
// account before the statement, the rows must end at the closing balance, and the period must
// read as dates; each refusal posts nothing.
TEST_F(Statements, TheLinesAboveTheHeaderAreCheckedBeforeAnythingIsPosted) {
    const std::string with_closing = [] {
        std::string s = AIRTEL_1;
        s.insert(s.find("Transaction ID,"), "Closing Balance, \"Ugx 44,479.50\"\r\n");
        return s;
    }();
    auto st = read_statement(file("a1.csv", with_closing));
    EXPECT_EQ(st.opening_balance, *Money::parse("65859.50"));
    EXPECT_EQ(st.closing_balance, *Money::parse("44479.50"));
    EXPECT_EQ(st.period_from + " " + st.period_to, "2025-12-20 2026-02-20");
    // both balances on one line, unquoted, their thousands commas cutting them into cells
    std::string one_line = AIRTEL_1;
    one_line.replace(one_line.find("Opening Balance, \"Ugx 65,859.50\""), 32,
                     "Opening Balance,Ugx 65,859.50,Closing Balance,Ugx 44,479.50");
    st = read_statement(file("one-line.csv", one_line));
    EXPECT_EQ(st.opening_balance, *Money::parse("65859.50"));
    EXPECT_EQ(st.closing_balance, *Money::parse("44479.50"));
    struct Case {
        const char* name;
        std::string from, to;
        const char* message;
    } cases[] = {
        {"no opening in the book", "", "",
         "The statement opens with a balance of 65,859.50, but the book has 0.00 on 1020 Mobile Money before "
         "2025-08-31: record the account's opening balance or the missing entries first. Nothing was posted."},
        {"cut short", "Ugx 44,479.50", "Ugx 44,000.00",
         "The statement's rows end at a balance of 44,479.50, but it gives a closing balance of 44,000.00: the file "
         "may be cut short. Nothing was posted."},
        {"no period", "20-Dec-25 to 20-Feb-26", "December",
         "the line \"Statement Period\" above the header gives \"December\", which is not a period"},
    };
    const auto before = entries();
    for (const auto& c : cases) {
        std::string text = with_closing;
        if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
        if (c.from.empty()) {
            EXPECT_EQ(error_of([&] { post(file("a.csv", text)); }), c.message) << c.name;
        } else {
            airtel_opening();
            EXPECT_NE(error_of([&] { post(file("a.csv", text)); }).find(c.message), std::string::npos) << c.name;
            void_journal(q1("SELECT MAX(id) AS id FROM journal")->i("id"));
        }
    }
    EXPECT_EQ(entries(), before + 2);  // the two opening balances, voided again
    airtel_opening();
    EXPECT_EQ(post(file("a1.csv", with_closing)).posted, 2);
}

// A reversal that names no transaction id undoes the one earlier entry of its amount and
// counterparty; with two such entries it is linked to neither. A file listing the newest row
// first still finds the original, which is posted before the reversal.
TEST_F(Statements, AReversalWithoutAnIdIsLinkedOnlyWhenOneEntryFits) {
    const std::string path = file(
        "mtn.csv",
        "Date / Time,Transaction ID,Transaction Type,Amount,From Account,To Account,Fee,TAX,Float Balance\n"
        "2025-09-04 10:00,R2,REVERSAL,5000,256772000222,256700000000,0,0,95000\n"
        "2025-09-03 10:00,P3,TRANSFER,-5000,256700000000,256772000222,0,0,90000\n"
        "2025-09-02 10:00,P2,TRANSFER,-5000,256700000000,256772000111,0,0,95000\n"
        "2025-09-01 10:00,P1,TRANSFER,-5000,256700000000,256772000111,0,0,100000\n"
        "2025-09-05 10:00,R1,REVERSAL,5000,256772000111,256700000000,0,0,100000\n");
    auto r = post(path, "mtn-momo");
    EXPECT_EQ(r.posted, 5);
    const auto id = [](const char* sid) {
        return q1("SELECT id FROM journal WHERE statement_id = ?", {std::string(sid)})->i("id");
    };
    const auto linked = [&](const char* sid) {
        return (*q1("SELECT reversal_of FROM journal WHERE statement_id = ?", {std::string(sid)}))["reversal_of"].opt_int();
    };
    EXPECT_EQ(linked("R2"), id("P3"));
    EXPECT_EQ(linked("R1"), std::nullopt);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0].reason, "reverses P3 (entry " + std::to_string(id("P3")) +
                                     ", found by its amount and counterparty): posted back to its account");
    EXPECT_EQ(r.notes[1], (SkippedRow{6, "a rollback or reversal that could undo entry " + std::to_string(id("P2")) +
                                             " or entry " + std::to_string(id("P1")) +
                                             " (the same amount and counterparty): linked to neither, posted as "
                                             "money in; check it"}));
    EXPECT_EQ(balance("5900"), 5000 + 5000);  // P3 undone, P1 and P2 stand; R1 as income
    EXPECT_EQ(balance("4200"), -5000);
}

// A workbook of many rows is read a piece of its sheet at a time; a sheet damaged near its end
// is refused with nothing posted, though its first rows read well.
TEST_F(Statements, ALongWorkbookIsReadAPieceAtATimeAndADamagedOneRefused) {
    const int n = 3000;
    std::vector<std::vector<std::string>> rows = {mtn_rows().front()};
    for (int i = 1; i <= n; ++i)
        rows.push_back({"2025-09-01 09:15", "L" + std::to_string(i), "TRANSFER", "=100", "256772000111",
                        "256700000000", "=0", "=0", "=" + std::to_string(100 * i), "Successful"});
    const std::string path = dir() + "/long.xlsx";
    testing_support::write_xlsx(path, rows);
    auto st = read_statement(path);
    ASSERT_EQ(st.rows.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(st.rows.back().row, n + 1);
    EXPECT_EQ(st.rows.back().id, "L3000");
    std::vector<int> shares;
    auto r = import_statement_transactions(path, "", acc("1020"), acc("4200"), acc("5900"), "",
                                           [&](int done) { shares.push_back(done); });
    EXPECT_EQ(r.posted, n);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(std::count_if(shares.begin(), shares.end(), [](int s) { return s > 0 && s < 200; }), 1);

    std::string bytes = testing_support::read_file(path);
    const std::size_t directory = bytes.find("PK\x01\x02");  // the sheet's data ends just before it
    ASSERT_NE(directory, std::string::npos);
    bytes[directory - 40] = static_cast<char>(bytes[directory - 40] ^ 0x55);
    const auto before = entries();
    const std::string damaged = file("damaged.xlsx", bytes);
    // the bad bytes unpack into text the XML parser refuses, or fail the part's check sum
    const std::string why = error_of([&] { post(damaged, "mtn-momo"); });
    EXPECT_EQ(why.rfind(damaged + ": the ", 0), 0u) << why;
    EXPECT_NE(why.find(" is damaged"), std::string::npos) << why;
    EXPECT_NE(why.find("Nothing was imported."), std::string::npos) << why;
    EXPECT_EQ(entries(), before);
}
