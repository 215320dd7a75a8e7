// Credit notes against invoices and debit notes against bills: whole or in part, never more
// than was invoiced and not yet credited, with the stock back, the balance reduced or left
// to refund, and the aging counting them.
#include "book_fixture.h"
#include "error_text.h"
#include "posted_lines.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;
using testing_support::Posted;
using testing_support::posted;

namespace {

Money m(const char* text) { return *Money::parse(text); }


}  // namespace

class CreditNotes : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        flour = add_item("Maize flour", "bag", 30000, 45000, 50);
        beans = add_item("Beans", "kg", 1500, 2500, 40);
        customer = add_contact("Kato Farm Supplies");
        DocumentInput in;
        in.doc_date = "2026-06-10";
        in.contact_id = customer;
        DocumentLineInput a, b;
        a.item_id = flour;
        a.qty = 20;
        a.unit_price = m("45000");
        b.item_id = beans;
        b.qty = 5;
        b.unit_price = m("2500");
        b.vat_category = "exempt";
        in.lines = {a, b};
        invoice = create_invoice(in);  // 1,062,000 + 12,500 = 1,074,500
        lines = document_lines(invoice);
    }
    CreditNoteInput note(std::vector<CreditLineInput> chosen = {}) {
        CreditNoteInput n;
        n.document_id = invoice;
        n.doc_date = "2026-06-12";
        n.reason = "Return, expiry or damage";
        n.lines = std::move(chosen);
        return n;
    }
    Document doc(Id id) { return document_for_print(id)->document; }
    Id flour = 0, beans = 0, customer = 0, invoice = 0;
    std::vector<DocumentLine> lines;
};

TEST_F(CreditNotes, TwoBagsBackReversesTheirLineAndReturnsTheStock) {
    Id cn = create_credit_note(note({{lines[0].id, 2}}));
    Document n = doc(cn);
    EXPECT_EQ(n.doctype, "Credit note");
    EXPECT_EQ(n.number, "CN-0001");
    EXPECT_EQ(n.credits_doc_id, invoice);
    EXPECT_EQ(n.total, 106200.0);
    EXPECT_EQ(n.vat, 16200.0);
    EXPECT_EQ(document_for_print(cn)->credits_number, "INV-0001");
    EXPECT_EQ(posted(*n.journal_id), (Posted{{"4000", "90000.00", "0.00"},
                                             {"2100", "16200.00", "0.00"},
                                             {"1100", "0.00", "106200.00"}}));
    EXPECT_EQ(items()[1].qty, 32);  // 50 - 20 + 2
    Document inv = doc(invoice);
    EXPECT_EQ(inv.credited, m("106200"));
    EXPECT_EQ(inv.status, "Part");
    EXPECT_EQ(credit_notes_of(invoice).size(), 1u);
    // aging: what is owed less the credit
    EXPECT_EQ(aged_documents("Invoice", "2026-06-30").total, 968300.0);
    // payments cannot take more than the rest
    EXPECT_EQ(error_of([&] { pay_document(invoice, 1074500, acc("1000"), "2026-06-20"); }),
              "Payment (UGX 1,074,500) exceeds the balance owed (UGX 968,300).");
    pay_document(invoice, 968300, acc("1000"), "2026-06-20");
    EXPECT_EQ(doc(invoice).status, "Paid");
}

TEST_F(CreditNotes, NeverMoreThanWasInvoicedAndNotYetCredited) {
    create_credit_note(note({{lines[0].id, 15}}));
    struct Case {
        std::vector<CreditLineInput> chosen;
        std::string message;
    } cases[] = {
        {{{lines[0].id, 6}}, "Only 5 of line 1 is left to credit."},
        {{{lines[0].id, 0}}, "The quantity must be greater than zero: 0"},
        {{{lines[1].id, 1}, {lines[1].id, 1}}, "Line 2 is chosen twice."},
        {{{lines[0].id + 999, 1}}, "Line " + std::to_string(lines[0].id + 999) + " is not a line of INV-0001."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_of([&] { create_credit_note(note(c.chosen)); }), c.message);
    }
    // the rest, whole: the last five bags and the beans, each to exactly what is left
    Id rest = create_credit_note(note());
    auto rl = document_lines(rest);
    ASSERT_EQ(rl.size(), 2u);
    EXPECT_EQ(rl[0].qty, 5);
    EXPECT_EQ(rl[0].gross + document_lines(rest - 1)[0].gross, lines[0].gross);
    EXPECT_EQ(doc(invoice).status, "Credited");
    EXPECT_EQ(error_of([&] { create_credit_note(note()); }), "Nothing is left to credit on INV-0001.");
    EXPECT_EQ(aged_documents("Invoice", "2026-06-30").total, 0.0);
}

