#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"
#include "store/store_sqlite.h"

#include <limits>
#include <map>
#include <sstream>

using namespace core;
using testing_support::BookTest;

class Documents : public BookTest {
protected:
    Row doc(Id id) { return *q1("SELECT * FROM documents WHERE id = ?", {id}); }
    Entry entry(Id jid) { return journal_detail(jid)->entry; }
    // (code, debit, credit, description) of an entry's lines in posting order.
    std::vector<std::tuple<std::string, double, double, std::string>> lines(Id jid) {
        std::vector<std::tuple<std::string, double, double, std::string>> out;
        for (const auto& r : q("SELECT a.code, l.debit, l.credit, l.description FROM journal_lines l "
                               "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? "
                               "ORDER BY l.id",
                               {jid}))
            out.emplace_back(r.s("code"), r.m("debit").to_double(), r.m("credit").to_double(), r.s("description"));
        return out;
    }
    std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->i("n");
    }
    double balance(const std::string& code) {
        auto r = q1("SELECT COALESCE(SUM(l.debit - l.credit), 0) AS b FROM journal_lines l "
                    "JOIN journal j ON j.id = l.journal_id "
                    "WHERE j.voided = 0 AND l.account_id = ?",
                    {acc(code)});
        return r->m("b").to_double();
    }
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    void rename_account(const std::string& code) {
        ex("UPDATE accounts SET code = ? WHERE code = ?", {"X" + code, code});
    }
    Id kato() { return add_contact("Kato Farm Supplies", "Customer", "0772", "", "1000123456"); }
};

using Lines = std::vector<std::tuple<std::string, double, double, std::string>>;

TEST_F(Documents, ContactsByKindAndName) {
    Id a = add_contact("  Zawadi  ", "Customer", "0700", "z@example.com", "", "Gulu");
    add_contact("Bukenya", "Supplier");
    add_contact("Mukasa", "Both");
    Id old = add_contact("Achan");
    ex("UPDATE contacts SET active = 0 WHERE id = ?", {old});

    auto names = [](const std::vector<Contact>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(contacts()), (V{"Bukenya", "Mukasa", "Zawadi"}));
    EXPECT_EQ(names(contacts("Customer")), (V{"Mukasa", "Zawadi"}));
    EXPECT_EQ(names(contacts("Supplier")), (V{"Bukenya", "Mukasa"}));
    EXPECT_EQ(names(contacts(std::nullopt, false)), (V{"Achan", "Bukenya", "Mukasa", "Zawadi"}));

    auto z = *q1("SELECT * FROM contacts WHERE id = ?", {a});
    EXPECT_EQ(z.s("name"), "Zawadi");
    EXPECT_EQ(z.s("kind"), "Customer");
    EXPECT_EQ(z.s("phone"), "0700");
    EXPECT_EQ(z.s("email"), "z@example.com");
    EXPECT_EQ(z.s("address"), "Gulu");
    EXPECT_EQ(z.i("active"), 1);
}

TEST_F(Documents, InvoicePostsReceivableIncomeAndVat) {
    set_now("2026-03-15T09:30:00");
    Id cid = kato();
    Id id = create_invoice("2026-03-15", cid, 3000000, acc("4010"), 540000, "2026-04-14",
                           "INV-0001", "Maize", "amina");
    auto d = doc(id);
    EXPECT_EQ(d.s("doctype"), "Invoice");
    EXPECT_EQ(d.m("total").to_double(), 3540000);
    EXPECT_EQ(d.m("vat").to_double(), 540000);
    EXPECT_EQ(d.m("paid").to_double(), 0);
    EXPECT_EQ(d.s("status"), "Open");
    EXPECT_EQ(d.s("due_date"), "2026-04-14");
    EXPECT_EQ(d.s("memo"), "Maize");
    EXPECT_EQ(d.s("created_at"), "2026-03-15T09:30:00");
    Id jid = d.i("journal_id");
    EXPECT_EQ(lines(jid), (Lines{{"1100", 3540000, 0, "Maize"},
                                 {"4010", 0, 3000000, "Maize"},
                                 {"2100", 0, 540000, "VAT"}}));
    auto e = entry(jid);
    EXPECT_EQ(e.memo, "Maize");
    EXPECT_EQ(e.reference, "INV-0001");
    EXPECT_EQ(e.source, "Sale");
    EXPECT_EQ(e.contact_id, cid);
    EXPECT_EQ(e.created_by, "amina");
}

TEST_F(Documents, WithoutVatTwoLinesAndDefaultWords) {
    Id inv = create_invoice("2026-03-15", kato(), 1000, acc("4000"));
    EXPECT_EQ(lines(doc(inv).i("journal_id")),
              (Lines{{"1100", 1000, 0, "Invoice"}, {"4000", 0, 1000, "Invoice"}}));
    EXPECT_EQ(entry(doc(inv).i("journal_id")).memo, "Invoice");
    Id bill = create_bill("2026-03-15", std::nullopt, 800, acc("5010"));
    EXPECT_EQ(lines(doc(bill).i("journal_id")),
              (Lines{{"5010", 800, 0, "Bill"}, {"2000", 0, 800, "Bill"}}));
    EXPECT_EQ(entry(doc(bill).i("journal_id")).memo, "Bill");
}

