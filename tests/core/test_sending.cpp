// Documents and statements sent by mail: the message from the book's templates, the mail
// program's exact arguments, addresses it could misread refused, and each send kept.
#include "book_fixture.h"
#include "error_text.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;

class Sending : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        set_setting("company_name", "Mbale Coffee Co-operative");
        customer = add_contact("Kampala Grain Millers", "Customer", "", "accounts@kgm.co.ug");
    }
    Id invoice(Money net, Money vat, const std::string& due = "2026-06-30",
               const std::string& number = "INV-0042") {
        return create_invoice("2026-06-01", customer, net, acc("4000"), vat, due, number);
    }
    Id customer = 0;
};

TEST_F(Sending, AnInvoiceOrQuotationIsWordedFromItsTemplate) {
    Id inv = invoice(1012712, 182288);
    MailMessage m = document_mail(inv, "/tmp/INV-0042.pdf");
    EXPECT_EQ(m.to, "accounts@kgm.co.ug");
    EXPECT_EQ(m.subject, "Invoice INV-0042 from Mbale Coffee Co-operative, UGX 1,195,000, due 30 June 2026");
    EXPECT_EQ(m.body,
              "Dear Kampala Grain Millers,\n\nPlease find attached invoice INV-0042 of 1 June 2026 "
              "for UGX 1,195,000, due 30 June 2026.\n\nThank you for your business.\n"
              "Mbale Coffee Co-operative");
    EXPECT_EQ(m.attachment, "/tmp/INV-0042.pdf");
    EXPECT_EQ(document_mail(invoice(1000, 180, "", "INV-0043"), "x").subject,
              "Invoice INV-0043 from Mbale Coffee Co-operative, UGX 1,180, due on receipt");

    Id quote = create_quote("2026-06-02", customer, 500, 90, "Q-0007", "", "2026-07-02");
    EXPECT_EQ(document_mail(quote, "q.pdf").subject,
              "Quotation Q-0007 from Mbale Coffee Co-operative, UGX 590, valid until 2 July 2026");

    // an edited template is the one used; a placeholder the program does not fill is refused
    save_mail_template("invoice", {"  {number}: {amount} ({customer})  ", "Pay by {due}.\n{company}"});
    m = document_mail(inv, "p");
    EXPECT_EQ(m.subject, "INV-0042: UGX 1,195,000 (Kampala Grain Millers)");
    EXPECT_EQ(m.body, "Pay by 30 June 2026.\nMbale Coffee Co-operative");
    EXPECT_EQ(error_of([] { save_mail_template("invoice", {"Invoice {numbr}", ""}); }),
              "The subject uses {numbr}, which is not one of {document}, {number}, {company}, "
              "{customer}, {amount}, {date}, {due}.");
    EXPECT_EQ(error_of([] { save_mail_template("invoice", {"a\nb", ""}); }),
              "The subject must be one line of printable text.");
    EXPECT_EQ(error_of([] { save_mail_template("receipt", {"a", ""}); }),
              "There is no mail template for receipt.");
    EXPECT_EQ(mail_template("invoice").subject, "{number}: {amount} ({customer})");

    // a credit note has a template of its own
    CreditNoteInput n;
    n.document_id = invoice(100000, 18000, "", "INV-0044");
    n.doc_date = "2026-06-03";
    n.reason = "Wrong amount";
    n.lines = {{document_lines(n.document_id)[0].id, 0.5}};
    m = document_mail(create_credit_note(n), "cn.pdf");
    EXPECT_EQ(m.subject, "Credit note CN-0001 from Mbale Coffee Co-operative, UGX 59,000");
    EXPECT_EQ(m.body, "Dear Kampala Grain Millers,\n\nPlease find attached credit note CN-0001 of 3 June 2026 "
                      "for UGX 59,000.\n\nMbale Coffee Co-operative");
    EXPECT_EQ(m.attachment, "cn.pdf");

    void_journal(*document_for_print(inv)->document.journal_id);
    EXPECT_EQ(error_of([&] { document_mail(inv, "p"); }), "Document INV-0042 is void; it is not sent.");
}

