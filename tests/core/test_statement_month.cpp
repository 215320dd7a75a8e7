// A small shop's month of mobile-money statements, end to end: its MTN float export (XLSX) and
// its Airtel wallet in both of Airtel's exports, with fees, taxes, commissions, a failed row, a
// duplicate, reversals, counterparty rules and customers paying open invoices.
#include "statement_test.h"
#include "xlsx_writer.h"

using namespace core;
using testing_support::Posted;

namespace {

// The shop's MTN float for September 2025: 500,000 at the start, 742,025 at the end. Agent rows
// earn a commission paid into the commission wallet; row 9 is printed twice; the reversal names
// no transaction id.
std::vector<std::vector<std::string>> mtn_month() {
    return {
        {"Date / Time", "Transaction ID", "Transaction Type", "Amount", "From Account", "To Account", "Fee", "TAX",
         "Commision Amount", "Commision Receiving No.", "Commision Balance", "Float Balance", "Status"},
        {"@45902.3402777778", "M001", "TRANSFER", "=150000", "256772111222", "256700000001@mtn.co.ug", "=0", "=0",
         "", "", "", "=650000", "Successful"},
        {"2025-09-03 09:00", "M002", "TRANSFER", "=-60000", "256700000001", "256752948722", "=500", "=300", "", "",
         "", "=589200", "Successful"},
        {"2025-09-04 10:00", "M003", "CASH_IN", "=-100000", "256700000001", "256701234567", "=0", "=0", "=1200",
         "256700000001", "=1200", "=489200", "Successful"},
        {"2025-09-05 11:00", "M004", "TRANSFER", "=-20000", "256700000001", "256752948722", "=0", "=0", "", "", "",
         "=489200", "Failed"},
        {"2025-09-06 12:00", "M005", "BILL PAYMENT", "=-35000", "256700000001", "UMEME", "=0", "=175", "", "", "",
         "=454025", "Successful"},
        {"2025-09-08 09:30", "M006", "REVERSAL", "=60000", "256752948722", "256700000001", "=0", "=0", "", "", "",
         "=514025", "Successful"},
        {"2025-09-10 14:00:00", "M007", "CASH_OUT", "=50000", "256701234567", "256700000001", "=0", "=0", "=800",
         "256700000001", "=2000", "=564025", "Successful"},
        {"2025-09-10 14:00:00", "M007", "CASH_OUT", "=50000", "256701234567", "256700000001", "=0", "=0", "=800",
         "256700000001", "=2000", "=564025", "Successful"},
        {"2025-09-12 08:00", "M008", "TRANSFER", "=150000", "256772999888", "256700000001", "=0", "=0", "", "", "",
         "=714025", "Successful"},
        {"2025-09-15 10:00", "M009", "TRANSFER", "=30000", "256703333333", "256700000001", "=0", "=0", "", "", "",
         "=744025", "Successful"},
        {"2025-09-20 16:00", "M010", "TRANSFER", "=-2000", "256700000001", "256700999000", "=0", "=0", "", "", "",
         "=742025", "Successful"},
    };
}

// The Airtel wallet from the 1st to the 15th, from the app: unsigned amounts with Credit/Debit,
// the opening balance unquoted (its thousands comma cuts it into two cells).
const std::string AIRTEL_FIRST_HALF =
    "\xEF\xBB\xBF" "Customer Name,MUKONO AGRO SHOP\r\n"
    "Mobile Number,752000111\r\n"
    "Statement Period: 01-Sep-25 to 15-Sep-25\r\n"
    "Opening Balance, Ugx 65,000.00\r\n"
    "Closing Balance,\"Ugx 139,000.00\"\r\n"
    "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\r\n"
    "300000000001,01-09-25 09:00 AM,\"Received From 752333444 , GULU TRADERS\",Success,\"80,000.00\",Credit,0.00,"
    "\"145,000.00\"\r\n"
    "300000000002,02-09-25 10:30 AM,\"Sent Money to 752948722 , LUBEGA JOHN\",Success,\"30,000.00\",Debit,500.00,"
    "\"114,500.00\"\r\n"
    "300000000003,03-09-25 11:00 AM,\"Sent Money to 701111222 , OKELLO PAUL\",Failed,\"10,000.00\",Debit,0.00,"
    "\"114,500.00\"\r\n"
    "300000000004,05-09-25 02:15 PM,\"Received From 701234000 , MBALE FARM SUPPLIES\",Success,\"45,000.00\",Credit,"
    "0.00,\"159,500.00\"\r\n"
    "300000000005,10-09-25 04:00 PM,\"Sent Money to 752948722 , LUBEGA JOHN\",Success,\"12,000.00\",Debit,300.00,"
    "\"147,200.00\"\r\n"
    "300000000006,12-09-25 09:00 AM,\"Sent Money to 752948722 , LUBEGA JOHN Reversed\",Success,\"12,000.00\",Credit,"
    "0.00,\"159,200.00\"\r\n"
    "300000000007,14-09-25 08:00 AM,Paid to 4391279 UEDCL UEDCL,Success,\"20,000.00\",Debit,200.00,"
    "\"139,000.00\"\r\n";

// The same wallet from the 14th on, from the web: signed amounts, From and To; its first row was
// in the first half's statement too.
const std::string AIRTEL_SECOND_HALF =
    "Date,Transation ID,Transaction Type,Description,From,To,Status,Amount,Fee,Balance\n"
    "2025-09-14 08:00:00,300000000007,Payment,Paid to 4391279 UEDCL UEDCL,256752000111,UEDCL,SUCCESS,-20000,200,"
    "139000\n"
    "\"2025-09-16\n09:00:00\",300000000008,Receive,Received Money from 100105152,NAKATO ANN,256752000111,SUCCESS,"
    "+25000,0,164000\n"
    "2025-09-18 10:00:00,300000000009,Commission Disbursement,Commission for August,AIRTEL,256752000111,SUCCESS,"
    "+1500,0,165500\n"
    "2025-09-20 11:00:00,300000000010,Payment,Sent Money to 752948722,256752000111,LUBEGA,ROLLBACKED,-5000,0,"
    "165500\n"
    "2025-09-25 12:00:00,300000000011,Payment,Sent Money to 701111222,256752000111,OKELLO,FAILED,-8000,0,165500\n"
    "2025-09-28 15:00:00,300000000012,Payment,Airtime,256752000111,AIRTIME,SUCCESS,-3000,0,162500\n";

}  // namespace