TEST_F(Documents, BillPostsExpenseInputVatAndPayable) {
    Id sup = add_contact("Bukenya", "Supplier");
    Id id = create_bill("2026-03-10", sup, 500000, acc("5010"), 90000, "2026-04-10", "B-77",
                        "Fertiliser", "amina");
    auto d = doc(id);
    EXPECT_EQ(d.s("doctype"), "Bill");
    EXPECT_EQ(d.m("total").to_double(), 590000);
    EXPECT_EQ(d.s("status"), "Open");
    EXPECT_EQ(lines(d.i("journal_id")), (Lines{{"5010", 500000, 0, "Fertiliser"},
                                               {"2100", 90000, 0, "VAT"},
                                               {"2000", 0, 590000, "Fertiliser"}}));
    auto e = entry(d.i("journal_id"));
    EXPECT_EQ(e.source, "Bill");
    EXPECT_EQ(e.reference, "B-77");
    EXPECT_EQ(e.contact_id, sup);
    EXPECT_EQ(count("efris_queue"), 0);  // bills are never fiscalised
}

TEST_F(Documents, TotalIsRoundedHalfAwayFromZero) {
    EXPECT_EQ(doc(create_quote("2026-03-01", std::nullopt, 0.125_m, 0)).m("total").to_double(), 0.13);
    EXPECT_EQ(doc(create_invoice("2026-03-01", std::nullopt, 10.004_m, acc("4000"), 0.002_m)).m("total").to_double(),
              10.01);
}

TEST_F(Documents, PaymentSequenceOnAnInvoice) {
    Id cid = kato();
    Id id = create_invoice("2026-03-15", cid, 3000000, acc("4010"), 540000, "", "INV-0001");
    EXPECT_EQ(pay_document(id, 2000000, acc("1010"), "2026-03-20", "amina"), 2000000);
    EXPECT_EQ(doc(id).s("status"), "Part");
    EXPECT_EQ(pay_document(id, 1540000, acc("1000"), "2026-03-25"), 3540000);
    EXPECT_EQ(doc(id).s("status"), "Paid");
    EXPECT_EQ(error_of([&] { pay_document(id, 1, acc("1000"), "2026-03-26"); }),
              "Payment (UGX 1) exceeds the balance owed (UGX 0).");
    EXPECT_EQ(doc(id).m("paid").to_double(), 3540000);
    EXPECT_EQ(balance("1100"), 0);
    EXPECT_EQ(balance("1010"), 2000000);

    auto pay = recent_journals(1)[0];
    EXPECT_EQ(pay.entry.memo, "Payment for INV-0001");
    EXPECT_EQ(pay.entry.source, "Payment");
    EXPECT_EQ(pay.entry.reference, "");
    EXPECT_EQ(pay.entry.contact_id, cid);
    EXPECT_EQ(lines(pay.entry.id), (Lines{{"1000", 1540000, 0, "Payment received"},
                                         {"1100", 0, 1540000, "Payment received"}}));
}

TEST_F(Documents, BillPaymentAndOverpaymentMessage) {
    Id id = create_bill("2026-03-10", std::nullopt, 100000, acc("5200"));
    EXPECT_EQ(error_of([&] { pay_document(id, 150000, acc("1010"), "2026-03-11"); }),
              "Payment (UGX 150,000) exceeds the balance owed (UGX 100,000).");
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(pay_document(id, 100000.004_m, acc("1010"), "2026-03-11", "amina"), 100000);
    EXPECT_EQ(doc(id).s("status"), "Paid");
    auto pay = recent_journals(1)[0];
    EXPECT_EQ(pay.entry.memo, "Payment for Bill");
    EXPECT_EQ(lines(pay.entry.id), (Lines{{"2000", 100000.004, 0, "Bill payment"},
                                         {"1010", 0, 100000.004, "Bill payment"}}));
}

TEST_F(Documents, HalfACentOverIsAccepted) {
    Id id = create_invoice("2026-03-15", std::nullopt, 100, acc("4000"));
    EXPECT_THROW(pay_document(id, 100.006_m, acc("1000"), "2026-03-16"), Error);
    // the payment is posted as given; the paid total is kept to the cent
    EXPECT_EQ(pay_document(id, 100.005_m, acc("1000"), "2026-03-16"), 100.01_m);
    EXPECT_EQ(doc(id).s("status"), "Paid");
}

TEST_F(Documents, PaymentRefusals) {
    Id quote = create_quote("2026-03-01", std::nullopt, 100);
    Id inv = create_invoice("2026-03-01", std::nullopt, 100, acc("4000"));
    Id gone = create_invoice("2026-03-01", std::nullopt, 100, acc("4000"));
    void_journal(doc(gone).i("journal_id"));
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { pay_document(424242, 10, acc("1000"), "2026-03-02"); },
         "Document 424242 does not exist."},
        {[&] { pay_document(quote, 10, acc("1000"), "2026-03-02"); },
         "Payments apply to invoices and bills only."},
        {[&] { _pay_document_tx(424242, Money::whole(10), acc("1000"), "2026-03-02", ""); },
         "Document 424242 does not exist."},
        {[&] { pay_document(gone, 10, acc("1000"), "2026-03-02"); },
         "Document " + std::to_string(gone) + " is void."},
        {[&] { pay_document(inv, -10, acc("1000"), "2026-03-02"); },
         "The amount must be greater than zero: -10"},
        {[&] { pay_document(inv, 10, acc("4000"), "2026-03-02"); },
         "Account 4000 is not a cash or bank account."},
        {[&] { pay_document(inv, 10, 424242, "2026-03-02"); }, "Account 424242 does not exist."},
        {[&] { pay_document(inv, 10, acc("1000"), "02/03/2026"); },
         "The date must be written YYYY-MM-DD: 02/03/2026"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    EXPECT_EQ(count("journal"), 2);
    EXPECT_EQ(doc(inv).m("paid").to_double(), 0);
}

