// The settings screen: business details saved together with their checks, what each role
// sees, the online settings and actions against a real HTTPS server on 127.0.0.1, the
// restore's question and return to sign-in, the update box and the erase dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QRadioButton>
#include <openssl/evp.h>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "erase_dialog.h"
#include "flat.h"
#include "gui_fixture.h"
#include "online/https.h"
#include "https_server.h"
#include "quorvel.h"
#include "settings.h"

using gui::click;
using gui::find;
using gui::text_of;
namespace fs = std::filesystem;

namespace {
// Returns null while the settings screen is not shown, so callers can wait on it or test that it
// is still there.
SettingsScreen* screen() {
    return find<SettingsScreen>("screen_settings");
}
// Binary mode hands back the bytes unchanged, which a database file needs before it is encoded. A
// file that cannot be opened gives an empty string.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

class Settings : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    std::unique_ptr<testing_support::HttpsServer> server_;

    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        QVERIFY(gui::open_screen(*app_, "settings"));
        QTRY_VERIFY(screen());
    }
    // A real HTTPS server whose CA the engine trusts as an installed bundle (SSL_CERT_FILE).
    void serve() {
        auto pki = testing_support::make_pki();
        testing_support::write_text(book_->dir() + "/cacert.pem", pki.ca_cert);
        core::_tls_reload();
        server_ = std::make_unique<testing_support::HttpsServer>(pki, book_->dir());
    }
    void save_online(const QString& server, const QString& shop, const QString& token) {
        gui::type_into("online_server", server);
        gui::type_into("online_shop", shop);
        gui::type_into("online_token", token);
        QString info;
        gui::answer_box(&info);
        click("btn_online_save");
        QTRY_COMPARE(info, QString("Online settings saved."));
    }
    // Answers a question with Yes, then the box that follows with OK; hands back both texts.
    std::pair<QString, QString> press_yes_then_ok(const QString& button) {
        auto texts = std::make_shared<std::pair<QString, QString>>();
        gui::when_modal<QMessageBox>([texts](QMessageBox* box) {
            texts->first = box->text();
            gui::answer_box(&texts->second);
            box->button(QMessageBox::Yes)->click();
        });
        click(button);
        if (!QTest::qWaitFor([&] { return !texts->second.isEmpty(); }, 10000)) return {};
        return *texts;
    }
    QString press(const QString& button, QMessageBox::StandardButton answer = QMessageBox::Ok) {
        QString text;
        gui::answer_box(&text, answer);
        click(button);
        if (!QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000)) return "<no box>";
        return text;
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        server_.reset();
        core::set_online_config("", "", "", false);  // the token leaves the credential store
        book_.reset();
    }

    void save_keeps_required_values_and_clears_others() {
        core::set_setting("phone", "0772 000");
        open();
        QCOMPARE(text_of("set_currency"), QString("UGX"));
        QCOMPARE(text_of("set_invoice_footer"), QString("Thank you for your business."));
        QCOMPARE(text_of("set_phone"), QString("0772 000"));
        QVERIFY(text_of("data_path").endsWith(QString::fromStdString(core::db_path())));
        gui::type_into("set_currency", "  ");
        gui::type_into("set_phone", "");
        gui::type_into("set_company_name", " Mukono Dairy ");
        QCOMPARE(press("btn_save_settings"), QString("Choose the book's currency, e.g. UGX."));
        QCOMPARE(core::get_setting("phone"), "0772 000");  // nothing of a refused save
        gui::type_into("set_currency", "UGX");
        QCOMPARE(press("btn_save_settings"), QString("Settings saved."));
        QCOMPARE(core::get_setting("currency"), "UGX");
        QCOMPARE(core::get_setting("phone"), "");
        QCOMPARE(core::get_setting("company_name"), "Mukono Dairy");
        QTRY_COMPARE(app_->nav().current(), std::optional<std::string>("dashboard"));
    }

    // Each kind of document has its own message; a placeholder the program does not fill
    // is refused and nothing of that save is kept.
    void mail_templates_are_edited_per_kind() {
        open();
        auto* kind = find<QComboBox>("mail_kind");
        QVERIFY(kind);
        kind->setCurrentIndex(kind->findData("quotation"));
        QCOMPARE(text_of("mail_subject"), QString::fromStdString(core::mail_template("quotation").subject));
        gui::type_into("mail_subject", "Our offer {number}");
        QCOMPARE(press("btn_save_mail"), QString("Template saved."));
        QCOMPARE(core::mail_template("quotation").subject, std::string("Our offer {number}"));
        QCOMPARE(core::mail_template("invoice").subject,
                 std::string("Invoice {number} from {company}, {amount}, due {due}"));
        gui::type_into("mail_subject", "Offer {nmber}");
        QVERIFY(press("btn_save_mail").startsWith("The subject uses {nmber}, which is not one of"));
        QCOMPARE(core::mail_template("quotation").subject, std::string("Our offer {number}"));
        kind->setCurrentIndex(kind->findData("invoice"));
        QCOMPARE(text_of("mail_subject"), QString("Invoice {number} from {company}, {amount}, due {due}"));
    }

    void a_date_that_is_not_real_saves_nothing() {
        open();
        gui::type_into("set_fy_start", "2026-02-30");
        gui::type_into("set_phone", "0700");
        QCOMPARE(press("btn_save_settings"), QString("The date must be written YYYY-MM-DD: 2026-02-30"));
        QCOMPARE(core::get_setting("fy_start"), "2026-01-01");
        QCOMPARE(core::get_setting("phone"), std::nullopt);
        QCOMPARE(app_->nav().current(), std::optional<std::string>("settings"));
    }

    // A switch applies when it is clicked; keeping stock in the ledger asks first.
    void switches_of_documents_and_stock() {
        core::add_item("Maize flour", "bag", 30000, 45000, 10);
        open();
        auto* negative = find<QCheckBox>("switch_allow_negative_stock");
        auto* ledger = find<QCheckBox>("switch_stock_in_ledger");
        QVERIFY(negative && ledger);
        QVERIFY(!negative->isChecked() && !ledger->isChecked());
        negative->click();
        QVERIFY(core::book_switch("allow_negative_stock"));
        QString asked;
        gui::answer_box(&asked, QMessageBox::No);
        ledger->click();
        QVERIFY2(asked.startsWith("Keep stock in the ledger? The stock's value today (UGX 300,000)"), qPrintable(asked));
        QVERIFY(!core::book_switch("stock_in_ledger"));
        QVERIFY(!ledger->isChecked());
        gui::answer_box(nullptr, QMessageBox::Yes);
        ledger->click();
        QVERIFY(core::book_switch("stock_in_ledger"));
        QVERIFY(ledger->isChecked());
        negative->click();
        QVERIFY(!core::book_switch("allow_negative_stock"));
    }

    void currency_change_asks_first_on_a_book_with_entries() {
        core::record_capital("2026-06-01", 1000, core::account_by_code("1010")->id);
        open();
        gui::type_into("set_currency", "USD");
        QCOMPARE(press("btn_save_settings", QMessageBox::No),
                 QString("Change the currency from UGX to USD? Amounts already recorded are not "
                         "converted."));
        QCOMPARE(core::base_currency(), "UGX");
        auto [question, info] = press_yes_then_ok("btn_save_settings");
        QVERIFY(question.startsWith("Change the currency from UGX to USD?"));
        QCOMPARE(info, QString("Settings saved."));
        QCOMPARE(core::base_currency(), "USD");
    }

    // The column "saves" decides the read-only state and the saving buttons; "restores" decides
    // the restore button and the danger group. An Accountant has the first without the second.
    void what_each_role_sees_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<bool>("restores");
        QTest::newRow("Admin") << "Admin" << true << true;
        QTest::newRow("Accountant") << "Accountant" << true << false;
        QTest::newRow("Viewer") << "Viewer" << false << false;
    }
    void what_each_role_sees() {
        QFETCH(QString, role);
        QFETCH(bool, saves);
        QFETCH(bool, restores);
        open(role.toStdString());
        QCOMPARE(find<QLineEdit>("set_company_name")->isReadOnly(), !saves);
        // Buttons a role may not use are left out of the screen rather than disabled, so the check
        // is whether the widget exists.
        for (const char* name : {"btn_save_settings", "btn_online_save", "btn_push", "btn_backup"})
            QCOMPARE(find<QWidget>(name) != nullptr, saves);
        QCOMPARE(find<QWidget>("btn_restore") != nullptr, restores);
        QCOMPARE(find<QWidget>("danger_group") != nullptr, restores);
        // Checking for an update and masking the token do not depend on the role, so both are
        // expected in each row.
        QVERIFY(find<QWidget>("btn_check_update"));
        QCOMPARE(find<QLineEdit>("online_token")->echoMode(), QLineEdit::Password);
    }

    void server_must_use_https() {
        open();
        gui::type_into("online_server", "http://svc.example");
        QCOMPARE(press("btn_online_save"), QString("The server address must begin with \"https://\"."));
        // Compared with "not equal" because the setting may be missing or hold another address;
        // what matters is that the refused one was not stored.
        QVERIFY(core::get_setting("online_server") != "http://svc.example");
    }

    void actions_use_only_saved_settings() {
        serve();
        server_->set_handler(testing_support::reply_json(R"({"ok": true})"));
        open();
        // An address without shop and token can be saved, but it is not enough for a backup, which
        // is refused.
        save_online(QString::fromStdString(server_->url()), "", "");
        QCOMPARE(press("btn_backup"), QString("Online not set up."));
        save_online(QString::fromStdString(server_->url()), "SME 9", "old-token");
        gui::type_into("online_token", "new-token");  // typed, not saved
        QCOMPARE(press("btn_push"), QString(core::SAVE_ONLINE_FIRST));
        // Neither the unfinished setup nor the unsaved token led to a request: both are refused
        // before the server is contacted.
        QVERIFY(server_->seen().empty());
        // Typing the saved token again makes the fields agree with the stored settings, so the
        // push goes ahead without another save.
        gui::type_into("online_token", "old-token");
        QCOMPARE(press("btn_push"), QString("Dashboard updated."));
        auto seen = server_->seen();
        QCOMPARE(seen.size(), std::size_t(1));
        // The quotes belong to the search text, so the token must appear in the body as a whole
        // JSON string.
        QVERIFY(seen[0].body.find("\"old-token\"") != std::string::npos);
        QCOMPARE(press("btn_backup"), QString("Backed up to cloud."));
        QCOMPARE(server_->seen().back().path, std::string("/api/backup"));
    }

    void restore_asks_then_returns_to_sign_in() {
        serve();
        open();
        save_online(QString::fromStdString(server_->url()), "SME 9", "tok");
        // the backup: this book as it is now, then a later change that the restore replaces
        std::string backup_path = book_->dir() + "/backup.db";
        core::copy_book(backup_path);
        core::set_setting("company_name", "Changed after the backup");
        std::string bytes = read_all(backup_path), b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size())));
        server_->set_handler(testing_support::reply_json("{\"ok\": true, \"db_b64\": \"" + b64 + "\"}"));
        auto* tool = new QWidget(app_.get(), Qt::Window);  // a tool window that must close
        tool->setObjectName("some_tool_window");
        tool->show();

        QString question = press("btn_restore", QMessageBox::No);
        QCOMPARE(question, QString("Replace this book with its latest cloud backup? Everything "
                                   "recorded since that backup is replaced; the current book is "
                                   "kept as finance.db.before-restore."));
        QVERIFY(server_->seen().size() == 0);
        QCOMPARE(core::get_setting("company_name"), "Changed after the backup");

        QString info = press_yes_then_ok("btn_restore").second;
        QVERIFY(info.startsWith("Restored from cloud."));
        QTRY_VERIFY(!app_->session().user());
        QVERIFY(find<QWidget>("signin_button"));
        QVERIFY(!find<QWidget>("some_tool_window"));
        QCOMPARE(core::get_setting("company_name"), "Test Farm Ltd");
        QVERIFY(fs::exists(core::db_path() + ".before-restore"));
    }

    void a_slow_server_shows_progress_and_a_cancelled_restore_changes_nothing() {
        serve();
        open();
        save_online(QString::fromStdString(server_->url()), "SME 9", "tok");
        auto slow = [](std::string json) {
            return [json](const httplib::Request&, httplib::Response& res) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                res.set_content(json, "application/json");
            };
        };
        server_->set_handler(slow(R"({"ok": true})"));
        QStringList progress;  // what the progress dialog said while the window waited
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (find<QWidget>("progress_dialog")) progress << text_of("progress_text");
        });
        watch.start(50);
        QCOMPARE(press("btn_push"), QString("Dashboard updated."));
        QVERIFY(progress.contains("Updating the online dashboard…"));

        // A cancelled restore: the backup arrives, but the book is not replaced.
        std::string copy = book_->dir() + "/copy.db";
        core::copy_book(copy);
        std::string bytes = read_all(copy), b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size())));
        server_->set_handler(slow("{\"ok\": true, \"db_b64\": \"" + b64 + "\"}"));
        core::set_setting("company_name", "After the backup");
        gui::answer_box(nullptr, QMessageBox::Yes);  // the question
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto* b = find<FlatButton>("progress_cancel")) b->press();
        });
        cancel.start(50);
        click("btn_restore");
        cancel.stop();
        QCOMPARE(server_->seen().back().path, std::string("/api/backup/latest"));
        QCOMPARE(core::get_setting("company_name"), "After the backup");
        QVERIFY(!fs::exists(core::db_path() + ".before-restore"));
        QCOMPARE(app_->session().user(), std::optional<std::string>("admin"));
        QVERIFY(screen());
    }

    void restore_is_refused_in_the_demo() {
        core::set_demo(true);
        // Server, shop and token are all filled in, so the refusal must come from the demo and not
        // from an unfinished online setup. No server is started here, so the refusal cannot depend
        // on a reply.
        core::set_online_config("https://127.0.0.1:1", "SME", "tok", false);
        open();
        QCOMPARE(press("btn_restore"), QString(core::RESTORE_NOT_IN_DEMO));
    }

    // An empty "error" stands for a check that worked. The rows cover the three outcomes: a newer
    // version with its notes on a second line, the same version, and a failed check, whose error
    // is shown instead of a comparison.
    void update_messages_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("newer") << "1.2" << true << "" << "Update available: v1.2 (you have v1.0).\nFaster";
        QTest::newRow("same") << "1.0" << false << "" << "You're on the latest version (v1.0).";
        QTest::newRow("failed") << "1.0" << false << "The server did not answer in time (8 s)."
                                << "Could not check: The server did not answer in time (8 s).";
    }
    void update_messages() {
        QFETCH(QString, latest);
        QFETCH(bool, update);
        QFETCH(QString, error);
        QFETCH(QString, text);
        // The values are given by position, so their order has to follow the members of the
        // struct. The error starts unset and is filled only for the row that has one.
        core::UpdateCheck u{"1.0", latest.toStdString(), update, update ? "Faster" : "", std::nullopt};
        if (!error.isEmpty()) u.error = error.toStdString();
        auto [info, shown] = SettingsScreen::update_message(u);
        // The first of the pair is true for the two ordinary results and false for a failed check.
        QCOMPARE(info, error.isEmpty());
        QCOMPARE(shown, text);
    }

    void update_check_against_the_server() {
        serve();
        server_->set_handler(testing_support::reply_json(R"({"version": "0.9"})"));
        // Only the address is set: the update check works without shop or token, and a Viewer may
        // run it.
        core::set_online_config(server_->url(), "", "", false);
        open("Viewer");
        QCOMPARE(press("btn_check_update"), QString("You're on the latest version (v1.0)."));
        // Version 0.9 above counted as nothing new for 1.0, while 1.1 is offered. The reply is
        // swapped between presses, so the second press has to ask the server again.
        server_->set_handler(testing_support::reply_json(R"({"version": "1.1", "notes": "New"})"));
        QCOMPARE(press("btn_check_update"), QString("Update available: v1.1 (you have v1.0).\nNew"));
    }

    void an_admin_closes_and_reopens_the_books() {
        open();
        QCOMPARE(text_of("lock_date_shown"), QString("No period is closed."));
        gui::type_into("lock_date_entry", "2026-02-30");
        QString refused = press("btn_close_books");
        // The wording is left open; it is enough that a box with some text came up. The next check
        // shows that the books stayed open, which an empty lock date stands for.
        QVERIFY(refused != "<no box>" && !refused.isEmpty());
        QCOMPARE(core::lock_date(), "");
        gui::type_into("lock_date_entry", "2026-03-31");
        // No box is answered here, and the checks follow at once: a valid date is stored and the
        // shown line redrawn before click returns.
        click("btn_close_books");
        QCOMPARE(core::lock_date(), "2026-03-31");
        QCOMPARE(text_of("lock_date_shown"), QString("The books are closed up to 2026-03-31."));
        click("btn_reopen_periods");
        QCOMPARE(core::lock_date(), "");
        QCOMPARE(text_of("lock_date_shown"), QString("No period is closed."));
    }

    void others_see_the_lock_date_only() {
        // Set through core because an Accountant's screen has no field for it. Setting it before
        // open() lets the screen draw the closed state from the start.
        core::set_lock_date("2026-03-31", "admin");
        open("Accountant");
        QCOMPARE(text_of("lock_date_shown"), QString("The books are closed up to 2026-03-31."));
        for (const char* name : {"lock_date_entry", "btn_close_books", "btn_reopen_periods",
                                 "btn_restore_local"})
            QVERIFY2(!find<QWidget>(name), name);
        // Making a local backup is still offered to the Accountant, although restoring one is not.
        QVERIFY(find<QWidget>("btn_local_backup"));
    }

    void back_up_now_writes_todays_copy() {
        open();
        QCOMPARE(text_of("last_local_backup"), QString("Last backup:  none yet"));
        QVERIFY(text_of("backups_dir").endsWith(QString::fromStdString(core::backups_dir())));
        click("btn_local_backup");
        auto copies = core::local_backups();
        // Checked before copies[0] is read, since indexing an empty list is undefined.
        QVERIFY(!copies.empty());
        QCOMPARE(copies[0].kind, std::string("daily"));
        // The day comes from the book's fixed clock, not from the machine's date.
        QCOMPARE(copies[0].when, std::string("2026-06-15"));
        QVERIFY(!text_of("last_local_backup").endsWith("none yet"));
    }

    void back_up_now_in_the_demo_says_why_it_writes_nothing() {
        core::set_demo(true);
        open();
        QCOMPARE(text_of("last_local_backup"), QString(core::BACKUP_NOT_IN_DEMO));
        QCOMPARE(press("btn_local_backup"), QString(core::BACKUP_NOT_IN_DEMO));
        QVERIFY(core::local_backups().empty());
    }

    void restore_from_a_local_backup_returns_to_sign_in() {
        core::Id cash = core::account_by_code("1010")->id;
        book_->set_now("2026-06-14T10:00:00");
        core::record_capital("2026-06-14", 1000, cash);
        core::auto_backup();
        book_->set_now("2026-06-15T10:00:00");
        core::record_capital("2026-06-15", 2000, cash);
        open();
        auto* tool = new QWidget(app_.get(), Qt::Window);  // a tool window that must close
        tool->setObjectName("some_tool_window");
        tool->show();
        auto question = std::make_shared<QString>();
        gui::when_modal<QInputDialog>([question](QInputDialog* dlg) {
            QCOMPARE(dlg->objectName(), QString("local_backup_choice"));
            dlg->setTextValue(dlg->comboBoxItems().value(0));
            gui::when_modal<QMessageBox>([question](QMessageBox* box) {
                *question = box->text();
                gui::answer_box(nullptr);  // the box that follows
                box->button(QMessageBox::Yes)->click();
            });
            dlg->accept();
        });
        click("btn_restore_local");
        QTRY_VERIFY(!app_->session().user());
        QCOMPARE(*question, QString("Replace this book with the backup of 2026-06-14? Everything "
                                    "recorded since then is replaced; the current book is kept as %1.before-restore.")
                                .arg(QString::fromStdString(core::db_path())));
        QVERIFY(find<QWidget>("signin_button"));
        QVERIFY(!find<QWidget>("some_tool_window"));
        QCOMPARE(core::recent_journals(5).size(), std::size_t(1));
        QVERIFY(fs::exists(core::db_path() + ".before-restore"));
    }

    // The typed text is trimmed and compared without regard to case, but it must be the whole
    // word, so "ERASED" fails although it begins with it.
    void erase_word_rule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("capitals") << "ERASE" << true;
        QTest::newRow("small letters between blanks") << "  erase " << true;
        QTest::newRow("a letter more") << "ERASED" << false;
        QTest::newRow("empty") << "" << false;
    }
    void erase_word_rule() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(EraseDialog::confirmed(typed), accepted);
    }

    void erase_dialog_names_the_book_and_erases() {
        core::set_setting("company_name", "Mukono Dairy");
        core::record_capital("2026-06-01", 1000, core::account_by_code("1010")->id);
        open();
        auto* tool = new QWidget(app_.get(), Qt::Window);
        tool->setObjectName("some_tool_window");
        tool->show();
        click("btn_erase");
        QTRY_VERIFY(find<EraseDialog>("erase_dialog"));
        QCOMPARE(text_of("erase_book"), QString("Book: Mukono Dairy"));
        QVERIFY(find<QRadioButton>("erase_keep")->isChecked());
        gui::type_into("erase_word", "ERASE!");
        click("erase_now");
        QCOMPARE(text_of("erase_message"), QString("Please type ERASE to confirm."));
        QCOMPARE(core::recent_journals(5).size(), std::size_t(1));
        gui::type_into("erase_word", " erase ");
        QString info;
        gui::answer_box(&info);
        click("erase_now");
        QTRY_VERIFY(info.startsWith("Recorded data erased — you can now go live.\n\nSafety backup saved at:\n"));
        QVERIFY(fs::path(info.section('\n', 3).toStdString()).filename().string().rfind("before-erase-", 0) == 0);
        QVERIFY(core::recent_journals(5).empty());
        QVERIFY(!find<QWidget>("some_tool_window") && !find<QWidget>("erase_dialog"));
        QTRY_COMPARE(app_->nav().current(), std::optional<std::string>("dashboard"));
    }

    void a_failed_safety_copy_erases_nothing() {
        core::set_demo(true);
        open();
        click("btn_erase");
        QTRY_VERIFY(find<EraseDialog>("erase_dialog"));
        QCOMPARE(text_of("erase_book"), QString("Book: demo company"));
        core::record_capital("2026-06-01", 1000, core::account_by_code("1010")->id);
        // The copy is written under a ".part" name first: a folder there makes it fail.
        fs::create_directory(book_->dir() + "/before-erase-20260615-100000.db.part");
        gui::type_into("erase_word", "ERASE");
        click("erase_now");
        QVERIFY(text_of("erase_message").startsWith("Nothing was erased: "));
        QVERIFY(find<EraseDialog>("erase_dialog"));
        QVERIFY(!core::recent_journals(5).empty());
    }
};

QTEST_MAIN(Settings)
#include "test_settings.moc"
