// The invoices and bills screen: numbering, the dialogs' checks in order, lines typed by
// keyboard, conversion, payments, credit notes, the Viewer's screen, print buttons with and
// without the PDF module, search, sorting and overdue rows.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>

#include "gui_fixture.h"
#include "invoices.h"
#include "mail_send.h"
#include "pdf_loader.h"
#include "pdf_text.h"
#include "quorvel.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {

core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
void pick(const char* field, const QString& text) {
    auto* c = find<QComboBox>(field);
    QVERIFY2(c, field);
    int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
}
QString cell(QTableWidget* t, int row, int col) {
    auto* item = t->item(row, col);
    return item ? item->text() : QString();
}
bool dialog_open() {
    return find<QWidget>("form_dialog") != nullptr;
}
void use_module(bool on) {
    pdfs::reload(on ? PDF_MODULE : "off");
}

}  // namespace

class Invoices : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    // Contact ids in the current book, set again by init for each test.
    core::Id customer_ = 0, supplier_ = 0;

    // A table of the screen shown, whichever tab is in front.
    QTableWidget* table(const char* name) {
        Screen* s = app_ ? app_->nav().current_screen() : nullptr;
        return s ? s->findChild<QTableWidget*>(name) : nullptr;
    }
    InvoicesScreen* open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        return gui::open_screen<InvoicesScreen>(*app_, "invoices");
    }
    // Fills the new-invoice (or quotation, bill) dialog with one line of that price and
    // presses Save; a VAT figure other than 0 makes the line standard-rated, else exempt.
    void save_document(const QString& contact, const QString& amount, const QString& number = {},
                       const QString& vat = "0") {
        if (!contact.isEmpty()) pick("field_contact", contact);
        if (!amount.isEmpty()) gui::type_into("line_0_description", "Goods");
        gui::type_into("line_0_price", amount);
        pick("line_0_vat", vat == "0" ? "Exempt" : "Standard");
        if (!number.isNull()) gui::type_into("field_number", number);
        click("form_save");
    }

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        // Turned on again each time, since the print test leaves the module off for whichever test
        // follows.
        use_module(true);
        customer_ = core::add_contact("Kampala Grain Millers", "Customer");
        supplier_ = core::add_contact("Jinja Seed Suppliers", "Supplier");
    }
    void cleanup() {
        // The app is destroyed first, while the book it was opened after still exists.
        app_.reset();
        book_.reset();
    }

    void auto_number_advances_the_counter_and_a_typed_one_leaves_it() {
        auto* s = open();
        s->_dlg_invoice();
        QCOMPARE(text_of("field_number"), QString("(auto)"));
        save_document("Kampala Grain Millers", "3,000,000", {}, "540000");
        QVERIFY(!dialog_open());
        auto docs = core::open_documents("Invoice");
        QCOMPARE(docs.size(), std::size_t(1));
        QCOMPARE(docs[0].number, std::string("INV-0001"));
        QCOMPARE(docs[0].total, 3540000.0);
        QCOMPARE(core::get_setting("next_invoice_no", ""), std::string("2"));

        s = app_->nav().screen<InvoicesScreen>();
        s->_dlg_invoice();
        save_document("Kampala Grain Millers", "100", "SPECIAL-7");
        QCOMPARE(core::open_documents("Invoice")[0].number, std::string("SPECIAL-7"));
        QCOMPARE(core::get_setting("next_invoice_no", ""), std::string("2"));
    }

    void a_refused_invoice_uses_up_no_number() {
        auto* s = open();
        auto ar = core::account_by_code("1100");
        core::update_account(ar->id, ar->name, "1199");  // the receivable is missing
        s->_dlg_invoice();
        save_document("Kampala Grain Millers", "1000");
        QVERIFY(dialog_open());
        QVERIFY(!text_of("form_error").isEmpty());
        QCOMPARE(core::get_setting("next_invoice_no", "1"), std::string("1"));
        QVERIFY(core::open_documents("Invoice").empty());
    }

    // Each dialog's checks, in order, with the dialog left open and nothing written.
    void checks_come_in_order_and_prices_read_commas() {
        struct Case {
            void (InvoicesScreen::*open)();
            QString contact, amount, message;
        };
        const Case cases[] = {
            {&InvoicesScreen::_dlg_invoice, "", "", "Pick a customer."},
            {&InvoicesScreen::_dlg_invoice, "Kampala Grain Millers", "",
             "Add a line: an item or a description, its quantity and price."},
            {&InvoicesScreen::_dlg_invoice, "Kampala Grain Millers", "abc",
             "Line 1: the unit price is not a number."},
            {&InvoicesScreen::_dlg_invoice, "Kampala Grain Millers", "-5",
             "Line 1: The unit price must not be negative: -5"},
            {&InvoicesScreen::_dlg_quote, "", "", "Pick a customer."},
            {&InvoicesScreen::_dlg_quote, "Kampala Grain Millers", "0",
             "The amount must be greater than zero: 0"},
            {&InvoicesScreen::_dlg_bill, "", "100", "Pick a supplier."},
            {&InvoicesScreen::_dlg_bill, "Jinja Seed Suppliers", "letters",
             "Line 1: the unit price is not a number."},
        };
        auto* s = open();
        for (const Case& c : cases) {
            (s->*c.open)();
            save_document(c.contact, c.amount);
            QCOMPARE(text_of("form_error"), c.message);
            QVERIFY(dialog_open());
            click("form_cancel");
        }
        for (const char* type : {"Invoice", "Bill", "Quote"}) QVERIFY(core::open_documents(type).empty());
        QCOMPARE(core::get_setting("next_invoice_no", "1"), std::string("1"));

        s->_dlg_bill();
        save_document("Jinja Seed Suppliers", "1,500,000", "B/2026/101", "270,000");
        QVERIFY(!dialog_open());
        auto bills = core::open_documents("Bill");
        QCOMPARE(bills.size(), std::size_t(1));
        QCOMPARE(bills[0].total, 1770000.0);
        QCOMPARE(bills[0].number, std::string("B/2026/101"));
    }

    // A repeated bill number is a question and not a refusal: No returns to the open dialog with
    // nothing recorded, Yes records a second bill under the same number.
    void a_bill_number_recorded_for_the_supplier_asks_before_recording_it_again() {
        // Recorded straight through core, which does not ask, so the dialog's question is the
        // first one.
        core::create_bill("2026-06-01", supplier_, 1000, acc("5010"), 0, "", "B-77");
        auto* s = open();
        QString asked;
        gui::answer_box(&asked, QMessageBox::No);
        s->_dlg_bill();
        pick("field_contact", "Jinja Seed Suppliers");
        // The contact was picked on the line before, so it is passed empty here.
        save_document({}, "1000", "B-77");
        QTRY_COMPARE(asked, QString("A bill B-77 from this supplier is already recorded. Record it again?"));
        QVERIFY(dialog_open());  // refused: the number can be corrected
        QVERIFY(!text_of("form_error").isEmpty());
        QCOMPARE(core::open_documents("Bill").size(), std::size_t(1));
        // Cleared so that text appearing again proves the question was asked a second time.
        asked.clear();
        gui::answer_box(&asked, QMessageBox::Yes);
        // The dialog still holds the contact, amount and number, so pressing Save is enough.
        click("form_save");
        QTRY_VERIFY(!asked.isEmpty());
        QTRY_VERIFY(!dialog_open());
        QCOMPARE(core::open_documents("Bill").size(), std::size_t(2));
    }

    void a_used_invoice_number_and_a_negative_discount_are_refused_in_the_dialog() {
        core::create_invoice("2026-06-01", customer_, 1000, acc("4010"), 0, "", "INV-0009");
        auto* s = open();
        s->_dlg_invoice();
        save_document("Kampala Grain Millers", "500", "INV-0009");
        QCOMPARE(text_of("form_error"), QString("Invoice number INV-0009 is already used."));
        gui::type_into("field_number", "(auto)");
        gui::type_into("line_0_discount", "-5%");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Line 1: The discount percentage must not be negative: -5"));
        QVERIFY(dialog_open());
        QCOMPARE(core::open_documents("Invoice").size(), std::size_t(1));
        QCOMPARE(core::get_setting("next_invoice_no", "1"), std::string("1"));
    }

    void the_screen_is_redrawn_after_the_dialog_has_closed() {
        auto* s = open();
        s->tabs()->setCurrentIndex(2);
        s->_dlg_quote();
        QCOMPARE(text_of("field_number"), QString("Q-0001"));
        save_document("Kampala Grain Millers", "1,000,000", "Q-7", "180000");
        QVERIFY(!dialog_open());
        s = app_->nav().screen<InvoicesScreen>();
        QCOMPARE(s->tabs()->currentIndex(), 2);  // the tab the user was on stays
        QCOMPARE(table("quotes_table")->rowCount(), 1);
        QCOMPARE(cell(table("quotes_table"), 0, 0), QString("Q-7"));
        QCOMPARE(cell(table("quotes_table"), 0, 3), QString("1,180,000"));
        QVERIFY(table("quotes_table")->selectionModel()->selectedRows().isEmpty());
    }

    // The field shows the counter's next number, taken only when the quotation is saved
    // with it; a number typed by hand is used once.
    void quotation_numbers_come_from_the_counter_and_are_used_once() {
        auto* s = open();
        s->_dlg_quote();
        save_document("Kampala Grain Millers", "1000");
        QVERIFY(!dialog_open());
        s = app_->nav().screen<InvoicesScreen>();
        s->_dlg_quote();
        QCOMPARE(text_of("field_number"), QString("Q-0002"));
        save_document("Kampala Grain Millers", "2000", "Q-0001");
        QCOMPARE(text_of("form_error"), QString("Quotation number Q-0001 is already used."));
        QCOMPARE(core::get_setting("next_quote_no", "1"), std::string("2"));
        gui::type_into("field_number", "Q-0002");
        click("form_save");
        QVERIFY(!dialog_open());
        std::vector<std::string> numbers;
        for (const auto& d : core::open_documents("Quote")) numbers.push_back(d.number);
        QCOMPARE(numbers, (std::vector<std::string>{"Q-0002", "Q-0001"}));
    }

    void a_converted_quotation_leaves_its_tab_for_an_invoice_dated_today() {
        core::create_quote("2026-05-01", customer_, 1000000, 180000, "Q-1", "Irrigation kit");
        auto* s = open();
        QString info;
        gui::answer_box(&info);
        s->_convert_quote();
        QTRY_COMPARE(info, QString("Select a quotation first."));
        table("quotes_table")->selectRow(0);
        s->_convert_quote();
        QCOMPARE(text_of("field_doc_number"), QString("Q-1"));  // the dialog names the quotation
        QCOMPARE(text_of("field_doc_contact"), QString("Kampala Grain Millers"));
        QCOMPARE(text_of("field_doc_total"), QString("UGX 1,180,000"));
        QVERIFY(!find<QWidget>("field_doc_balance"));
        pick("field_account", "4010  Produce Sales");
        click("form_save");
        QVERIFY(!dialog_open());
        QCOMPARE(table("quotes_table")->rowCount(), 0);
        QCOMPARE(table("invoices_table")->rowCount(), 1);
        QCOMPARE(cell(table("invoices_table"), 0, 2), QString("2026-06-15"));
        QCOMPARE(cell(table("invoices_table"), 0, 3), QString("1,180,000"));
    }

    // The payment dialog names the document and starts at what is owed; after the payment
    // the tab shown stays. The screen opens on the invoices.
    void the_payment_dialog_names_the_document_and_starts_at_its_balance() {
        core::Id inv = core::create_invoice("2026-06-01", customer_, 1000000, acc("4010"), 180000,
                                            "", "INV-0050");
        core::pay_document(inv, core::Money::parse("180000.5").value(), acc("1000"), "2026-06-05");
        core::create_bill("2026-06-02", {}, 800000, acc("5010"), 0, "", "");
        auto* s = open();
        QCOMPARE(s->tabs()->currentIndex(), 1);
        struct Case {
            int tab;
            const char* table;
            QString number, contact, total, paid, balance, amount;
        };
        const Case cases[] = {
            {1, "invoices_table", "INV-0050", "Kampala Grain Millers", "UGX 1,180,000",
             "UGX 180,000.50", "UGX 999,999.50", "999,999.50"},
            {2, "bills_table", "(no number)", "(none)", "UGX 800,000", "UGX 0", "UGX 800,000",
             "800,000"},
        };
        for (const Case& c : cases) {
            s->tabs()->setCurrentIndex(c.tab);
            table(c.table)->selectRow(0);
            s->_record_payment(c.tab);
            QCOMPARE(text_of("field_doc_number"), c.number);
            QCOMPARE(text_of("field_doc_contact"), c.contact);
            QCOMPARE(text_of("field_doc_total"), c.total);
            QCOMPARE(text_of("field_doc_paid"), c.paid);
            QCOMPARE(text_of("field_doc_balance"), c.balance);
            QCOMPARE(text_of("field_amount"), c.amount);
            click("form_save");
            QVERIFY(!dialog_open());
            s = app_->nav().screen<InvoicesScreen>();
            QCOMPARE(s->tabs()->currentIndex(), c.tab);
            QCOMPARE(cell(table(c.table), 0, 5), QString("Paid"));
        }
    }

    void payments_move_to_paid_and_an_over_payment_is_shown_in_the_dialog() {
        core::create_invoice("2026-06-01", customer_, 100000, acc("4010"), 0, "", "INV-0050");
        auto* s = open();
        s->tabs()->setCurrentIndex(1);
        QString info;
        gui::answer_box(&info);
        s->_record_payment(1);
        QTRY_COMPARE(info, QString("Select a document first."));
        table("invoices_table")->selectRow(0);
        s->_record_payment(1);
        gui::type_into("field_amount", "100,000");
        click("form_save");
        QVERIFY(!dialog_open());
        QCOMPARE(cell(table("invoices_table"), 0, 4), QString("100,000"));
        QCOMPARE(cell(table("invoices_table"), 0, 5), QString("Paid"));

        table("invoices_table")->selectRow(0);
        app_->nav().screen<InvoicesScreen>()->_record_payment(1);
        gui::type_into("field_amount", "1");
        click("form_save");
        QCOMPARE(text_of("form_error"),
                 QString("Payment (UGX 1) exceeds the balance owed (UGX 0)."));
        QVERIFY(dialog_open());
        click("form_cancel");
        QCOMPARE(core::open_documents("Invoice")[0].paid, 100000.0);
    }

    // The lines by keyboard alone: an item found by typing part of its name, its price
    // offered, Return moving on, Insert adding a line and Alt+Delete removing one,
    // the totals worked as the user types.
    void lines_are_typed_by_keyboard_with_items_found_by_name() {
        core::add_item("Maize flour", "bag", 30000, 45000, 50);
        auto* s = open();
        s->_dlg_invoice();
        auto* dlg = find<QWidget>("form_dialog");
        QVERIFY(dlg);
        QVERIFY(gui::activate(dlg));
        pick("field_contact", "Kampala Grain Millers");
        auto* first = find<QLineEdit>("line_0_description");
        first->setFocus();
        QTest::keyClicks(first, "maize flour");
        QCOMPARE(gui::press_key(Qt::Key_Return), QString("line_0_qty"));
        QCOMPARE(text_of("line_0_description"), QString("Maize flour"));
        QCOMPARE(text_of("line_0_price"), QString("45000"));
        QTest::keyClicks(find<QLineEdit>("line_0_qty"), "20");
        QCOMPARE(text_of("line_totals"), QString("Net 900,000.00 · VAT 162,000.00 · Total 1,062,000.00"));
        QCOMPARE(gui::press_key(Qt::Key_Insert), QString("line_1_description"));
        QTest::keyClicks(find<QLineEdit>("line_1_description"), "Delivery");
        QCOMPARE(gui::tab_walk(2), (QStringList{"line_1_description", "line_1_qty", "line_1_price"}));
        QTest::keyClicks(find<QLineEdit>("line_1_price"), "20000");
        QCOMPARE(text_of("line_1_amount"), QString("20,000.00"));
        QCOMPARE(text_of("line_totals"), QString("Net 920,000.00 · VAT 165,600.00 · Total 1,085,600.00"));
        QCOMPARE(gui::press_key(Qt::Key_Insert), QString("line_2_description"));
        QTest::keyClicks(find<QLineEdit>("line_2_description"), "Mistake");
        gui::press_key(Qt::Key_Delete, Qt::AltModifier);
        QVERIFY(!find<QLineEdit>("line_2_description"));
        QVERIFY(dlg->focusWidget());
        QCOMPARE(dlg->focusWidget()->objectName(), QString("line_1_description"));
        QVERIFY(gui::activate(dlg));
        QCOMPARE(gui::keyboard_problems(dlg, 80).join("; "), QString());
        gui::press_key(Qt::Key_Return, Qt::ControlModifier);  // saves
        QVERIFY(!dialog_open());
        auto docs = core::open_documents("Invoice");
        QCOMPARE(docs.size(), std::size_t(1));
        QCOMPARE(docs[0].total, core::Money(1085600));
        auto lines = core::document_lines(docs[0].id);
        QCOMPARE(lines.size(), std::size_t(2));
        QVERIFY(lines[0].item_id.has_value());
        QCOMPARE(core::items()[0].qty, 30.0);
    }

    // A credit note for two of the twenty bags: the dialog lists the invoice's lines.
    void a_credit_note_takes_back_chosen_quantities() {
        core::Id flour = core::add_item("Maize flour", "bag", 30000, 45000, 50);
        core::DocumentInput in;
        in.doc_date = "2026-06-10";
        in.contact_id = customer_;
        core::DocumentLineInput l;
        l.item_id = flour;
        l.qty = 20;
        l.unit_price = *core::Money::parse("45000");
        in.lines = {l};
        core::create_invoice(in);
        auto* s = open();
        table("invoices_table")->selectRow(0);
        s->_credit_note(1);
        QCOMPARE(text_of("field_qty_1"), QString("20"));
        gui::type_into("field_qty_1", "2");
        click("form_save");
        QVERIFY(!dialog_open());
        auto notes = core::open_documents("Credit note");
        QCOMPARE(notes.size(), std::size_t(1));
        QCOMPARE(notes[0].number, std::string("CN-0001"));
        QCOMPARE(notes[0].total, core::Money(106200));
        QCOMPARE(core::items()[0].qty, 32.0);

        // the next note offers what is left of each line
        table("invoices_table")->selectRow(0);
        s->_credit_note(1);
        QCOMPARE(text_of("field_qty_1"), QString("18"));
        QStringList labels;
        for (auto* l : find<QWidget>("form_dialog")->findChildren<QLabel*>()) labels << l->text();
        QVERIFY2(labels.contains("Line 1: Maize flour (18 of 20 bag left, 955,800)"), qPrintable(labels.join(" | ")));
        click("form_cancel");
        // the note is listed on its own tab, from where it is printed, sent and refunded
        s->tabs()->setCurrentIndex(3);
        QTRY_COMPARE(table("credit_notes_table")->rowCount(), 1);
        QCOMPARE(table("credit_notes_table")->item(0, 0)->text(), QString("CN-0001"));
        for (const char* name : {"credit_notes_pay", "credit_notes_print", "credit_notes_send", "credit_notes_files"})
            QVERIFY2(find<QWidget>(name), name);
        QVERIFY(!find<QWidget>("credit_notes_note"));
    }

    // A credit note goes to the customer like an invoice: its PDF attached, the message from
    // the template for any other document, the send kept on the note.
    void a_credit_note_is_sent_with_its_pdf() {
        core::Id who = core::add_contact("Mbale Traders", "Customer", "", "pay@mbale.ug");
        core::Id inv = core::create_invoice("2026-06-01", who, 100000, acc("4010"), 18000, "2026-06-30",
                                            "INV-0061");
        core::CreditNoteInput n;
        n.document_id = inv;
        n.doc_date = "2026-06-05";
        n.reason = "Wrong amount";
        core::Id cn = core::create_credit_note(n);
        book_->mail_program_exits(0);
        auto* s = open();
        s->tabs()->setCurrentIndex(3);
        table("credit_notes_table")->selectRow(0);
        s->_send(3);
        QTRY_COMPARE(core::sent_text(cn), std::string("Sent on 15 June 2026"));
        QCOMPARE(core::sent_text(inv), std::string());
        std::vector<std::string> argv = book_->mail_program_arguments();
        auto attach = std::find(argv.begin(), argv.end(), "--attach");
        QVERIFY(attach != argv.end() && attach + 1 != argv.end());
        std::string pdf = *(attach + 1);
        QVERIFY2(testing_support::pdf_text(pdf).find("CREDIT NOTE") != std::string::npos, pdf.c_str());
        auto expected = core::mail_command(core::document_mail(cn, pdf));
        expected.erase(expected.begin());
        QCOMPARE(argv, expected);
        QCOMPARE(argv.back(), std::string("pay@mbale.ug"));
        auto subject = std::find(argv.begin(), argv.end(), "--subject");
        QVERIFY(subject + 1 != argv.end());
        QVERIFY2(subject[1].find("CN-0001") != std::string::npos, subject[1].c_str());
        QVERIFY2(subject[1].find("UGX 118,000") != std::string::npos, subject[1].c_str());
    }

    // A document in another currency: the dialog takes its code and rate (the book's currency
    // at first), and the list and the payment speak that currency.
    void a_dollar_invoice_is_made_and_paid_from_the_dialogs() {
        core::set_exchange_rate("USD", "2026-06-01", 3700);
        core::Id usd = core::add_account("1030", "Dollar Account", "Asset", "Current Asset", true);
        core::set_account_currency(usd, "USD", "admin");
        auto* s = open();
        s->_dlg_invoice();
        QCOMPARE(text_of("field_currency"), QString("UGX"));
        gui::type_into("field_currency", "USD");
        gui::type_into("field_rate", "3,712.5");
        save_document("Kampala Grain Millers", "1000");
        QVERIFY(!dialog_open());
        auto docs = core::open_documents("Invoice");
        QCOMPARE(docs.size(), std::size_t(1));
        QCOMPARE(docs[0].currency, std::string("USD"));
        QCOMPARE(docs[0].fx_rate, 3712.5);
        QCOMPARE(docs[0].base_total, *core::Money::parse("3712500"));
        QTRY_COMPARE(table("invoices_table")->item(0, 3)->text(), QString("USD 1,000"));

        table("invoices_table")->selectRow(0);
        s->_record_payment(1);
        QCOMPARE(text_of("field_amount"), QString("1,000"));
        pick("field_account", "1030  Dollar Account");
        gui::type_into("field_rate", "seven");
        click("form_save");
        QVERIFY(dialog_open());
        gui::type_into("field_rate", "3750");
        click("form_save");
        QVERIFY(!dialog_open());
        QCOMPARE(core::open_documents("Invoice")[0].status, std::string("Paid"));
        QCOMPARE(core::foreign_balance(usd).base, *core::Money::parse("3750000"));
    }

    // A double-click or Return on a row opens the document: its lines, totals and notes.
    void a_row_opens_its_document_with_its_lines() {
        core::DocumentInput in;
        in.doc_date = "2026-06-10";
        in.contact_id = customer_;
        core::DocumentLineInput a, b;
        a.description = "Milling";
        a.qty = 2.5;
        a.unit_price = *core::Money::parse("1333.33");
        a.discount = core::Money(300);
        b.description = "Delivery";
        b.unit_price = core::Money(20000);
        b.vat_category = "exempt";
        in.lines = {a, b};
        in.number = "INV-0077";
        core::Id inv = core::create_invoice(in);
        core::CreditNoteInput note;
        note.document_id = inv;
        note.doc_date = "2026-06-11";
        note.reason = "Waiver";
        note.lines = {{core::document_lines(inv)[1].id, 1}};
        core::create_credit_note(note);
        open();
        auto* t = table("invoices_table");
        QVERIFY(t);
        t->setFocus();
        t->setCurrentCell(0, 0);
        QTest::keyClick(t, Qt::Key_Return);
        QTRY_VERIFY(find<QWidget>("document_view"));
        auto* lines = find<QTableWidget>("document_view_lines");
        QVERIFY(lines);
        QCOMPARE(lines->rowCount(), 2);
        QCOMPARE(cell(lines, 0, 0), QString("Milling"));
        QCOMPARE(cell(lines, 0, 1), QString("2.5"));
        QCOMPARE(cell(lines, 0, 4), QString("300"));
        QCOMPARE(cell(lines, 0, 6), QString("3,033.33"));
        QCOMPARE(text_of("document_view_totals"),
                 QString("Net UGX 23,033.33 · VAT UGX 546 · Total UGX 23,579.33\n"
                         "Paid UGX 0 · Credited UGX 20,000 · Balance UGX 3,579.33"));
        QVERIFY(text_of("document_view_notes").startsWith("Credit notes: CN-0001 of 2026-06-11"));
        find<QWidget>("document_view")->close();
        // a double-click does the same
        const QPoint at = t->visualItemRect(t->item(0, 1)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(find<QWidget>("document_view"));
        QCOMPARE(text_of("document_view_title"), QString("INV-0077 · Kampala Grain Millers"));
    }

    // A discount is an amount or, with "%", a percentage of the line.
    void a_discount_is_an_amount_or_a_percentage() {
        auto* s = open();
        s->_dlg_invoice();
        gui::type_into("line_0_description", "Milling");
        gui::type_into("line_0_qty", "3");
        gui::type_into("line_0_price", "1,000");
        pick("line_0_vat", "Exempt");
        gui::type_into("line_0_discount", "250");
        QCOMPARE(text_of("line_0_amount"), QString("2,750.00"));
        gui::type_into("line_0_discount", "10%");
        QCOMPARE(text_of("line_0_amount"), QString("2,700.00"));
        gui::type_into("line_0_discount", "ten");
        QCOMPARE(text_of("line_totals"),
                 QString("Line 1: type the discount as an amount or a percentage, e.g. 5000 or 10%."));
        click("form_cancel");
    }

    void a_viewer_has_print_but_no_recording_buttons() {
        core::create_invoice("2026-06-01", customer_, 100000, acc("4010"), 0, "", "INV-0050");
        open("Viewer");
        for (const char* name : {"inv_new_invoice", "inv_new_bill", "inv_new_quote", "quotes_convert",
                                 "invoices_pay", "bills_pay"})
            QVERIFY2(!find<QWidget>(name), name);
        QVERIFY(find<QWidget>("viewer_note"));
        QVERIFY(find<QWidget>("invoices_print"));  // the screen opens on the invoices
        QCOMPARE(table("quotes_table")->rowCount(), 0);
    }

    // "✉ Send" hands the mail program exactly the engine's arguments with the PDF attached and
    // keeps the send; where no mail program answers it says where the PDF is, keeping nothing.
    void send_hands_the_pdf_to_the_mail_program_or_says_where_it_is() {
        core::Id who = core::add_contact("Mbale Traders", "Customer", "", "pay@mbale.ug");
        core::Id id = core::create_invoice("2026-06-01", who, 100000, acc("4010"), 18000, "2026-06-30",
                                           "INV-0060");
        auto* s = open();
        QVERIFY(find<QWidget>("invoices_send"));
        QVERIFY(!find<QWidget>("bills_send"));
        table("invoices_table")->selectRow(0);
        const std::string pdf = book_->dir() + "/pdf/Invoice_INV-0060_2026-06-01.pdf";
        QString note;
        gui::answer_box(&note, QMessageBox::Close);
        s->_send(1);
        QTRY_COMPARE(note, QString::fromStdString(mail_send::not_answered(pdf)));
        QVERIFY(std::filesystem::exists(pdf));
        QCOMPARE(core::sent_text(id), std::string());

        book_->mail_program_exits(0);
        s->_send(1);
        QTRY_COMPARE(core::sent_text(id), std::string("Sent on 15 June 2026"));
        auto argv = core::mail_command(core::document_mail(id, pdf));
        QCOMPARE(argv.front(), std::string("xdg-email"));
        argv.erase(argv.begin());  // the program's own name is not among its arguments
        QCOMPARE(book_->mail_program_arguments(), argv);
        QCOMPARE(book_->mail_program_arguments().back(), std::string("pay@mbale.ug"));
        QCOMPARE(core::audit_log(1)[0].action, std::string("Sent by mail"));

        open("Viewer");  // sending is kept in the book: not for a Viewer
        QVERIFY(!find<QWidget>("invoices_send"));
    }

    void print_writes_the_selected_document_and_without_the_module_there_is_no_button() {
        core::create_bill("2026-06-02", supplier_, 800000, acc("5010"), 144000, "", "B/2026/101");
        auto* s = open();
        s->tabs()->setCurrentIndex(2);
        QVERIFY(find<QWidget>("bills_print"));
        table("bills_table")->selectRow(0);
        QString note;
        gui::answer_box(&note);  // no viewer takes the file offscreen: the screen says where it is
        s->_print(2);
        std::string path = book_->dir() + "/pdf/Bill_B_2026_101_2026-06-02.pdf";
        QTRY_VERIFY(std::filesystem::exists(path));
        std::string text = testing_support::pdf_text(path);
        QVERIFY(text.find("SUPPLIER BILL") != std::string::npos);
        QVERIFY(text.find("Jinja Seed Suppliers") != std::string::npos);
        QTRY_VERIFY2(note.contains(QString::fromStdString(path)), qPrintable(note));
        QCOMPARE(note, QString::fromStdString(pdfs::not_opened(path)));
        // a viewer that takes the file: nothing more is said
        book_->viewer_exits(0);
        std::filesystem::remove(book_->dir() + "/bin/opened");
        s->_print(2);
        QTRY_VERIFY(book_->opened_in_viewer() == std::filesystem::absolute(path).string());
        QTest::qWait(100);
        QVERIFY(!QApplication::activeModalWidget());

        app_.reset();
        use_module(false);
        open();
        for (const char* name : {"quotes_print", "invoices_print", "bills_print"}) {
            app_->nav().screen<InvoicesScreen>()->tabs()->setCurrentIndex(name[0] == 'q'   ? 0
                                                                          : name[0] == 'i' ? 1
                                                                                           : 2);
            QVERIFY2(!find<QWidget>(name), name);
        }
        app_->nav().screen<InvoicesScreen>()->tabs()->setCurrentIndex(0);
        QVERIFY(find<QWidget>("quotes_convert"));
    }

    void search_filters_by_number_or_name_and_headings_sort_by_figure() {
        auto other = core::add_contact("Mbale Coffee Co", "Customer");
        core::create_invoice("2026-06-10", customer_, 900000, acc("4010"), 0, "", "INV-0001");
        core::create_invoice("2026-06-11", other, 10000000, acc("4010"), 0, "", "INV-0002");
        core::create_invoice("2026-06-12", customer_, 50000, acc("4010"), 0, "", "X-3");
        auto* s = open();
        s->tabs()->setCurrentIndex(1);
        auto* t = table("invoices_table");
        QCOMPARE(cell(t, 0, 0), QString("X-3"));  // newest first until a heading is pressed
        // The search hides rows and does not remove them, so rowCount stays the same and each row
        // has to be asked. The names come out in the order shown.
        auto visible = [t] {
            QStringList out;
            for (int r = 0; r < t->rowCount(); ++r)
                if (!t->isRowHidden(r)) out << cell(t, r, 0);
            return out;
        };
        // Matching ignores case: "mbale" finds the contact Mbale Coffee Co, and "inv-" below finds
        // two numbers.
        gui::type_into("invoices_search", "mbale");
        QCOMPARE(visible(), QStringList({"INV-0002"}));
        gui::type_into("invoices_search", "inv-");
        QCOMPARE(visible(), QStringList({"INV-0002", "INV-0001"}));
        gui::type_into("invoices_search", "");
        // By figure the order is 50,000, 900,000, 10,000,000. As text, "10,000,000" would come
        // first and put INV-0002 at the top.
        t->sortItems(3, Qt::AscendingOrder);  // Total, by figure not by text
        QCOMPARE(visible(), QStringList({"X-3", "INV-0001", "INV-0002"}));
        t->sortItems(1, Qt::DescendingOrder);
        QCOMPARE(cell(t, 0, 1), QString("Mbale Coffee Co"));
    }

    void overdue_invoices_are_red() {
        // today is 2026-06-15
        core::create_invoice("2026-05-01", customer_, 1000, acc("4010"), 0, "", "OLD");  // 45 days
        // Only 14 days old, but its due date has passed. The due date decides when there is one.
        core::create_invoice("2026-06-01", customer_, 1000, acc("4010"), 0, "2026-06-10", "LATE");
        core::create_invoice("2026-05-20", customer_, 1000, acc("4010"), 0, "", "RECENT");  // 26 days
        core::create_invoice("2026-06-01", customer_, 1000, acc("4010"), 0, "2026-06-30", "DUE");
        auto paid = core::create_invoice("2026-01-01", customer_, 1000, acc("4010"), 0, "", "PAID");
        // Paid in full. Its January date would otherwise make it the oldest overdue invoice in the
        // table.
        core::pay_document(paid, 1000, acc("1000"), "2026-01-05");
        open()->tabs()->setCurrentIndex(1);
        auto* t = table("invoices_table");
        QStringList red;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->foreground().color() == QColor(theme::RED)) red << cell(t, r, 0);
        // Sorted so that the check does not depend on the order of the table's rows.
        red.sort();
        QCOMPARE(red, QStringList({"LATE", "OLD"}));
    }

    void overdue_rule_edges() {
        struct Case {
            const char *status, *date, *due;
            bool overdue;
        };
        // With a due date, a document is overdue from the day after it. Without one, it is overdue
        // more than 30 days after its own date: 16 May to 15 June is exactly 30, so not yet. A
        // paid document or an unreadable date is not overdue.
        const Case cases[] = {
            {"Open", "2026-05-16", "", false},  // exactly 30 days
            {"Open", "2026-05-15", "", true},   // 31 days
            {"Part", "2026-06-01", "2026-06-14", true},
            {"Open", "2026-06-01", "2026-06-15", false},  // due today
            {"Paid", "2026-01-01", "", false},
            {"Open", "not a date", "", false},
        };
        for (const Case& c : cases)
            QVERIFY2(invoices::overdue(c.status, c.date, c.due, "2026-06-15") == c.overdue, c.date);
    }
};

// Builds the program's main around this class, creating the QApplication that the widgets need
// before any of them exists.
QTEST_MAIN(Invoices)
#include "test_invoices.moc"