TEST_F(Documents, FailedPaymentChangesNothing) {
    Id id = create_invoice("2026-03-15", std::nullopt, 100, acc("4000"));
    ex("CREATE TRIGGER no_pay BEFORE UPDATE OF document_id ON journal "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(pay_document(id, 50, acc("1000"), "2026-03-16"), DbError);
    EXPECT_EQ(doc(id).m("paid").to_double(), 0);
    EXPECT_EQ(doc(id).s("status"), "Open");
    EXPECT_EQ(count("journal"), 1);
}

TEST_F(Documents, QuotationPostsNothingAndConvertsOnce) {
    set_now("2026-05-20T11:00:00");
    set_setting("next_invoice_no", "7");
    Id cid = kato();
    Id quote = create_quote("2026-04-01", cid, 1000000, 180000, "Q-3", "Cassava", "2026-04-30");
    auto q0 = doc(quote);
    EXPECT_EQ(q0.s("doctype"), "Quote");
    EXPECT_EQ(q0.m("total").to_double(), 1180000);
    EXPECT_EQ(q0.s("due_date"), "2026-04-30");
    EXPECT_TRUE(q0["journal_id"].is_null());
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("efris_queue"), 0);

    Id inv = convert_quote(quote, acc("4010"), "amina");
    auto d = doc(inv);
    EXPECT_EQ(d.s("doctype"), "Invoice");
    EXPECT_EQ(d.s("doc_date"), "2026-05-20");
    EXPECT_EQ(d.s("number"), "INV-0007");
    EXPECT_EQ(d.s("due_date"), "");
    EXPECT_EQ(d.s("memo"), "Cassava");
    EXPECT_EQ(d.i("contact_id"), cid);
    EXPECT_EQ(d.m("total").to_double(), 1180000);
    EXPECT_EQ(d.m("vat").to_double(), 180000);
    EXPECT_EQ(lines(d.i("journal_id")), (Lines{{"1100", 1180000, 0, "Cassava"},
                                               {"4010", 0, 1000000, "Cassava"},
                                               {"2100", 0, 180000, "VAT"}}));
    EXPECT_EQ(entry(d.i("journal_id")).created_by, "amina");
    EXPECT_EQ(doc(quote).s("status"), "Converted");
    EXPECT_EQ(count("efris_queue"), 1);

    EXPECT_EQ(error_of([&] { convert_quote(quote, acc("4010")); }),
              "This quotation was already converted.");
    EXPECT_EQ(error_of([&] { convert_quote(inv, acc("4010")); }),
              "Document " + std::to_string(inv) + " is not a quotation.");
    EXPECT_EQ(error_of([&] { convert_quote(424242, acc("4010")); }),
              "Document 424242 does not exist.");
}

TEST_F(Documents, FailedConversionLeavesTheQuotationOpen) {
    // Both accounts tried below are refused, one because it does not exist and one because it is
    // an expense account.
    Id quote = create_quote("2026-04-01", std::nullopt, 1000);
    EXPECT_EQ(error_of([&] { convert_quote(quote, 424242); }), "Account 424242 does not exist.");
    EXPECT_EQ(error_of([&] { convert_quote(quote, acc("5200")); }),
              "Account 5200 is not an account of type Income.");
    EXPECT_EQ(doc(quote).s("status"), "Open");
    EXPECT_EQ(count("documents"), 1);
    EXPECT_EQ(count("journal"), 0);
    // The counter still stands at 1, so a failed conversion uses up no invoice number and leaves
    // no gap in the sequence.
    EXPECT_EQ(get_setting("next_invoice_no", ""), "1");
}