class ShopMonth : public testing_support::StatementTest {
protected:
    void SetUp() override {
        StatementTest::SetUp();
        airtel = add_account("1021", "Airtel Money", "Asset", "Current Asset", true);
        record_capital("2025-08-31", Money::whole(500000), acc("1020"), "MTN float at the start");
        record_capital("2025-08-31", Money::whole(65000), airtel, "Airtel wallet at the start");
        millers = invoice("Kampala Grain Millers", "0772 111 222", 150000);
        jinja = invoice("Jinja Millers", "0772 999 888", 150000);  // the same amount, another phone
        gulu = invoice("Gulu Traders", "0752 333 444", 80000);
        mbale = invoice("Mbale Farm Supplies", "", 45000);  // no phone: the name decides
        add_counterparty_rule("256700999000", acc("5400"));
        add_counterparty_rule("Airtime", acc("5400"));
        mtn = dir() + "/mtn-september.xlsx";
        testing_support::write_xlsx(mtn, mtn_month());
        first = file("airtel-1.csv", AIRTEL_FIRST_HALF);
        second = file("airtel-2.csv", AIRTEL_SECOND_HALF);
    }
    Id invoice(const std::string& contact, const std::string& phone, std::int64_t amount) {
        return create_invoice("2025-08-25", add_contact(contact, "Customer", phone), Money::whole(amount),
                              acc("4000"));
    }
    ImportReport post(const std::string& path, Id wallet) {
        return import_statement_transactions(path, "", wallet, acc("4000"), acc("5900"));
    }
    std::string status(Id doc) { return q1("SELECT status FROM documents WHERE id = ?", {doc})->s("status"); }
    Id entry_of(const std::string& statement_id) {
        return q1("SELECT id FROM journal WHERE statement_id = ? AND voided = 0 ORDER BY id LIMIT 1", {statement_id})
            ->i("id");
    }
    OptId reversal_of(const std::string& statement_id) {
        return (*q1("SELECT reversal_of FROM journal WHERE id = ?", {entry_of(statement_id)}))["reversal_of"].opt_int();
    }

    Id airtel = 0, millers = 0, jinja = 0, gulu = 0, mbale = 0;
    std::string mtn, first, second;
};

