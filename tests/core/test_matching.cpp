// Incoming statement payments proposed against open invoices, and counterparty rules.
#include "statement_test.h"

using namespace core;
class PaymentMatching : public testing_support::StatementTest {
protected:
    void SetUp() override {
        StatementTest::SetUp();
        StatementLayout shop;
        shop.name = "shop";
        shop.date_col = "Date";
        shop.id_col = "Id";
        shop.name_col = "Name";
        shop.phone_col = "Phone";
        shop.description_col = "Details";
        shop.amount_col = "Amount";
        save_statement_layout(shop);
    }
    Id invoice(const std::string& contact, const std::string& phone, Money amount) {
        Id c = add_contact(contact, "Customer", phone);
        return create_invoice("2026-03-01", c, amount, acc("4010"));
    }
};

TEST_F(PaymentMatching, EqualAmountsGoToTheInvoiceOfThePayersPhone) {
    Id millers = invoice("Kampala Grain Millers", "0772 111 222", 50000);
    Id traders = invoice("Gulu Traders", "0752 333 444", 50000);
    invoice("Mbale Farm Supplies", "", 80000);
    const std::string path = file(
        "s.csv",
        "Date,Id,Name,Phone,Details,Amount\n"
        "2026-03-05,T1,Someone,752333444,Payment,50000\n"          // Gulu Traders' number
        "2026-03-05,T2,Kampala Grain Millers,700000001,Payment,50000\n"  // the name, another number
        "2026-03-06,T3,MBALE FARM  SUPPLIES,,Payment,80000\n"       // no number: the name decides
        "2026-03-06,T4,Gulu Traders,752333444,Payment,49999\n"      // the amount differs
        "2026-03-07,T5,MTN AIRTIME,,Airtime,-2000\n");
    auto proposed = propose_payment_matches(path, "shop", acc("1020"));
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0].document_id, traders);
    EXPECT_EQ(proposed[0].reason, "the phone number and the amount");
    EXPECT_EQ(proposed[1].row, 4);
    EXPECT_EQ(proposed[1].reason, "the name and the amount");
    for (const auto& m : proposed) EXPECT_NE(m.document_id, millers);
    // nothing is recorded until the bookkeeper confirms
    EXPECT_EQ(q1("SELECT paid FROM documents WHERE id = ?", {traders})->m("paid"), Money());

    add_counterparty_rule("MTN airtime", acc("5400"));
    EXPECT_EQ(confirm_payment_matches({proposed[0]}, acc("1020")), 1);
    EXPECT_EQ(q1("SELECT status FROM documents WHERE id = ?", {traders})->s("status"), "Paid");
    // the statement's import leaves the confirmed row out and sends the airtime by its rule
    auto r = import_statement_transactions(path, "shop", acc("1020"), acc("4200"), acc("5900"));
    EXPECT_EQ(r.posted, 4);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.skipped.at(0).row, 2);
    EXPECT_EQ(q1("SELECT a.code FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                 "JOIN accounts a ON a.id = l.account_id WHERE j.statement_id = 'T5' AND a.code != '1020'")
                  ->s("code"),
              "5400");
    // a confirmed list is never recorded twice
    EXPECT_EQ(confirm_payment_matches({proposed[0]}, acc("1020")), 0);
    EXPECT_TRUE(propose_payment_matches(path, "shop", acc("1020")).empty());
}

TEST_F(PaymentMatching, RulesNeedACounterpartyAndAnAccount) {
    EXPECT_THROW(add_counterparty_rule("  ", acc("5400")), Error);
    EXPECT_THROW(add_counterparty_rule("x", 999999), Error);
    Id id = add_counterparty_rule("Kampala Grain Millers", acc("1100"));
    ASSERT_EQ(counterparty_rules().size(), 1u);
    EXPECT_EQ(counterparty_rules()[0].account_code, "1100");
    remove_counterparty_rule(id);
    EXPECT_TRUE(counterparty_rules().empty());
    EXPECT_THROW(remove_counterparty_rule(id), Error);
}

TEST_F(PaymentMatching, AMatchedRowsFeeIsChargedToTheLayoutsAccount) {
    Id traders = invoice("Gulu Traders", "0752 333 444", 50000);
    const std::string path = file(
        "s.csv",
        "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\n"
        "900000000001,05-03-26 09:00 AM,\"Received From 752333444 , SOMEONE\",Success,\"50,000.00\",Credit,"
        "500.00,\"49,500.00\"\n");
    auto proposed = propose_payment_matches(path, "", acc("1020"));
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].layout, "airtel-money");
    EXPECT_EQ(proposed[0].fee, Money::whole(500));
    EXPECT_EQ(confirm_payment_matches(proposed, acc("1020")), 1);
    // the invoice is paid in full; the wallet holds what arrived less the fee
    EXPECT_EQ(q1("SELECT status FROM documents WHERE id = ?", {traders})->s("status"), "Paid");
    EXPECT_EQ(account_balance(acc("1020")), 49500);
    ASSERT_TRUE(account_by_code("5710"));
    EXPECT_EQ(account_by_code("5710")->name, "Mobile money charges");
    EXPECT_EQ(account_balance(account_by_code("5710")->id), 500);
    auto again = import_statement_transactions(path, "", acc("1020"), acc("4200"), acc("5900"));
    EXPECT_EQ(again.posted, 0);
    EXPECT_EQ(again.duplicates, 1);
}