TEST_F(Documents, MissingCodedAccountsFailBeforeWriting) {
    struct Case {
        const char* code;
        std::function<void()> call;
    };
    // The quotation in the last case is created inside the call, as an argument, so it is already
    // saved when the conversion fails. The two codes that appear twice cover different documents:
    // 1100 an invoice and a conversion, 2100 an invoice and a bill.
    const Case cases[] = {
        {"1100", [&] { create_invoice("2026-03-01", std::nullopt, 100, acc("4000")); }},
        {"2100", [&] { create_invoice("2026-03-01", std::nullopt, 100, acc("4000"), 18); }},
        {"2000", [&] { create_bill("2026-03-01", std::nullopt, 100, acc("5200")); }},
        {"2100", [&] { create_bill("2026-03-01", std::nullopt, 100, acc("5200"), 18); }},
        {"1100", [&] { convert_quote(create_quote("2026-03-01", std::nullopt, 100), acc("4000")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::int64_t docs_before = count("documents");
        // The account is hidden for this one case and restored after it; without that, later cases
        // would fail on the wrong account.
        rename_account(c.code);
        EXPECT_EQ(error_of(c.call), std::string("Account ") + c.code + " is missing from the chart.");
        ex("UPDATE accounts SET code = ? WHERE code = ?", {c.code, std::string("X") + c.code});
        // a conversion case adds its quotation first; nothing else may be written
        EXPECT_LE(count("documents") - docs_before, 1);
    }
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("efris_queue"), 0);
    EXPECT_EQ(get_setting("next_invoice_no", ""), "1");
}

// Account 2100 is looked up only when there is VAT to post, so a chart without it still serves
// documents that have none.
TEST_F(Documents, InvoiceWithoutVatNeedsNoVatAccount) {
    rename_account("2100");
    EXPECT_NO_THROW(create_invoice("2026-03-01", std::nullopt, 100, acc("4000")));
    EXPECT_NO_THROW(create_bill("2026-03-01", std::nullopt, 100, acc("5200")));
}

TEST_F(Documents, PaymentWithoutItsCodedAccountWritesNothing) {
    Id id = create_invoice("2026-03-01", std::nullopt, 100, acc("4000"));
    rename_account("1100");
    EXPECT_EQ(error_of([&] { pay_document(id, 50, acc("1000"), "2026-03-02"); }),
              "Account 1100 is missing from the chart.");
    EXPECT_EQ(doc(id).m("paid").to_double(), 0);
    EXPECT_EQ(count("journal"), 1);
}

TEST_F(Documents, RefusedDocumentsWriteNothing) {
    Id inactive = add_account("4300", "Old line", "Income");
    update_account(inactive, "Old line", "4300", "", false, false);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { create_invoice("2026-03-01", std::nullopt, 0, acc("4000")); },
         "The amount must be greater than zero: 0"},
        {[&] { create_invoice("2026-03-01", std::nullopt, -10, acc("4000")); },
         "The amount must be greater than zero: -10"},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10, acc("4000"), -1.8_m); },
         "The VAT must not be negative: -1.8"},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10000000000000_m, acc("4000")); },
         "The amount is too large: 10000000000000"},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10, acc("1000")); },
         "Account 1000 is not an account of type Income."},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10, inactive); },
         "Account 4300 is inactive."},
        {[&] { create_invoice("2026-03-01", 424242, 10, acc("4000")); },
         "Contact 424242 does not exist."},
        {[&] { create_invoice("21/12/2026", std::nullopt, 10, acc("4000")); },
         "The date must be written YYYY-MM-DD: 21/12/2026"},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10, acc("4000"), 0, "2026-13-01"); },
         "The date must be written YYYY-MM-DD: 2026-13-01"},
        {[&] { create_invoice("2026-03-01", std::nullopt, 10, acc("4000"), 0, "", "", "\xC0\xAF"); },
         "The memo is not valid UTF-8 text."},
        {[&] { create_bill("2026-03-01", std::nullopt, 10, 424242); },
         "Account 424242 does not exist."},
        {[&] { create_bill("2026-03-01", std::nullopt, 10, acc("4000")); },
         "Account 4000 is not an account of type Expense."},
        {[&] { create_quote("2026-03-01", std::nullopt, 10, 0, "Q-1", "", "2026-2-5"); },
         "The date must be written YYYY-MM-DD: 2026-2-5"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    EXPECT_EQ(count("documents"), 0);
    EXPECT_EQ(count("journal"), 0);
}

TEST_F(Documents, InvoiceNumbersAreUniqueAndTheCounterSkipsTakenOnes) {
    create_invoice("2026-03-01", std::nullopt, 10, acc("4000"), 0, "", "INV-0002");
    EXPECT_EQ(error_of([&] {
                  create_invoice("2026-03-02", std::nullopt, 20, acc("4000"), 0, "", "INV-0002");
              }),
              "Invoice number INV-0002 is already used.");
    // The number is reserved by the call itself, whether or not an invoice is made with it, so the
    // next call moves on.
    EXPECT_EQ(next_invoice_number(), "INV-0001");
    EXPECT_EQ(next_invoice_number(), "INV-0003");  // INV-0002 was typed by hand
    // The counter went from 2 to 3 past the number typed by hand, gave out 3 and now holds 4, the
    // next one to try.
    EXPECT_EQ(get_setting("next_invoice_no", ""), "4");
    // a voided invoice keeps its number
    Id v = create_invoice("2026-03-01", std::nullopt, 10, acc("4000"), 0, "", "INV-0004");
    // The counter stands at 4 and INV-0004 still belongs to the voided invoice, so the next number
    // is 5.
    void_journal(doc(v).i("journal_id"));
    EXPECT_EQ(next_invoice_number(), "INV-0005");
    // quotations and bills have numbers of their own
    create_quote("2026-03-01", std::nullopt, 10, 0, "INV-0002");
    create_bill("2026-03-01", std::nullopt, 10, acc("5200"), 0, "", "INV-0002");
    // Two invoices, a quotation and a bill; the refused second INV-0002 is not among them.
    EXPECT_EQ(count("documents"), 4);
}

TEST_F(Documents, QuotationNumbersComeFromTheirOwnCounterAndAreUnique) {
    create_quote("2026-03-01", std::nullopt, 10, 0, "Q-0002");
    EXPECT_EQ(upcoming_quote_number(), "Q-0001");
    EXPECT_EQ(upcoming_quote_number(), "Q-0001");  // looking does not take it
    EXPECT_EQ(next_quote_number(), "Q-0001");
    EXPECT_EQ(upcoming_quote_number(), "Q-0003");  // Q-0002 was typed by hand
    EXPECT_EQ(next_quote_number(), "Q-0003");
    EXPECT_EQ(get_setting("next_quote_no", ""), "4");
    EXPECT_EQ(error_of([&] { create_quote("2026-03-02", std::nullopt, 20, 0, "Q-0002"); }),
              "Quotation number Q-0002 is already used.");
    EXPECT_EQ(count("documents"), 1);
    // the invoice counter is not touched; a book that holds two quotations of one number
    // (written before numbers were unique) still opens and lists both
    EXPECT_EQ(get_setting("next_invoice_no", ""), "1");
    ex("INSERT INTO documents(doctype, number, doc_date, total, vat, paid, status) "
       "VALUES ('Quote', 'Q-', '2026-03-01', 1, 0, 0, 'Open'), "
       "('Quote', 'Q-', '2026-03-02', 2, 0, 0, 'Open')");
    close_db();
    init_db();
    EXPECT_EQ(open_documents("Quote").size(), 3u);
}

