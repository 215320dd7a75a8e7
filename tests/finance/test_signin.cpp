// Sign-in, navigation by role, signing out, the demo book, first-run setup and first admin.
#include <QCheckBox>
#include <QInputDialog>
#include <QStyle>
#include <fstream>

#include "gui_fixture.h"
#include "pg_cluster.h"
#include "shared_book.h"
#include "quorvel.h"

using gui::click;
using gui::find;
using gui::text_of;

class SignIn : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    // Opens the App at the sign-in screen without signing in. The database is prepared first
    // because the App reads it while it is built. Calling this again replaces the App, so a
    // reference from an earlier call is no longer valid.
    App& start() {
        core::init_db();
        app_ = std::make_unique<App>();
        app_->show();
        return *app_;
    }
    // Counts the entries of the navigation table that have a button on the screen; an entry closed
    // to the role has none and adds 0.
    static int nav_count() {
        int n = 0;
        for (const auto& e : nav_entries())
            n += find<FlatButton>(QString("nav_%1").arg(e.key)) ? 1 : 0;
        return n;
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    // The test object outlives its slots, so both are released here, and the App goes first
    // because it uses the book.
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void password_sign_in_and_its_failure() {
        core::set_setting("company_name", "Test Farm Ltd");
        App& app = start();
        QCOMPARE(text_of("username"), QString("admin"));
        QCOMPARE(find<QLineEdit>("password")->echoMode(), QLineEdit::Password);
        QCOMPARE(find<QLineEdit>("password")
                     ->style()
                     ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                 find<QLineEdit>("password")),
                 0x2022);
        find<QCheckBox>("show_password")->setChecked(true);
        QCOMPARE(find<QLineEdit>("password")->echoMode(), QLineEdit::Normal);
        find<QCheckBox>("show_password")->setChecked(false);
        QCOMPARE(find<QLineEdit>("password")->echoMode(), QLineEdit::Password);

        gui::type_into("password", "wrong");
        click("signin_button");
        QCOMPARE(text_of("signin_message"), QString("Wrong username or password."));
        QVERIFY(!app.session().user());
        QCOMPARE(text_of("password"), QString("wrong"));  // entries keep their text

        gui::type_into("username", "  admin ");
        gui::type_into("password", gui::ADMIN_PASSWORD);
        QTest::keyClick(find<QLineEdit>("password"), Qt::Key_Return);
        QTRY_VERIFY(app.session().user().has_value());
        QCOMPARE(*app.session().user(), std::string("admin"));
        QTRY_COMPARE(app.nav().current(), std::optional<std::string>("dashboard"));
        QCOMPARE(core::audit_log(5).front().action, std::string("Signed in"));
    }

    void return_signs_in_and_a_broken_book_gets_an_error_box() {
        core::set_setting("company_name", "Test Farm Ltd");
        App& app = start();
        QVERIFY(gui::activate(&app));  // on a real display the focus is the active window's
        QTest::keyClicks(find<QLineEdit>("username"), "admin");  // typed over the name filled in
        QCOMPARE(text_of("username"), QString("admin"));
        QTest::keyClick(find<QLineEdit>("username"), Qt::Key_Return);
        QVERIFY(find<QLineEdit>("password")->hasFocus());
        gui::type_into("password", gui::ADMIN_PASSWORD);
        core::close_db();  // the book is replaced by something unreadable behind the screen
        { std::ofstream(core::db_path(), std::ios::trunc) << "not a book at all, just text"; }
        QString error;
        gui::answer_box(&error);
        QTest::keyClick(find<QLineEdit>("password"), Qt::Key_Return);
        QTRY_VERIFY(!error.isEmpty());
        QVERIFY(!app.session().user());
    }

    void pin_button_appears_only_with_a_pin_and_pin_failures() {
        core::init_db();
        core::add_user("mary", gui::USER_PASSWORD, "Mary", "Accountant");
        App& app = start();
        QVERIFY(!find<FlatButton>("pin_button"));
        core::set_pin("mary", "2468");
        app.show_signin();
        QVERIFY(find<FlatButton>("pin_button"));

        QString warning;
        gui::when_modal<QInputDialog>([&warning](QInputDialog* d) {
            d->setTextValue("1111");
            gui::answer_box(&warning);
            d->accept();
        });
        click("pin_button");
        QCOMPARE(warning, QString("PIN not recognised."));
        QVERIFY(!app.session().user());

        gui::when_modal<QInputDialog>([](QInputDialog* d) { d->reject(); });
        click("pin_button");
        QVERIFY(!app.session().user());

        gui::when_modal<QInputDialog>([](QInputDialog* d) {
            QCOMPARE(d->windowTitle(), QString(core::APP_NAME));
            QVERIFY(d->width() >= theme::title_room());  // the title shows whole
            QCOMPARE(d->labelText(), QString("Enter your PIN"));
            d->setTextValue("2468");
            d->accept();
        });
        click("pin_button");
        QTRY_VERIFY(app.session().user().has_value());
        QCOMPARE(*app.session().user(), std::string("mary"));
        QCOMPARE(app.session().role(), std::string("Accountant"));
    }

    void navigation_entries_follow_the_role() {
        core::init_db();
        core::set_setting("company_name", "Test Farm Ltd");
        struct Case {
            const char* name;
            const char* role;
            int entries;
        };
        for (Case c : {Case{"viewer1", "Viewer", 11}, Case{"acct1", "Accountant", 11},
                       Case{"boss", "Admin", 12}}) {
            core::add_user(c.name, gui::USER_PASSWORD, "", c.role);
            App& app = start();
            gui::sign_in(app, c.name, gui::USER_PASSWORD);
            QCOMPARE(nav_count(), c.entries);
            QCOMPARE(find<FlatButton>("nav_users") != nullptr, c.entries == 12);
            QCOMPARE(text_of("user_line"), QString("   👤 %1 · %2").arg(c.name, c.role));
            QCOMPARE(find<QWidget>("sidebar")->width(), 248);
        }
    }

    void navigation_marks_the_selected_entry() {
        app_ = gui::signed_in_app();
        app_->nav().go("taxes");
        QCOMPARE(app_->nav().current(), std::optional<std::string>("taxes"));
        QCOMPARE(find<FlatButton>("nav_taxes")->background(), theme::TEAL);
        QCOMPARE(find<FlatButton>("nav_dashboard")->background(), theme::DARK);
        QCOMPARE(text_of("header_title"), QString("🧮  Taxes"));
    }

    void signing_out_writes_the_audit_entry_and_returns_to_sign_in() {
        app_ = gui::signed_in_app();
        find<QWidget>("main_window")->resize(1400, 900);
        click("signout");
        QVERIFY(!app_->session().user());
        QTRY_VERIFY(find<QLineEdit>("username"));
        QCOMPARE(text_of("username"), QString("admin"));
        auto log = core::audit_log(1);
        QCOMPARE(log.front().action, std::string("Signed out"));
        QCOMPARE(log.front().username, std::string("admin"));
        // the box stays centred in a resized window
        QWidget* box = find<QWidget>("signin_box");
        QWidget* screen = find<QWidget>("signin_screen");
        QTRY_VERIFY(qAbs(box->x() + box->width() / 2 - screen->width() / 2) <= 1);
        QVERIFY(qAbs(box->y() + box->height() / 2 - int(screen->height() * 0.42)) <= 1);
    }

    void demo_opens_signed_in_and_leaves() {
        // with the installation's administrator in the demo book, and with no user at all
        for (bool admin : {true, false}) {
            app_.reset();
            book_.reset();  // the book before goes first: it unpins the clock
            book_ = std::make_unique<gui::Book>(admin);
            core::set_setting("company_name", "Real Farm");
            App& app = start();
            if (!admin) {  // the real book asks for its administrator first
                QTRY_VERIFY(find<QDialog>("first_admin_dialog"));
                find<QDialog>("first_admin_dialog")->close();
            }
            QVERIFY(!find<QLabel>("demo_banner"));
            click("open_demo");
            QVERIFY(core::in_demo());
            QTRY_VERIFY(app.session().user().has_value());  // no password asked
            QCOMPARE(app.session().role(), std::string("Admin"));
            QVERIFY(!find<QDialog>("first_admin_dialog"));
            QCOMPARE(text_of("demo_badge"), QString(" 🎭 DEMO — sandbox data "));
            QCOMPARE(text_of("demo_shell_banner"),
                     QString("🎭  DEMO COMPANY — sandbox data, signed in without a password"));
            QVERIFY(!core::verify_login(*app.session().user(), ""));  // no empty or known password
            QVERIFY(!core::verify_login(*app.session().user(), "admin"));
            QTRY_COMPARE(app.nav().current(), std::optional<std::string>("dashboard"));

            click("signout");  // the demo's sign-in screen
            QTRY_VERIFY(find<QLabel>("demo_banner"));
            QCOMPARE(text_of("demo_banner"),
                     QString("🎭  DEMO COMPANY — your real records are untouched"));
            QVERIFY(text_of("signin_company") != QString("Real Farm"));
            click("leave_demo");
            QVERIFY(!core::in_demo());
            QTRY_VERIFY(find<FlatButton>("open_demo"));
            QCOMPARE(text_of("signin_company"), QString("Real Farm"));

            click("open_demo");  // leaving straight from the shell
            QTRY_VERIFY(app.session().user().has_value());
            click("leave_demo");
            QVERIFY(!core::in_demo());
            QVERIFY(!app.session().user());
            QTRY_VERIFY(find<FlatButton>("open_demo"));
        }
    }

    void first_run_setup_refuses_stores_and_closes() {
        App& app = start();
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
        QTRY_VERIFY(find<QDialog>("setup_dialog"));
        QVERIFY(!app.nav().current());  // the content area stays empty behind it
        QCOMPARE(text_of("setup_currency"), QString("UGX"));
        QCOMPARE(text_of("setup_fy_start"), QString::fromStdString(core::fy_start()));
        QWidget* dlg = find<QDialog>("setup_dialog");
        QCOMPARE(dlg->y(), app.y() + 50);
        QCOMPARE(dlg->x(), app.x() + std::max(0, (app.width() - 500) / 2));

        gui::type_into("setup_company_name", "   ");
        click("setup_start");
        QCOMPARE(text_of("setup_message"), QString("Please enter a business name."));
        QVERIFY(!core::get_setting("company_name"));

        gui::type_into("setup_company_name", "  Kigezi Farms ");
        gui::type_into("setup_tin", "1000123456");
        for (const char* currency : {"", "Shillings"}) {  // the engine's refusal, nothing stored
            gui::type_into("setup_currency", currency);
            click("setup_start");
            QCOMPARE(text_of("setup_message"), QString("Choose the book's currency, e.g. UGX."));
            QVERIFY(!core::get_setting("company_name"));
        }
        gui::type_into("setup_currency", "ugx");
        click("setup_start");
        QTRY_VERIFY(!find<QDialog>("setup_dialog"));
        QCOMPARE(app.nav().current(), std::optional<std::string>("dashboard"));
        QCOMPARE(*core::get_setting("company_name"), std::string("Kigezi Farms"));
        QCOMPARE(*core::get_setting("currency"), std::string("UGX"));
        QCOMPARE(*core::get_setting("tin"), std::string("1000123456"));
        QCOMPARE(*core::get_setting("phone"), std::string(""));
        QCOMPARE(*core::get_setting("address"), std::string(""));
        QCOMPARE(*core::get_setting("fy_start"), core::fy_start());
    }

    void a_viewer_cannot_store_the_business_details() {
        core::init_db();
        core::add_user("viv", gui::USER_PASSWORD, "Viv", "Viewer");
        App& app = start();
        gui::sign_in(app, "viv", gui::USER_PASSWORD);
        QTRY_VERIFY(find<QDialog>("setup_dialog"));
        gui::type_into("setup_company_name", "Kigezi Farms");
        click("setup_start");
        QCOMPARE(text_of("setup_message"), QString(core::VIEWER_REFUSAL));
        QVERIFY(!core::get_setting("company_name"));
        QVERIFY(find<QDialog>("setup_dialog"));
    }

    void first_run_setup_closed_stores_nothing_and_returns() {
        App& app = start();
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
        QTRY_VERIFY(find<QDialog>("setup_dialog"));
        find<QDialog>("setup_dialog")->close();
        QTRY_VERIFY(!find<QDialog>("setup_dialog"));
        QVERIFY(!core::get_setting("company_name"));
        QVERIFY(!app.nav().current());
        click("signout");
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
        QTRY_VERIFY(find<QDialog>("setup_dialog"));
    }

    void signing_out_before_the_setup_opens_leaves_it_closed() {
        App& app = start();
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
        click("signout");  // before the setup's delay has run out
        bool later = false;
        // Something that must not happen can only be checked after waiting for it. The 400 ms have
        // to stay longer than the setup's own delay, or the test would look too early and prove
        // nothing.
        QTimer::singleShot(400, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!find<QDialog>("setup_dialog"));
        QVERIFY(find<QLineEdit>("username"));
    }

    void due_recurring_posts_at_sign_in_with_a_box() {
        core::init_db();
        core::set_setting("company_name", "Test Farm Ltd");
        auto id = [](const char* code) { return core::account_by_code(code)->id; };
        core::add_recurring("Expense", "Rent", 300000, id("5200"), id("1000"), 1);
        core::add_recurring("Income", "Lease income", 100000, id("4020"), id("1000"), 1);
        App& app = start();
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
        QString text;
        gui::answer_box(&text);
        QTRY_COMPARE(text, QString("2 recurring transaction(s) were posted automatically."));
        QCOMPARE(core::recent_journals(10).size(), std::size_t(2));
        QCOMPARE(text_of("card_value_cash"), QString("UGX -200,000"));  // drawn with both entries
    }

    void a_book_without_users_asks_for_the_first_admin_password() {
        book_.reset();
        book_ = std::make_unique<gui::Book>(false);
        App& app = start();
        QTRY_VERIFY(find<QDialog>("first_admin_dialog"));
        click("admin_save");
        QCOMPARE(text_of("admin_message"), QString("Choose a password for the administrator."));
        gui::type_into("admin_pw1", "s3cret");
        gui::type_into("admin_pw2", "s3cret");
        click("admin_save");
        QCOMPARE(text_of("admin_message"), QString(core::PASSWORD_TOO_WEAK));
        gui::type_into("admin_pw1", "s3cret-word");
        gui::type_into("admin_pw2", "s3cret-typo");
        click("admin_save");
        QCOMPARE(text_of("admin_message"), QString("The two passwords differ."));
        QVERIFY(core::list_users().empty());
        gui::type_into("admin_pw2", "s3cret-word");
        click("admin_save");
        QTRY_VERIFY(!find<QDialog>("first_admin_dialog"));
        gui::sign_in(app, "admin", "s3cret-word");
        QCOMPARE(app.session().role(), std::string("Admin"));
    }

    void closing_the_first_admin_dialog_explains_and_offers_it_again() {
        book_.reset();
        book_ = std::make_unique<gui::Book>(false);
        App& app = start();
        QTRY_VERIFY(gui::activate(find<QDialog>("first_admin_dialog")));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<QDialog>("first_admin_dialog"));
        const QString why("No administrator yet: choose a password first.");
        QCOMPARE(text_of("signin_message"), why);
        gui::type_into("password", "anything");
        click("signin_button");
        QCOMPARE(text_of("signin_message"), why);  // not "Wrong username or password."

        click("choose_admin");
        QTRY_VERIFY(gui::activate(find<QDialog>("first_admin_dialog")));
        gui::type_into("admin_pw1", "s3cret-word");
        gui::type_into("admin_pw2", "s3cret-word");
        gui::press_key(Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!find<QDialog>("first_admin_dialog"));
        QTRY_VERIFY(!find<QWidget>("choose_admin"));  // drawn again, nothing to explain
        QCOMPARE(text_of("signin_message"), QString());
        gui::sign_in(app, "admin", "s3cret-word");
    }

    void tab_reaches_the_button_of_each_sign_in_dialog() {
        struct Case {
            bool admin;
            const char* dialog;
            QStringList order;
        };
        // Each order begins and ends with the same field, so the walk also proves that Tab comes
        // round from the button to the first field.
        const Case cases[] = {
            {false, "first_admin_dialog", {"admin_pw1", "admin_pw2", "admin_save", "admin_pw1"}},
            {true,
             "setup_dialog",
             {"setup_company_name", "setup_currency", "setup_fy_start", "setup_tin", "setup_phone",
              "setup_address", "setup_start", "setup_company_name"}},
        };
        for (const Case& c : cases) {
            app_.reset();
            book_.reset();
            book_ = std::make_unique<gui::Book>(c.admin);
            App& app = start();
            if (c.admin) gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);
            QTRY_VERIFY(gui::activate(find<QDialog>(c.dialog)));
            if (c.admin) gui::type_into("setup_company_name", "Kigezi");
            // The first name is the field that has the focus at the start, so the number of Tab
            // presses is one less than the names: 3 for the first dialog, 7 for the second.
            QCOMPARE(gui::tab_walk(static_cast<int>(c.order.size()) - 1), c.order);
            // The first-admin dialog has no such field; find then returns null and the rest is
            // skipped.
            if (auto* name = find<QLineEdit>("setup_company_name")) {
                // coming round to the business name selects nothing: typing adds to it
                QVERIFY(!name->hasSelectedText());
                // The keys go in at the cursor, so "Kigezi" becomes "Kigezi Farms". Had Tab
                // selected the text, typing would have replaced it and left only " Farms".
                QTest::keyClicks(name, " Farms");
                QCOMPARE(name->text(), QString("Kigezi Farms"));
                gui::press_key(Qt::Key_Return, Qt::ControlModifier);  // Ctrl+Return starts
                QTRY_VERIFY(!find<QDialog>("setup_dialog"));
                QCOMPARE(*core::get_setting("company_name"), std::string("Kigezi Farms"));
            }
        }
    }

    // A shared book opens from the sign-in screen by its server, database and user: a server
    // that is not there is said in the dialog, which stays open; the book opened is shown
    // without any password, remembered for next time, and the book on this computer opens
    // again from there.
    void a_shared_book_opens_from_the_sign_in_screen_and_the_local_one_again() {
        core::set_setting("company_name", "Local Farm");
        const std::string local = core::db_path();
        App& app = start();
        const core::SharedBookParts parts =
            core::shared_book_parts(testing_support::PgCluster::get().fresh_database());
        QString refusal;
        gui::when_modal<QDialog>([&](QDialog* dlg) {
            QCOMPARE(dlg->objectName(), QString("shared_book_dialog"));
            QVERIFY(!find<QWidget>("shared_recent"));  // nothing opened before
            gui::type_into("shared_server", "/nonexistent-socket-folder");
            gui::type_into("shared_database", QString::fromStdString(parts.database));
            gui::type_into("shared_user", QString::fromStdString(parts.user));
            click("shared_open");
            refusal = text_of("shared_message");
            gui::type_into("shared_server", QString::fromStdString(parts.server));
            click("shared_open");
        });
        click("open_shared_book");
        QTRY_VERIFY(find<QWidget>("open_local_book"));
        QVERIFY(refusal.startsWith("The shared book cannot be opened: postgresql:///" +
                                   QString::fromStdString(parts.database)));
        QVERIFY(core::is_server_book(core::db_path()));
        QCOMPARE(core::shared_book_parts(core::db_path()), parts);
        QCOMPARE(text_of("signin_book"), "Shared book:  " + QString::fromStdString(core::db_path()));
        QCOMPARE(shared_book::recent(), QStringList{QString::fromStdString(core::db_path())});
        gui::sign_in(app, "admin", gui::ADMIN_PASSWORD);  // the new book's own administrator
        QVERIFY(app.session().user().has_value());
        app.sign_out();

        click("open_local_book");
        QTRY_VERIFY(find<QWidget>("open_shared_book"));
        QCOMPARE(core::db_path(), local);
        QCOMPARE(*core::get_setting("company_name"), std::string("Local Farm"));
    }
};

QTEST_MAIN(SignIn)
#include "test_signin.moc"