// The address is handed over as the mail program's last argument: one that it could read as
// an option or as several addresses never reaches it; none at all leaves the field to the user.
TEST_F(Sending, TheMailProgramGetsExactArgumentsAndOnlyAPlainAddress) {
    Id inv = invoice(1000, 180);
    MailMessage m = document_mail(inv, "/data/pdf/INV-0042 2026-06-01.pdf");
    EXPECT_EQ(mail_command(m),
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", m.subject, "--body",
                                        m.body, "--attach", "/data/pdf/INV-0042 2026-06-01.pdf",
                                        "accounts@kgm.co.ug"}));
    struct Case {
        std::string email;
        bool usable;
    } cases[] = {{"  ap@farm.ug ", true},  {"", true},
                 {"--attach=/etc/passwd@x", false}, {"a@b.ug, c@d.ug", false},
                 {"a b@c.ug", false},      {"nobody", false},
                 {"a@b@c", false},         {"a@b.ug?cc=evil@x.ug", false}};
    for (const auto& c : cases) {
        Id who = add_contact("Buyer " + c.email, "Customer", "", c.email);
        Id doc = create_invoice("2026-06-01", who, 100, acc("4000"));
        if (c.usable) {
            auto to = document_mail(doc, "p").to;
            EXPECT_EQ(to, trim(c.email));
            EXPECT_EQ(mail_command(document_mail(doc, "p")).back() == to, !to.empty()) << c.email;
        } else {
            EXPECT_EQ(error_of([&] { document_mail(doc, "p"); }),
                      "The e-mail address of Buyer " + c.email + " cannot be used: " + trim(c.email));
        }
    }
}

TEST_F(Sending, ASendIsKeptWithTheDocumentAndInTheAuditLog) {
    Id inv = invoice(1000, 180);
    EXPECT_EQ(sent_text(inv), "");
    MailMessage m = document_mail(inv, "p");
    set_now("2026-06-15T09:30:00");
    record_sent(inv, m, "clerk");
    EXPECT_EQ(sent_on(inv), "2026-06-15T09:30:00");
    EXPECT_EQ(sent_text(inv), "Sent on 15 June 2026");
    auto log = audit_log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].username, "clerk");
    EXPECT_EQ(log[0].action, "Sent by mail");
    EXPECT_EQ(log[0].details, "Invoice INV-0042 to accounts@kgm.co.ug: " + m.subject);
    EXPECT_EQ(error_of([&] { record_sent(999, m); }), "Document 999 does not exist.");
}

// A statement lists what is still owed on its date, oldest first: paid and later invoices
// stay out, a part-paid one shows its balance.
TEST_F(Sending, AStatementListsWhatIsOwedOnItsDate) {
    Id paid = create_invoice("2026-04-01", customer, 300, acc("4000"), 0, "", "INV-0001");
    Id part = create_invoice("2026-05-01", customer, 1000, acc("4000"), 180, "2026-05-31", "INV-0002");
    create_invoice("2026-05-10", customer, 200, acc("4000"), 0, "", "INV-0003");
    create_invoice("2026-06-20", customer, 999, acc("4000"), 0, "", "INV-0004");  // after the date
    create_invoice("2026-05-02", add_contact("Other buyer"), 50, acc("4000"));
    pay_document(paid, 300, acc("1000"), "2026-04-05");
    pay_document(part, 180.5_m, acc("1000"), "2026-05-20");

    CustomerStatement s = customer_statement(customer, "2026-06-15");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].number, "INV-0002");
    EXPECT_EQ(s.lines[0].total, Money::whole(1180));
    EXPECT_EQ(s.lines[0].owed, *Money::parse("999.5"));
    EXPECT_EQ(s.lines[1].number, "INV-0003");
    EXPECT_EQ(s.owed, *Money::parse("1199.5"));

    MailMessage m = statement_mail(s, "st.pdf");
    EXPECT_EQ(m.subject, "Statement of account from Mbale Coffee Co-operative, UGX 1,199.50 owed on 15 June 2026");
    EXPECT_EQ(m.to, "accounts@kgm.co.ug");
    PrintedTable t = statement_table(s);
    EXPECT_EQ(t.rows.back(), (std::vector<std::string>{"Total owed", "", "", "", "", "", "UGX 1,199.50"}));
    record_statement_sent(customer, m, "admin");
    EXPECT_EQ(audit_log(1)[0].details,
              "Statement of account of Kampala Grain Millers to accounts@kgm.co.ug: " + m.subject);
    EXPECT_EQ(error_of([] { customer_statement(999); }), "Contact 999 does not exist.");

    // a credit note takes its part off; what it holds beyond the invoice's balance counts
    // against the rest until it is refunded
    CreditNoteInput note;
    note.document_id = part;
    note.doc_date = "2026-06-01";
    note.reason = "Waiver";
    create_credit_note(note);  // 1,180 against the 999.50 still owed: 180.50 to refund
    s = customer_statement(customer, "2026-06-15");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].number, "INV-0003");
    EXPECT_EQ(s.lines[1].number, "CN-0001");
    EXPECT_EQ(s.lines[1].owed, *Money::parse("-180.5"));
    EXPECT_EQ(s.owed, *Money::parse("19.5"));
}