TEST_F(Documents, SupplierBillNumberTwiceNeedsConfirmation) {
    Id sup = add_contact("Mukwano Ltd", "Supplier");
    Id other = add_contact("Kakira Sugar", "Supplier");
    create_bill("2026-03-01", sup, 100, acc("5200"), 0, "", "B-7");
    // A repeated bill number raises its own exception type instead of a plain refusal, so the
    // caller can ask the user and call again with the last argument true. The check compares
    // number and supplier together.
    try {
        create_bill("2026-03-05", sup, 100, acc("5200"), 0, "", "B-7");
        FAIL() << "a second B-7 of the same supplier was recorded";
    } catch (const NeedsConfirmation& e) {
        EXPECT_STREQ(e.what(), "Bill B-7 of Mukwano Ltd is already recorded.");
    }
    EXPECT_EQ(count("documents"), 1);
    create_bill("2026-03-05", other, 100, acc("5200"), 0, "", "B-7");  // another supplier's
    create_bill("2026-03-05", sup, 100, acc("5200"), 0, "", "B-7", "", "", true);  // confirmed
    create_bill("2026-03-05", sup, 100, acc("5200"));  // no number: nothing to compare
    create_bill("2026-03-05", sup, 100, acc("5200"));
    // The first bill, the other supplier's, the confirmed repeat and two without a number.
    EXPECT_EQ(count("documents"), 5);
}

TEST_F(Documents, QueueFailureNeverStopsTheInvoice) {
    // The trigger makes every insert into the queue fail. The invoice and its entry must be kept
    // all the same, so an error while queueing is held back from the caller and does not undo the
    // sale.
    sql::script("CREATE TRIGGER no_queue BEFORE INSERT ON efris_queue "
                "BEGIN SELECT RAISE(ABORT, 'queue is closed'); END");
    Id id = create_invoice("2026-03-01", kato(), 100, acc("4000"));
    EXPECT_EQ(doc(id).s("status"), "Open");
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(count("efris_queue"), 0);
    EXPECT_EQ(balance("1100"), 100);
}

TEST_F(Documents, QueueRowCopiesTheInvoice) {
    set_now("2026-03-15T09:30:00");
    Id id = create_invoice("2026-03-15", kato(), 3000000, acc("4010"), 540000, "", "INV-0001");
    auto rows = q("SELECT * FROM efris_queue");
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r.i("doc_id"), id);
    EXPECT_EQ(r.s("invoice_no"), "INV-0001");
    EXPECT_EQ(r.s("doc_date"), "2026-03-15");
    EXPECT_EQ(r.s("buyer"), "Kato Farm Supplies");
    EXPECT_EQ(r.s("buyer_tin"), "1000123456");
    EXPECT_EQ(r.m("net").to_double(), 3000000);
    EXPECT_EQ(r.m("vat").to_double(), 540000);
    EXPECT_EQ(r.m("total").to_double(), 3540000);
    EXPECT_EQ(r.s("status"), "Pending");
    EXPECT_EQ(r.s("created_at"), "2026-03-15T09:30:00");
    // later changes to the customer do not reach the row
    ex("UPDATE contacts SET name = 'Renamed', tin = '9'");
    EXPECT_EQ(q1("SELECT buyer FROM efris_queue")->s("buyer"), "Kato Farm Supplies");
}

TEST_F(Documents, EnqueueOnlyInvoices) {
    Id inv = create_invoice("2026-03-15", std::nullopt, 100, acc("4000"));
    // An invoice without a contact is queued under the buyer name Walk-in, with an empty TIN and
    // an empty number.
    auto walk_in = *q1("SELECT * FROM efris_queue WHERE doc_id = ?", {inv});
    EXPECT_EQ(walk_in.s("buyer"), "Walk-in");
    EXPECT_EQ(walk_in.s("buyer_tin"), "");
    EXPECT_EQ(walk_in.s("invoice_no"), "");

    Id bill = create_bill("2026-03-15", std::nullopt, 100, acc("5200"));
    Id quote = create_quote("2026-03-15", std::nullopt, 100);
    // False means that nothing was queued; a bill, a quotation and an unknown id are turned down
    // without an exception.
    EXPECT_FALSE(efris_enqueue(bill));
    EXPECT_FALSE(efris_enqueue(quote));
    EXPECT_FALSE(efris_enqueue(424242));
    // no duplicate check: each call adds a row
    EXPECT_TRUE(efris_enqueue(inv));
    // One row from creating the invoice and one from the explicit call.
    EXPECT_EQ(count("efris_queue"), 2);
}

