// The users screen: administrators only (the screen checks too), the PIN column, adding
// and changing users with the engine's guards, and the session following a renamed user.
#include <QComboBox>
#include <QTableWidget>

#include "gui_fixture.h"
#include "quorvel.h"
#include "store/store.h"
#include "users.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {
QTableWidget* table() {
    return find<QTableWidget>("users_table");
}
UsersScreen* screen() {
    return find<UsersScreen>("screen_users");
}
int row_of(const QString& username) {
    for (int r = 0; r < table()->rowCount(); ++r)
        if (table()->item(r, 0)->text() == username) return r;
    return -1;
}
core::Id id_of(const std::string& username) {
    return core::get_user(username)->id;
}
void fill(const std::vector<std::pair<QString, QString>>& values) {
    for (const auto& [field, text] : values) gui::type_into("field_" + field, text);
}
void choose(const QString& field, const QString& text) {
    auto* c = find<QComboBox>("field_" + field);
    QVERIFY2(c, qPrintable(field));
    c->setCurrentText(text);
}
std::string last_action() {
    auto log = core::audit_log(1);
    return log.empty() ? "" : log[0].action + ":" + log[0].details;
}
}  // namespace

class Users : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    // Signs in with the given role and goes through the real navigation. Users that should be in
    // the first drawing have to be added before this call.
    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        QVERIFY(gui::open_screen(*app_, "users"));
        QTRY_VERIFY(table());
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        // The app is dropped before the book, since its screens read from it.
        app_.reset();
        book_.reset();
    }

    void lists_every_user_with_only_a_pin_mark() {
        core::add_user("zed", gui::USER_PASSWORD, "Zed Z", "Viewer", "2468");
        core::add_user("amina", gui::USER_PASSWORD, "", "Accountant");
        core::update_user(id_of("amina"), {}, {}, {}, {}, {}, false);
        open();
        QCOMPARE(table()->rowCount(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r) names << table()->item(r, 0)->text();
        QCOMPARE(names, QStringList({"admin", "amina", "zed"}));
        int z = row_of("zed"), a = row_of("amina");
        QCOMPARE(table()->item(z, 3)->text(), QString("✓"));
        QCOMPARE(table()->item(a, 3)->text(), QString("—"));
        QCOMPARE(table()->item(a, 4)->text(), QString("No"));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                QVERIFY(!table()->item(r, c)->text().contains("argon2"));
    }

    void only_an_admin_gets_the_screen_and_its_dialogs() {
        app_ = gui::signed_in_as("Accountant");
        QVERIFY(!find<QWidget>("nav_users"));
        QVERIFY(!gui::open_screen(*app_, "users"));  // the navigation refuses the key
        auto* s = new UsersScreen(app_->desk());     // built some other way, it shows no accounts
        app_->nav().content()->addWidget(s);
        app_->nav().content()->setCurrentWidget(s);
        s->refresh();
        QCOMPARE(text_of("users_admin_only"), QString(core::ADMIN_ONLY));
        QVERIFY(!table() && !find<QWidget>("btn_add_user"));
        s->_dlg_add_user();
        fill({{"username", "sneaky"}, {"password", "p"}, {"password2", "p"}});
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::ADMIN_ONLY));
        click("form_cancel");
        QVERIFY(!core::get_user("sneaky"));
    }

    void add_user_checks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "" << gui::USER_PASSWORD << gui::USER_PASSWORD << "" << "Enter username and password.";
        QTest::newRow("no password") << "amina" << "" << "" << "" << "Enter username and password.";
        QTest::newRow("typed differently") << "amina" << "pw1" << "pw2" << ""
                                           << "The two passwords differ.";
        QTest::newRow("taken name") << "admin" << gui::USER_PASSWORD << gui::USER_PASSWORD << ""
                                    << "That username already exists.";
        QTest::newRow("short password") << "amina" << "nine-char" << "nine-char" << ""
                                        << core::PASSWORD_TOO_WEAK;
        QTest::newRow("the user name") << "amina-farm" << "amina-farm" << "amina-farm" << ""
                                       << core::PASSWORD_TOO_WEAK;
        QTest::newRow("PIN of another user") << "amina" << gui::USER_PASSWORD << gui::USER_PASSWORD << "1357"
                                             << "That PIN is already in use — choose another.";
    }
    void add_user_checks() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        core::set_pin("admin", "1357");
        open();
        int before = static_cast<int>(core::audit_log().size());
        click("btn_add_user");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        fill({{"username", name}, {"password", password}, {"password2", repeat}, {"pin", pin}});
        click("form_save");
        QCOMPARE(text_of("form_error"), message);
        QVERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(static_cast<int>(core::audit_log().size()), before);
        QCOMPARE(table()->rowCount(), 1);
    }

    void a_new_user_starts_as_accountant() {
        open();
        click("btn_add_user");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QComboBox>("field_role")->currentText(), QString("Accountant"));
        QCOMPARE(find<QLineEdit>("field_password")->echoMode(), QLineEdit::Password);
        fill({{"username", " amina "}, {"password", gui::USER_PASSWORD}, {"password2", gui::USER_PASSWORD}, {"pin", "2222"}});
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(core::get_user("amina")->role, "Accountant");
        QCOMPARE(last_action(), "Added user:amina");
        QCOMPARE(table()->item(row_of("amina"), 3)->text(), QString("✓"));
        QCOMPARE(core::verify_pin("2222")->username, "amina");
    }

    void the_last_active_admin_stays() {
        open();
        screen()->edit_user(id_of("admin"));
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        choose("active", "No");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("At least one active Admin must remain."));
        choose("active", "Yes");
        choose("role", "Viewer");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("At least one active Admin must remain."));
        click("form_cancel");
        QCOMPARE(core::get_user("admin")->role, "Admin");
        QCOMPARE(last_action(), "Signed in:");
    }

    void blank_entries_keep_and_the_pin_can_be_removed() {
        core::add_user("amina", "old-secret-pw", "Amina", "Accountant", "1234");
        open();
        table()->selectRow(row_of("amina"));
        screen()->_dlg_edit_user();
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(text_of("field_username"), QString("amina"));
        QCOMPARE(find<QComboBox>("field_active")->currentText(), QString("Yes"));
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QVERIFY(core::verify_login("amina", "old-secret-pw"));
        QCOMPARE(core::verify_pin("1234")->username, "amina");
        QCOMPARE(table()->item(row_of("amina"), 3)->text(), QString("✓"));

        screen()->edit_user(id_of("amina"));
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        choose("remove_pin", "Yes");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QVERIFY(!core::verify_pin("1234"));
        QCOMPARE(table()->item(row_of("amina"), 3)->text(), QString("—"));
        QCOMPARE(last_action(), "Edited user:amina");

        screen()->edit_user(id_of("amina"));  // no PIN: nothing to remove
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QVERIFY(!find<QComboBox>("field_remove_pin"));
        choose("active", "No");
        fill({{"password", "new-secret-pw"}, {"password2", "new-secret-pw"}});
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(table()->item(row_of("amina"), 4)->text(), QString("No"));
        QVERIFY(!core::verify_login("amina", "new-secret-pw"));  // inactive
        core::update_user(id_of("amina"), {}, {}, {}, {}, {}, true);
        QVERIFY(core::verify_login("amina", "new-secret-pw"));
    }

    void an_unknown_stored_role_is_kept() {
        core::ex("INSERT INTO users(username, password_hash, role) VALUES ('old', ?, 'Clerk')",
                 {core::hash_pw("p")});
        open();
        screen()->edit_user(id_of("old"));
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QComboBox>("field_role")->currentText(), QString("Clerk"));
        gui::type_into("field_full_name", "Old Hand");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(core::get_user("old")->role, "Clerk");
        QCOMPARE(core::get_user("old")->full_name, "Old Hand");
        QCOMPARE(users::role_choices("Viewer"), core::ROLES);
    }

    void a_taken_name_changes_nothing() {
        core::add_user("amina", gui::USER_PASSWORD);
        open();
        screen()->edit_user(id_of("amina"));
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_username", "admin");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("That username already exists."));
        click("form_cancel");
        QVERIFY(core::get_user("amina"));
        QCOMPARE(last_action(), "Signed in:");
    }

    void renaming_yourself_updates_the_session() {
        core::add_user("second", gui::USER_PASSWORD, "", "Admin");
        open();
        screen()->edit_user(id_of("admin"));
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_username", "boss");
        fill({{"password", "secret-one-1"}, {"password2", "secret-one-1"}, {"pin", "9999"}});
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(app_->session().user(), std::optional<std::string>("boss"));
        QTRY_VERIFY(text_of("user_line").contains("boss"));
        QVERIFY(table());  // still an Admin: the users screen again
        auto entry = core::audit_log(1).at(0);
        QCOMPARE(entry.details, "boss");
        QCOMPARE(entry.username, "admin");
        for (const auto& r : core::audit_log())
            QVERIFY(r.details.find("secret-one-1") == std::string::npos &&
                    r.details.find("9999") == std::string::npos);

        screen()->edit_user(id_of("boss"));  // demoting yourself leaves the screen
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        choose("role", "Accountant");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(app_->session().role(), std::string("Accountant"));
        QTRY_VERIFY(!find<QWidget>("nav_users"));
        QCOMPARE(app_->nav().current(), std::optional<std::string>("dashboard"));
    }
};

// The test class is defined in this .cpp file, so the moc file included below has to follow it to
// supply the code that Q_OBJECT declares.
QTEST_MAIN(Users)
#include "test_users.moc"
