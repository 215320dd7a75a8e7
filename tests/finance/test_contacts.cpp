// The customers and suppliers screen: active contacts in name order, the add dialog, and a
// Viewer who may look but not add.
#include <QComboBox>
#include <QTableWidget>
#include <filesystem>

#include "contacts.h"
#include "gui_fixture.h"
#include "pdf_loader.h"
#include "quorvel.h"
#include "store/store.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {
// Looked up on each call, so no pointer is held across a redraw.
QTableWidget* table() {
    return find<QTableWidget>("contacts_table");
}
QStringList names() {
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r) out << table()->item(r, 0)->text();
    return out;
}
}  // namespace

class Contacts : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    // The tests add their contacts before calling this, so the first drawing of the table already
    // has them.
    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        QVERIFY(gui::open_screen(*app_, "contacts"));
        QTRY_VERIFY(table());
    }

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        pdfs::reload(PDF_MODULE);
    }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void active_contacts_in_name_order_and_a_new_one_in_place() {
        // Entered in reverse name order, so the expected list can come only from sorting.
        core::add_contact("Zawadi Traders", "Supplier", "0772", "", "TIN9");
        core::add_contact("Amos Farm", "Customer");
        core::Id gone = core::add_contact("Gone Ltd", "Both");
        // Switched off, not deleted: the row stays in the book and the screen has to leave it out.
        core::ex("UPDATE contacts SET active = 0 WHERE id = ?", {gone});
        open();
        QCOMPARE(names(), QStringList({"Amos Farm", "Zawadi Traders"}));
        // Row 1 is Zawadi Traders. The columns are name, kind, phone and TIN.
        QCOMPARE(table()->item(1, 1)->text(), QString("Supplier"));
        QCOMPARE(table()->item(1, 3)->text(), QString("TIN9"));

        click("btn_add_contact");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QComboBox>("field_kind")->currentText(), QString("Customer"));
        // The name is still empty, so the save is refused and the form stays open for the entries
        // below.
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter a name."));
        // The spaces around the name are dropped on saving, as the list below shows.
        gui::type_into("field_name", "  Mukono Dairy ");
        find<QComboBox>("field_kind")->setCurrentText("Both");
        gui::type_into("field_phone", "0700 111222");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        // The new contact sorts between the other two, so its details are read from row 1.
        QCOMPARE(names(), QStringList({"Amos Farm", "Mukono Dairy", "Zawadi Traders"}));
        QCOMPARE(table()->item(1, 1)->text(), QString("Both"));
        QCOMPARE(table()->item(1, 2)->text(), QString("0700 111222"));
    }

    void a_viewer_looks_but_does_not_add() {
        core::add_contact("Amos Farm");
        open("Viewer");
        QVERIFY(!find<QWidget>("btn_add_contact"));
        QCOMPARE(names(), QStringList({"Amos Farm"}));
        app_->nav().screen<ContactsScreen>()->_dlg_contact();
        gui::type_into("field_name", "Sneaky");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        QCOMPARE(core::contacts().size(), std::size_t(1));
    }

    // The selected customer's statement of today goes to the mail program and is kept.
    void a_statement_is_sent_for_the_selected_customer() {
        core::Id who = core::add_contact("Amos Farm", "Customer", "", "amos@farm.ug");
        core::create_invoice("2026-06-01", who, 50000, core::account_by_code("4010")->id);
        book_->mail_program_exits(0);
        open();
        table()->selectRow(0);
        app_->nav().screen<ContactsScreen>()->_send_statement();
        QTRY_COMPARE(core::audit_log(1)[0].action, std::string("Sent by mail"));
        auto argv = book_->mail_program_arguments();
        QCOMPARE(argv.back(), std::string("amos@farm.ug"));
        QCOMPARE(argv.at(2), std::string("Statement of account from Test Farm Ltd, UGX 50,000 owed on 15 June 2026"));
        QVERIFY(std::filesystem::exists(argv.at(argv.size() - 2)));
    }
};

QTEST_MAIN(Contacts)
#include "test_contacts.moc"