TEST_F(Documents, InvoiceNumbering) {
    struct Case {
        std::optional<std::string> prefix, counter;
        const char *number, *next;
    };
    // The number is padded to four digits but not cut, so 12345 stays whole. An empty, missing or
    // non-numeric counter starts again at 1. An empty prefix is a choice of its own and gives
    // 0003, while a missing one falls back to INV-.
    const Case cases[] = {
        {std::nullopt, "7", "INV-0007", "8"},
        {std::nullopt, "12345", "INV-12345", "12346"},
        {std::nullopt, "", "INV-0001", "2"},
        {std::nullopt, std::nullopt, "INV-0001", "2"},
        {std::nullopt, "abc", "INV-0001", "2"},
        {"S/", "42", "S/0042", "43"},
        {"", "3", "0003", "4"},
    };
    for (const auto& c : cases) {
        // Both settings are removed first, so a case without a value tests a missing key and not
        // what the previous case left behind.
        ex("DELETE FROM settings WHERE key IN ('invoice_prefix', 'next_invoice_no')");
        if (c.prefix) set_setting("invoice_prefix", *c.prefix);
        if (c.counter) set_setting("next_invoice_no", *c.counter);
        EXPECT_EQ(next_invoice_number(), c.number);
        EXPECT_EQ(get_setting("next_invoice_no", ""), c.next);
    }
}

TEST_F(Documents, OpenDocumentsNewestFirstWithoutVoid) {
    Id cid = kato();
    Id a = create_invoice("2026-03-01", cid, 100, acc("4000"));
    Id b = create_invoice("2026-03-05", std::nullopt, 100, acc("4000"));
    Id c = create_invoice("2026-03-01", cid, 100, acc("4000"));
    Id v = create_invoice("2026-03-09", cid, 100, acc("4000"));
    ex("UPDATE documents SET status = 'Void' WHERE id = ?", {v});
    pay_document(c, 100, acc("1000"), "2026-03-02");
    create_bill("2026-03-09", cid, 100, acc("5200"));

    auto rows = open_documents("Invoice");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, b);
    EXPECT_EQ(rows[0].contact_name, "");
    EXPECT_EQ(rows[1].id, c);  // same date: newest id first; paid ones stay listed
    EXPECT_EQ(rows[1].status, "Paid");
    EXPECT_EQ(rows[2].id, a);
    EXPECT_EQ(rows[2].contact_name, "Kato Farm Supplies");
    EXPECT_EQ(open_documents("Bill").size(), 1u);
}

TEST_F(Documents, AgingBuckets) {
    struct Case {
        const char *doc_date, *due_date;
        int days;
        const char* bucket;
    };
    const Case cases[] = {
        {"2026-03-15", "", 47, "d31_60"},
        {"2026-06-01", "", 0, "current"},  // dated after the as-of date
        {"2026-01-01", "2026-04-01", 30, "current"},
        {"2026-01-01", "2026-03-31", 31, "d31_60"},
        {"2026-01-01", "2026-03-02", 60, "d31_60"},
        {"2026-01-01", "2026-03-01", 61, "d61_90"},
        {"2026-01-01", "2026-01-31", 90, "d61_90"},
        {"2026-01-01", "2026-01-30", 91, "d90p"},
        {"15/03/2026", "", 0, "current"},  // an older book's dates that are not ISO dates
        {"2026-02-30", "", 0, "current"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc_date) + " / " + c.due_date);
        ex("DELETE FROM document_lines");
        ex("DELETE FROM documents");
        Id id = create_invoice("2026-01-01", kato(), 2000000, acc("4000"), 0, "", "");
        ex("UPDATE documents SET number = 'INV-9', doc_date = ?, due_date = ? WHERE id = ?",
           {c.doc_date, c.due_date, id});
        auto aging = aged_documents("Invoice", "2026-05-01");
        ASSERT_EQ(aging.rows.size(), 1u);
        EXPECT_EQ(aging.rows[0], (AgingRow{"INV-9", "Kato Farm Supplies", c.doc_date, c.days,
                                           2000000, c.bucket, "", Money()}));
        EXPECT_EQ(aging.total, 2000000);
        (void)id;
    }
}

TEST_F(Documents, AgingTotalsAndOrder) {
    set_now("2026-05-01");
    Id a = create_invoice("2026-04-20", std::nullopt, 100.1_m, acc("4000"));
    Id b = create_invoice("2026-01-10", kato(), 250.2_m, acc("4000"));
    Id c = create_invoice("2026-04-20", std::nullopt, 300, acc("4000"));
    pay_document(c, 99.75_m, acc("1000"), "2026-04-25");
    Id paid = create_invoice("2026-01-01", std::nullopt, 500, acc("4000"));
    pay_document(paid, 500, acc("1000"), "2026-01-05");
    Id quote = create_quote("2026-01-01", std::nullopt, 700);
    convert_quote(quote, acc("4000"));  // the new invoice is dated today
    create_bill("2026-01-01", std::nullopt, 900, acc("5200"));

    auto aging = aged_documents("Invoice");  // as of today
    ASSERT_EQ(aging.rows.size(), 4u);
    EXPECT_EQ(aging.rows[0].days, 111);
    EXPECT_EQ(aging.rows[0].name, "Kato Farm Supplies");
    EXPECT_EQ(aging.rows[1].days, 11);
    EXPECT_EQ(aging.rows[1].owed, 200.25_m);  // same days: newest first
    EXPECT_EQ(aging.rows[2].days, 11);
    EXPECT_EQ(aging.rows[2].owed, 100.1_m);
    EXPECT_EQ(aging.rows[3].days, 0);
    EXPECT_EQ(aging.rows[3].owed, 700);
    EXPECT_EQ(aging.buckets, (AgingBuckets{1000.35_m, 0, 0, 250.2_m}));
    EXPECT_EQ(aging.total, 1250.55_m);

    auto bills = aged_documents("Bill", "2026-05-01");
    ASSERT_EQ(bills.rows.size(), 1u);
    EXPECT_EQ(bills.buckets.d90p, 900);
    EXPECT_TRUE(aged_documents("Quote", "2026-05-01").rows.empty());
    (void)a;
    (void)b;
}