TEST_F(ShopMonth, ImportsWithChargesInTheirAccountsAndEachWalletAtItsClosingBalance) {
    // the customers' payments are proposed, and recorded only once confirmed
    auto mtn_matches = propose_payment_matches(mtn, "", acc("1020"));
    auto airtel_matches = propose_payment_matches(first, "", airtel);
    ASSERT_EQ(mtn_matches.size(), 2u);
    EXPECT_EQ(mtn_matches[0].statement_id, "M001");
    EXPECT_EQ(mtn_matches[0].document_id, millers);
    EXPECT_EQ(mtn_matches[1].statement_id, "M008");
    EXPECT_EQ(mtn_matches[1].document_id, jinja);
    ASSERT_EQ(airtel_matches.size(), 2u);
    EXPECT_EQ(airtel_matches[0].document_id, gulu);
    EXPECT_EQ(airtel_matches[1].document_id, mbale);
    EXPECT_EQ(airtel_matches[1].reason, "the name and the amount");
    for (Id doc : {millers, jinja, gulu, mbale}) EXPECT_EQ(status(doc), "Open");
    EXPECT_EQ(confirm_payment_matches(mtn_matches, acc("1020")), 2);
    EXPECT_EQ(confirm_payment_matches(airtel_matches, airtel), 2);
    for (Id doc : {millers, jinja, gulu, mbale}) EXPECT_EQ(status(doc), "Paid");

    auto m = post(mtn, acc("1020"));
    EXPECT_EQ(m.posted, 7);
    EXPECT_EQ(m.duplicates, 3);  // the two confirmed payments and the row printed twice
    EXPECT_EQ(m.skipped, (std::vector<SkippedRow>{{2, "already in the book (entry " + std::to_string(entry_of("M001")) + ")"},
                                                  {5, "the status is \"Failed\": not posted"},
                                                  {9, "repeats row 8 of this file"},
                                                  {10, "already in the book (entry " + std::to_string(entry_of("M008")) + ")"}}));
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0], (SkippedRow{7, "reverses M002 (entry " + std::to_string(entry_of("M002")) +
                                             ", found by its amount and counterparty): posted back to its account"}));
    const std::string charges = code_named("Mobile money charges"), tax = code_named("Mobile money tax"),
                      commission = code_named("Mobile money commission"),
                      wallet = code_named("Mobile money commission wallet");
    EXPECT_EQ(posting("M002"), (Posted{{"1020", "0.00", "60800.00"},
                                       {"5900", "60000.00", "0.00"},
                                       {charges, "500.00", "0.00"},
                                       {tax, "300.00", "0.00"}}));
    // an agent's commission is income paid into the commission wallet, not into the float
    EXPECT_EQ(posting("M003"), (Posted{{"1020", "0.00", "100000.00"},
                                       {"5900", "100000.00", "0.00"},
                                       {wallet, "1200.00", "0.00"},
                                       {commission, "0.00", "1200.00"}}));
    // the reversal gives the payment back on the payment's own account, and names it
    EXPECT_EQ(posting("M006"), (Posted{{"1020", "60000.00", "0.00"}, {"5900", "0.00", "60000.00"}}));
    EXPECT_EQ(reversal_of("M006"), entry_of("M002"));
    EXPECT_EQ(posting("M010"), (Posted{{"1020", "0.00", "2000.00"}, {"5400", "2000.00", "0.00"}}));
    EXPECT_EQ(balance("1020"), 742025);  // the float's closing balance
    EXPECT_EQ(balance(wallet), 2000);    // the commission balance

    auto a1 = post(first, airtel);
    EXPECT_EQ(a1.posted, 4);
    EXPECT_EQ(a1.duplicates, 2);
    EXPECT_EQ(a1.skipped.at(1), (SkippedRow{9, "the status is \"Failed\": not posted"}));
    ASSERT_EQ(a1.notes.size(), 1u);
    EXPECT_EQ(a1.notes[0].row, 12);
    EXPECT_EQ(reversal_of("300000000006"), entry_of("300000000005"));
    EXPECT_EQ(posting("300000000006"), (Posted{{"1021", "12000.00", "0.00"}, {"5900", "0.00", "12000.00"}}));
    EXPECT_EQ(balance("1021"), 139000);

    auto a2 = post(second, airtel);
    EXPECT_EQ(a2.posted, 3);
    EXPECT_EQ(a2.skipped, (std::vector<SkippedRow>{{2, "already in the book (entry " +
                                                           std::to_string(entry_of("300000000007")) + ")"},
                                                   {5, "the status is \"ROLLBACKED\": not posted"},
                                                   {6, "the status is \"FAILED\": not posted"}}));
    EXPECT_EQ(posting("300000000009"), (Posted{{"1021", "1500.00", "0.00"}, {commission, "0.00", "1500.00"}}));
    EXPECT_EQ(posting("300000000012"), (Posted{{"1021", "0.00", "3000.00"}, {"5400", "3000.00", "0.00"}}));
    EXPECT_EQ(balance("1021"), 162500);

    // fees and taxes of both wallets in their own accounts; the receivables all paid
    EXPECT_EQ(balance(charges), 500 + 500 + 300 + 200);
    EXPECT_EQ(balance(tax), 300 + 175);
    EXPECT_EQ(balance(commission), -(1200 + 800 + 1500));
    EXPECT_EQ(balance("1100"), 0);

    // a month imported again posts nothing
    const auto before = entries();
    for (auto [path, w] : {std::pair{mtn, acc("1020")}, {first, airtel}, {second, airtel}})
        EXPECT_EQ(post(path, w).posted, 0) << path;
    EXPECT_EQ(entries(), before);
}