TEST_F(CreditNotes, ReasonsAndDatesAreChecked) {
    auto other = note();
    other.reason = "Other";
    EXPECT_EQ(error_of([&] { create_credit_note(other); }), "Say why the note is made.");
    auto bad = note();
    bad.reason = "Because";
    EXPECT_EQ(error_of([&] { create_credit_note(bad); }),
              "The reason is one of: return, expiry or damage; cancellation; wrong amount; "
              "waiver; other.");
    auto early = note();
    early.doc_date = "2026-06-01";
    EXPECT_EQ(error_of([&] { create_credit_note(early); }), "The note cannot be dated before INV-0001.");
    other.reason_text = "Goodwill after a late delivery";
    Id cn = create_credit_note(other);
    EXPECT_EQ(doc(cn).reason_text, "Goodwill after a late delivery");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM documents WHERE doctype = 'Credit note'")->i("n"), 1);
}

TEST_F(CreditNotes, AfterPaymentTheCreditIsLeftToRefund) {
    pay_document(invoice, 1074500, acc("1000"), "2026-06-11");
    Id cn = create_credit_note(note({{lines[1].id, 2}}));  // 5,000 of beans
    Document n = doc(cn);
    EXPECT_EQ(n.credited, Money());  // nothing owed to take it off
    EXPECT_EQ(n.status, "Open");
    Aging a = aged_documents("Invoice", "2026-06-30");
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0].owed, -5000.0);  // owed to the customer
    pay_document(cn, 5000, acc("1000"), "2026-06-13");
    EXPECT_EQ(doc(cn).status, "Paid");
    EXPECT_EQ(aged_documents("Invoice", "2026-06-30").rows.size(), 0u);

    // a paid invoice credited again: all of it left to refund
    Id cn2 = create_credit_note(note({{lines[0].id, 1}}));
    EXPECT_EQ(doc(cn2).credited, Money());
    // a paid invoice is not voided under its payment
    EXPECT_EQ(error_of([&] { void_journal(*doc(invoice).journal_id); }),
              "Invoice INV-0001 has payments: void their entries first.");
}

TEST_F(CreditNotes, VoidingAnAppliedNoteRestoresTheInvoicesBalance) {
    Id cn = create_credit_note(note({{lines[0].id, 2}}));
    EXPECT_EQ(error_of([&] { void_journal(*doc(invoice).journal_id); }),
              "Invoice INV-0001 has credit or debit notes: void their entries first.");
    void_journal(*doc(cn).journal_id);
    EXPECT_EQ(doc(cn).status, "Void");
    EXPECT_EQ(doc(invoice).credited, Money());
    EXPECT_EQ(doc(invoice).status, "Open");
    // what the void note took is free to credit again
    Id again = create_credit_note(note({{lines[0].id, 20}}));
    EXPECT_EQ(document_lines(again)[0].gross, lines[0].gross);
}

TEST_F(CreditNotes, ADebitNoteSendsStockBackToTheSupplier) {
    Id supplier = add_contact("AgroInputs Uganda Ltd", "Supplier");
    DocumentInput in;
    in.doc_date = "2026-06-10";
    in.contact_id = supplier;
    in.number = "B-9";
    DocumentLineInput l;
    l.item_id = beans;
    l.qty = 10;
    l.unit_price = m("1500");
    in.lines = {l};
    Id bill = create_bill(in);
    CreditNoteInput n;
    n.document_id = bill;
    n.doc_date = "2026-06-11";
    n.reason = "Wrong amount";
    n.lines = {{document_lines(bill)[0].id, 4}};
    Id dn = create_credit_note(n);
    EXPECT_EQ(doc(dn).doctype, "Debit note");
    EXPECT_EQ(doc(dn).number, "DN-0001");
    EXPECT_EQ(posted(*doc(dn).journal_id), (Posted{{"2000", "7080.00", "0.00"},
                                                   {"5000", "0.00", "6000.00"},
                                                   {"2100", "0.00", "1080.00"}}));
    EXPECT_EQ(items()[0].qty, 40 - 5 + 10 - 4);
    EXPECT_EQ(doc(bill).credited, m("7080"));
    EXPECT_EQ(aged_documents("Bill", "2026-06-30").total, 17700.0 - 7080.0);
}

// What each line has left to credit: the whole at first, less what notes took, all again
// when a note is voided.
TEST_F(CreditNotes, EachLineSaysWhatIsLeftToCredit) {
    auto left = [&] {
        std::vector<std::pair<double, std::string>> out;
        for (const auto& c : creditable_lines(invoice)) out.emplace_back(c.qty_left, c.gross_left.fixed2());
        return out;
    };
    using Left = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ(left(), (Left{{20, "1062000.00"}, {5, "12500.00"}}));
    Id cn = create_credit_note(note({{lines[0].id, 2}}));
    EXPECT_EQ(left(), (Left{{18, "955800.00"}, {5, "12500.00"}}));
    create_credit_note(note({{lines[1].id, 5}}));
    EXPECT_EQ(left(), (Left{{18, "955800.00"}, {0, "0.00"}}));
    void_journal(doc(cn).journal_id.value());
    EXPECT_EQ(left(), (Left{{20, "1062000.00"}, {0, "0.00"}}));
    EXPECT_EQ(creditable_lines(invoice)[0].line, lines[0]);
}