// Voiding an entry keeps the documents in step: what the debtors and creditors lists say
// is owed is what the receivable and payable accounts hold.
TEST_F(Documents, VoidedInvoiceOrBillEntryVoidsTheDocument) {
    Id kept = create_invoice("2026-03-10", kato(), 300, acc("4000"));
    Id id = create_invoice("2026-03-15", kato(), 100, acc("4000"), 18);
    Id bill = create_bill("2026-03-15", std::nullopt, 250, acc("5200"));
    void_journal(doc(id).i("journal_id"));
    void_journal(doc(bill).i("journal_id"));
    EXPECT_EQ(doc(id).s("status"), "Void");
    EXPECT_EQ(doc(bill).s("status"), "Void");
    ASSERT_EQ(open_documents("Invoice").size(), 1u);
    EXPECT_EQ(open_documents("Invoice")[0].id, kept);
    EXPECT_TRUE(open_documents("Bill").empty());
    auto debtors = aged_documents("Invoice", "2026-05-01");
    EXPECT_EQ(debtors.total, 300);
    EXPECT_EQ(debtors.total, balance("1100"));
    EXPECT_EQ(aged_documents("Bill", "2026-05-01").total, balance("2000"));
    EXPECT_EQ(balance("2000"), 0);
}

TEST_F(Documents, VoidedPaymentEntryMakesTheInvoiceOwedAgain) {
    Id id = create_invoice("2026-03-15", kato(), 1000, acc("4000"));
    pay_document(id, 400, acc("1000"), "2026-03-20");
    pay_document(id, 600, acc("1010"), "2026-03-25");
    EXPECT_EQ(doc(id).s("status"), "Paid");
    Id second = q1("SELECT id FROM journal WHERE source = 'Payment' ORDER BY id DESC")->i("id");
    void_journal(second);
    EXPECT_EQ(doc(id).m("paid").to_double(), 400);
    EXPECT_EQ(doc(id).s("status"), "Part");
    Id first = q1("SELECT id FROM journal WHERE source = 'Payment' ORDER BY id")->i("id");
    void_journal(first);
    EXPECT_EQ(doc(id).m("paid").to_double(), 0);
    EXPECT_EQ(doc(id).s("status"), "Open");
    auto debtors = aged_documents("Invoice", "2026-05-01");
    EXPECT_EQ(debtors.total, 1000);
    EXPECT_EQ(debtors.total, balance("1100"));
    EXPECT_EQ(balance("1000") + balance("1010"), 0);
    // the invoice can be paid again, and voided once it has no payments left
    EXPECT_EQ(pay_document(id, 1000, acc("1000"), "2026-04-01"), 1000);
}

// A book of the schema before payments were linked to their documents: the upgrade links
// the payments it can tell, so voiding one still makes its invoice owed again.
TEST_F(Documents, UpgradeLinksOlderPaymentsToTheirDocuments) {
    Id cid = kato();
    Id a = create_invoice("2026-03-15", cid, 1000, acc("4000"), 0, "", "INV-0001");
    Id b = create_invoice("2026-03-15", cid, 500, acc("4000"), 0, "", "INV-0002");
    Id c = create_invoice("2026-03-15", std::nullopt, 70, acc("4000"));  // no number
    Id d = create_invoice("2026-03-15", std::nullopt, 80, acc("4000"));  // no number either
    pay_document(a, 400, acc("1000"), "2026-03-20");
    pay_document(b, 500, acc("1000"), "2026-03-20");
    pay_document(c, 70, acc("1000"), "2026-03-20");
    ex("ALTER TABLE journal DROP COLUMN document_id");
    sql::script("PRAGMA user_version = 1");
    close_db();
    init_db();
    EXPECT_EQ(schema_version(), program_schema_version());
    auto link = [&](const std::string& memo) {
        return (*q1("SELECT document_id FROM journal WHERE memo = ?", {memo}))["document_id"].opt_int();
    };
    EXPECT_EQ(link("Payment for INV-0001"), a);
    EXPECT_EQ(link("Payment for INV-0002"), b);
    EXPECT_EQ(link("Payment for Invoice"), std::nullopt);  // two invoices could be meant
    void_journal(q1("SELECT id FROM journal WHERE memo = 'Payment for INV-0001'")->i("id"));
    EXPECT_EQ(doc(a).m("paid").to_double(), 0);
    EXPECT_EQ(doc(a).s("status"), "Open");
    (void)d;
}

TEST_F(Documents, InvoiceWithPaymentsCannotLoseItsEntry) {
    Id id = create_invoice("2026-03-15", std::nullopt, 1000, acc("4000"), 0, "", "INV-0001");
    pay_document(id, 400, acc("1000"), "2026-03-20");
    Id jid = doc(id).i("journal_id");
    EXPECT_EQ(error_of([&] { void_journal(jid); }),
              "Invoice INV-0001 has payments: void their entries first.");
    EXPECT_EQ(entry(jid).voided, 0);
    EXPECT_EQ(doc(id).s("status"), "Part");
}

// Any sequence of posting, reversing and voiding leaves the debtors and creditors lists
// equal to the receivable and payable accounts. A step names what it acts on by label:
// "I" the invoice's entry, "B" the bill's, "P1", "P2" the payments in order, and "R" before
// a label the entry that reversed it. A step starting with "!" must be refused, changing
// nothing.
TEST_F(Documents, DocumentsFollowAnySequenceOfReversingAndVoiding) {
    struct Case {
        std::vector<std::string> steps;
        std::string invoice_status;  // what the invoice (or the bill) says at the end
        double paid;
    };
    const std::vector<Case> cases = {
        {{"invoice", "reverse I", "void RI"}, "Open", 0},
        {{"invoice", "reverse I", "reverse RI"}, "Open", 0},
        {{"invoice", "reverse I", "reverse RI", "void RRI"}, "Void", 0},
        {{"invoice", "reverse I", "reverse RI", "reverse RRI", "void RRRI"}, "Open", 0},
        {{"invoice", "void I"}, "Void", 0},
        {{"invoice", "pay 400", "reverse P1", "void RP1"}, "Part", 400},
        {{"invoice", "pay 1000", "reverse P1", "void RP1"}, "Paid", 1000},
        {{"invoice", "pay 400", "reverse P1", "reverse RP1"}, "Part", 400},
        {{"invoice", "pay 400", "pay 600", "reverse P2", "void P1"}, "Open", 0},
        {{"invoice", "pay 400", "!reverse I", "!void I"}, "Part", 400},
        {{"invoice", "pay 400", "reverse P1", "reverse I", "!void RP1"}, "Void", 0},
        {{"invoice", "pay 400", "reverse P1", "reverse I", "void RI", "void RP1"}, "Part", 400},
        {{"invoice", "pay 600", "reverse P1", "pay 1000", "!void RP1"}, "Paid", 1000},
        {{"bill", "reverse B", "void RB"}, "Open", 0},
        {{"bill", "pay 200", "reverse P1", "void RP1"}, "Part", 200},
        {{"bill", "pay 200", "reverse P1", "reverse B", "void RB", "reverse RP1"}, "Part", 200},
    };
    auto owed = [&](const std::string& type) { return aged_documents(type, "2026-12-31").total; };
    for (const auto& c : cases) {
        std::string trail;
        std::map<std::string, Id> entries;
        Id document = 0;
        int payments = 0;
        for (const auto& step : c.steps) {
            trail += (trail.empty() ? "" : ", ") + step;
            SCOPED_TRACE(trail);
            const bool refused = step[0] == '!';
            std::istringstream words(refused ? step.substr(1) : step);
            std::string verb, arg;
            words >> verb >> arg;
            const auto before = document ? std::optional<Row>(doc(document)) : std::nullopt;
            std::string error = error_of([&] {
                if (verb == "invoice") {
                    document = create_invoice("2026-03-15", kato(), 1000, acc("4000"));
                    entries["I"] = doc(document).i("journal_id");
                } else if (verb == "bill") {
                    document = create_bill("2026-03-15", std::nullopt, 500, acc("5200"));
                    entries["B"] = doc(document).i("journal_id");
                } else if (verb == "pay") {
                    pay_document(document, *parse_amount(arg), acc("1000"), "2026-03-20");
                    entries["P" + std::to_string(++payments)] =
                        q1("SELECT MAX(id) AS id FROM journal")->i("id");
                } else if (verb == "reverse") {
                    entries["R" + arg] = reverse_journal(entries.at(arg), "2026-04-01");
                } else if (verb == "void") {
                    void_journal(entries.at(arg));
                }
            });
            EXPECT_EQ(!error.empty(), refused) << error;
            if (refused && before) {
                EXPECT_EQ(doc(document).s("status"), before->s("status"));
                EXPECT_EQ(doc(document).m("paid").to_double(), before->m("paid").to_double());
            }
            EXPECT_EQ(owed("Invoice"), balance("1100"));
            EXPECT_EQ(owed("Bill"), -balance("2000"));
        }
        SCOPED_TRACE(trail);
        EXPECT_EQ(doc(document).s("status"), c.invoice_status);
        EXPECT_EQ(doc(document).m("paid").to_double(), c.paid);
        // begin the next sequence on an empty ledger and no documents
        ex("DELETE FROM efris_queue");
        ex("DELETE FROM document_lines");
        ex("DELETE FROM documents");
        ex("DELETE FROM journal_lines");
        ex("DELETE FROM journal");
    }
}

TEST_F(Documents, ANumberIsOneLineOfPrintableText) {
    const std::string bad[] = {"INV-1\nINV-2", "B/7\r", "tab\there", "bell\a", "del\x7f",
                               "next\xc2\x85line", "line\xe2\x80\xa8sep"};
    for (const auto& number : bad) {
        SCOPED_TRACE(number);
        EXPECT_EQ(testing_support::error_of([&] {
                      create_invoice("2026-03-01", std::nullopt, 100, acc("4010"), 0, "", number);
                  }),
                  "The invoice number must be one line of printable text.");
        EXPECT_EQ(testing_support::error_of([&] {
                      create_bill("2026-03-01", std::nullopt, 100, acc("5010"), 0, "", number);
                  }),
                  "The bill number must be one line of printable text.");
        EXPECT_EQ(testing_support::error_of([&] { create_quote("2026-03-01", std::nullopt, 100, 0, number); }),
                  "The quote number must be one line of printable text.");
    }
    EXPECT_EQ(testing_support::error_of([] { set_setting("invoice_prefix", "A\nB-"); }),
              "The invoice prefix must be one line of printable text.");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM documents")->i("n"), 0);
    // letters of any script and inner blanks are fine
    EXPECT_GT(create_bill("2026-03-01", std::nullopt, 100, acc("5010"), 0, "", "Ñ-Ōkello 7/2026"), 0);
}
