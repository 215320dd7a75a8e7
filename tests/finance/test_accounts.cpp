// The chart of accounts screen: the table and its search, adding and importing accounts, the
// journal export, the fixed-asset and reconciliation windows, and what a Viewer may do.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <fstream>

#include "accounts.h"
#include "assets_window.h"
#include "gui_fixture.h"
#include "quorvel.h"
#include "reconcile_window.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {
core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
QTableWidget* table(const char* name = "accounts_table") {
    return find<QTableWidget>(name);
}
// The shown rows of a table as (first column, last column) texts, top to bottom.
std::vector<std::pair<QString, QString>> shown(QTableWidget* t) {
    std::vector<std::pair<QString, QString>> out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!t->isRowHidden(r)) out.emplace_back(t->item(r, 0)->text(), t->item(r, t->columnCount() - 1)->text());
    return out;
}
QString row_of(QTableWidget* t, const QString& first) {
    for (auto& [a, b] : shown(t))
        if (a == first) return b;
    return "(absent)";
}
std::string write(const std::string& dir, const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
// A bank line of `amount` (positive: money in); returns its line id.
core::Id bank_line(const std::string& date, double amount, const std::string& memo) {
    if (amount >= 0)
        core::record_income(date, core::Money::of(amount).value(), acc("4010"), acc("1010"), memo);
    else
        core::record_expense(date, core::Money::of(-amount).value(), acc("5900"), acc("1010"), memo);
    for (const auto& l : core::unreconciled_lines(acc("1010")))
        if (l.memo == memo) return l.line_id;
    return 0;
}
}  // namespace

class Accounts : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    AccountsScreen* open(const std::string& role = "") {
        app_ = role.empty() ? gui::signed_in_app() : gui::signed_in_as(role);
        app_->nav().go("accounts");
        if (!QTest::qWaitFor([] { return table() != nullptr; }, 5000)) return nullptr;
        return app_->nav().screen<AccountsScreen>();
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        // The window goes first: destroying the Book closes the database and deletes the folder
        // the App works on.
        app_.reset();
        book_.reset();
    }

    void every_account_with_its_balance_searchable_and_sortable() {
        core::record_capital("2026-01-05", core::Money::of(1500000.5).value(), acc("1010"));
        core::record_expense("2026-02-01", 250000, acc("5200"), acc("1010"));
        auto misc = *core::account_by_code("5900");
        core::update_account(misc.id, misc.name, "5900", misc.subtype, false, false);
        open();
        QCOMPARE(table()->rowCount(), static_cast<int>(core::accounts(false).size()));
        QCOMPARE(row_of(table(), "1010"), QString("1,250,000.50"));
        QCOMPARE(row_of(table(), "3000"), QString("1,500,000.50"));
        QCOMPARE(row_of(table(), "5200"), QString("250,000"));
        QCOMPARE(row_of(table(), "1000"), QString("—"));  // zero
        QCOMPARE(row_of(table(), "5900"), QString("—"));  // inactive, listed all the same

        gui::type_into("account_search", "rent");
        QCOMPARE(shown(table()), (std::vector<std::pair<QString, QString>>{{"5200", "250,000"}}));
        gui::type_into("account_search", "101");
        QCOMPARE(shown(table()).size(), std::size_t(1));
        gui::type_into("account_search", "");
        // by balance, largest last: numbers, not text order
        table()->sortByColumn(4, Qt::AscendingOrder);
        auto rows = shown(table());
        QCOMPARE(rows.back().first, QString("3000"));
        QCOMPARE(rows[rows.size() - 2].first, QString("1010"));
        QCOMPARE(rows[rows.size() - 3].first, QString("5200"));
    }

    void adding_an_account_and_its_refusals() {
        auto* screen = open();
        struct Case {
            const char* code;
            const char* name;
            const char* error;
        } cases[] = {
            {"", "Fuel levy", "Enter code and name."},
            {"5950", "  ", "Enter code and name."},
            {"1000", "Another till", "Account code 1000 is already in use."},
        };
        for (const auto& c : cases) {
            screen->_dlg_add_account();
            QTRY_VERIFY(find<QWidget>("form_dialog"));
            gui::type_into("field_code", c.code);
            gui::type_into("field_name", c.name);
            click("form_save");
            QCOMPARE(text_of("form_error"), QString(c.error));
            click("form_cancel");
            QTRY_VERIFY(!find<QWidget>("form_dialog"));
        }
        // "Yes" makes a cash account: offered for reconciliation and in every "Paid from" list
        for (const char* answer : {"Yes", "No"}) {
            screen->_dlg_add_account();
            QTRY_VERIFY(find<QWidget>("form_dialog"));
            QCOMPARE(find<QComboBox>("field_cash")->currentText(), QString("No"));
            gui::type_into("field_code", answer == std::string("Yes") ? "1030" : "1040");
            gui::type_into("field_name", answer == std::string("Yes") ? "Till two" : "Float");
            find<QComboBox>("field_type")->setCurrentText("Asset");
            find<QComboBox>("field_cash")->setCurrentText(answer);
            click("form_save");
            QTRY_VERIFY(!find<QWidget>("form_dialog"));
        }
        QCOMPARE(row_of(table(), "1030"), QString("—"));
        QVERIFY(core::account_by_code("1030")->is_cash);
        QVERIFY(!core::account_by_code("1040")->is_cash);
        auto paid_from = form::acc_choices({}, true).labels;
        QVERIFY(std::find(paid_from.begin(), paid_from.end(), "1030  Till two") != paid_from.end());
        QVERIFY(std::find(paid_from.begin(), paid_from.end(), "1040  Float") == paid_from.end());
        screen->_reconcile();
        auto* choice = find<QComboBox>("recon_account");
        QVERIFY(choice);
        QVERIFY(choice->findText("1030  Till two") >= 0);
        QCOMPARE(choice->findText("1040  Float"), -1);
    }

    void import_and_export_tell_what_happened() {
        auto* screen = open();
        // The two rows write the type as "expense" and "Expense"; both have to be imported, which
        // gives the count of 2.
        std::string good = write(book_->dir(), "chart.csv",
                                 "code,name,type\n6000,Hired labour,expense\n6010,Seedlings,Expense\n");
        QString text;
        gui::answer_box(&text);
        screen->import_file(QString::fromStdString(good));
        QTRY_COMPARE(text, QString("Imported 2 account(s)."));
        QCOMPARE(row_of(table(), "6000"), QString("—"));

        // The byte 0xFF cannot occur in valid UTF-8, so the file is refused and 6100 must not be
        // created.
        std::string bad = write(book_->dir(), "bad.csv", "code,name,type\n6100,B\xFF,Expense\n");
        // Cleared before each new box: the waiting checks below would otherwise look at the text
        // of the previous one.
        text.clear();
        gui::answer_box(&text);
        screen->import_file(QString::fromStdString(bad));
        QTRY_VERIFY(text.contains("not valid UTF-8"));
        QVERIFY(!core::account_by_code("6100"));

        // Gives the journal an entry to export.
        core::record_capital("2026-01-05", 1000, acc("1010"));
        QString path = QString::fromStdString(book_->dir() + "/General_Journal.csv");
        text.clear();
        gui::answer_box(&text);
        screen->export_journal_to(path);
        QTRY_COMPARE(text, "Full journal exported for your accountant:\n" + path);
        QVERIFY(QFile::exists(path));
        text.clear();
        gui::answer_box(&text);
        // The folder "missing" does not exist, so the file cannot be created and the export has to
        // fail.
        screen->export_journal_to(QString::fromStdString(book_->dir() + "/missing/j.csv"));
        QTRY_VERIFY(!text.isEmpty());  // the error box, not a confirmation
        QVERIFY(!text.startsWith("Full journal"));
    }

    void fixed_assets_and_the_monthly_run() {
        auto* screen = open();
        screen->_manage_assets();
        QTRY_VERIFY(find<QTableWidget>("assets_table"));
        QVERIFY(screen->assets_window()->isWindow());
        click("btn_add_asset");
        QTRY_VERIFY(find<QWidget>("form_dialog"));
        gui::type_into("field_name", "Tractor");
        // The refused save keeps the form open with the name still in it, so only the cost is
        // added before the second attempt.
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter name and cost."));
        gui::type_into("field_cost", "12,000,000");
        click("form_save");
        QTRY_VERIFY(!find<QWidget>("form_dialog"));
        auto* t = find<QTableWidget>("assets_table");
        QCOMPARE(t->rowCount(), 1);
        // The form was saved with its default life of 5 years, which is 60 months: 12,000,000 / 60
        // = 200,000 a month. After one run 200,000 is written off and 11,800,000 remains.
        QCOMPARE(t->item(0, 3)->text(), QString("5"));
        QCOMPARE(screen->assets_window()->run_now(), QString("Depreciation posted for 1 asset(s): UGX 200,000."));
        QCOMPARE(t->item(0, 4)->text(), QString("200,000"));
        QCOMPARE(t->item(0, 5)->text(), QString("11,800,000"));
        // The clock is pinned, so this second run falls in the same month and must post nothing.
        QCOMPARE(screen->assets_window()->run_now(),
                 QString("Nothing to post (already run this month or fully depreciated)."));
        // the question comes first; "No" posts nothing
        QString question;
        gui::answer_box(&question, QMessageBox::No);
        click("btn_run_depreciation");
        QTRY_COMPARE(question, QString("Post this month's depreciation for all assets?"));
    }

    void reconciliation_ticks_unticks_and_imports() {
        core::Id a = bank_line("2026-03-01", 100000, "Deposit A");
        core::Id b = bank_line("2026-03-02", -40000, "Fuel B");
        bank_line("2026-03-03", 70000, "Sale C");
        core::record_income("2026-03-04", 5000, acc("4010"), acc("1020"), "Momo D");
        auto* screen = open();
        screen->_reconcile();
        auto* choice = find<QComboBox>("recon_account");
        QTRY_VERIFY(choice);
        choice->setCurrentIndex(choice->findText("1010  Bank Account"));
        auto* t = find<QTableWidget>("recon_table");
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(1, 2)->text(), QString("-40,000"));
        QString text;
        gui::answer_box(&text);
        click("recon_mark");
        QTRY_COMPARE(text, QString("Select the cleared lines first."));
        t->selectRow(0);
        t->selectionModel()->select(t->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        click("recon_mark");
        QCOMPARE(t->rowCount(), 1);
        // the ticked lines, to untick one
        find<QCheckBox>("recon_show_ticked")->setChecked(true);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(text_of("recon_mark"), QString("↺ Untick selected"));
        for (int r = 0; r < t->rowCount(); ++r)
            if (theme::row_key(t, r) == a) t->selectRow(r);
        click("recon_mark");
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(theme::row_key(t, 0), b);
        find<QCheckBox>("recon_show_ticked")->setChecked(false);
        QCOMPARE(t->rowCount(), 2);
        // another account replaces the list
        choice->setCurrentIndex(choice->findText("1020  Mobile Money"));
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 1)->text(), QString("Momo D"));

        choice->setCurrentIndex(choice->findText("1010  Bank Account"));
        std::string csv = "date,description,amount\n2026-03-04,Sale C at the till,70000\n";
        for (int i = 1; i <= 10; ++i)
            csv += "2026-03-2" + std::to_string(i % 10) + ",Bank charge number " + std::to_string(i) +
                   " for the month,-" + std::to_string(i * 100) + "\n";
        std::string path = write(book_->dir(), "statement.csv", csv);
        text.clear();
        gui::answer_box(&text);
        screen->reconcile_window()->import_file(QString::fromStdString(path));
        QTRY_VERIFY(find<QWidget>("stmt_import"));  // the statement window: its layout recognised
        QCOMPARE(text_of("stmt_note"), QString("Recognised as bank-statement. The first rows as the layout reads them:"));
        click("stmt_import");
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY(!find<QWidget>("statement_window"));
        QVERIFY(text.startsWith("Statement rows: 11\nAuto-matched & reconciled: 1\nUnmatched: 10\n\n"
                                "Unmatched (record them as transactions):\n"
                                "  2026-03-21  Bank charge number 1 for the  -100\n"));
        QVERIFY(text.contains("  2026-03-28  Bank charge number 8 for the  -800"));
        QVERIFY(!text.contains("number 9"));
        QVERIFY(text.endsWith("\n\nTicked in the book:\n  2026-03-03  Sale C  70,000"));
        QCOMPARE(t->rowCount(), 1);  // only "Deposit A" is left open
    }

    void a_viewer_sees_lists_but_every_recording_path_refuses() {
        core::add_asset("Tractor", "2026-01-01", 1200000);
        bank_line("2026-03-01", 100, "Deposit");
        auto* screen = open("Viewer");
        QVERIFY(find<QWidget>("viewer_note"));
        for (const char* name : {"btn_add_account", "btn_import_accounts"}) QVERIFY2(!find<QWidget>(name), name);
        for (const char* name : {"btn_assets", "btn_reconcile", "btn_export_journal"}) QVERIFY2(find<QWidget>(name), name);
        screen->_manage_assets();
        QTRY_VERIFY(find<QTableWidget>("assets_table"));
        QCOMPARE(find<QTableWidget>("assets_table")->rowCount(), 1);
        QVERIFY(!find<QWidget>("btn_add_asset") && !find<QWidget>("btn_run_depreciation"));
        // The buttons are hidden from a Viewer, so the methods are called directly to show that
        // each path refuses by itself. run_now throws, the imports show the refusal in a box and
        // the account form shows it in its error line.
        QVERIFY_THROWS_EXCEPTION(core::Error, screen->assets_window()->run_now());
        // The one journal is the deposit from bank_line, so the refused depreciation run posted
        // nothing.
        QVERIFY(core::recent_journals(10).size() == 1);
        screen->_reconcile();
        QTRY_VERIFY(find<QTableWidget>("recon_table"));
        find<QComboBox>("recon_account")->setCurrentIndex(1);
        QCOMPARE(find<QTableWidget>("recon_table")->rowCount(), 1);
        QVERIFY(!find<QWidget>("recon_mark") && !find<QWidget>("recon_import"));
        // The row has the date and amount of the open deposit and would match it, so the line
        // still being listed afterwards shows that the import ticked nothing.
        std::string path = write(book_->dir(), "s.csv", "date,description,amount\n2026-03-01,D,100\n");
        QString text;
        gui::answer_box(&text);
        screen->reconcile_window()->import_file(QString::fromStdString(path));
        QTRY_COMPARE(text, QString(core::VIEWER_REFUSAL));
        QCOMPARE(find<QTableWidget>("recon_table")->rowCount(), 1);
        text.clear();
        gui::answer_box(&text);
        screen->import_file(QString::fromStdString(write(book_->dir(), "c.csv", "code,name,type\n6000,X,Expense\n")));
        QTRY_COMPARE(text, QString(core::VIEWER_REFUSAL));
        screen->_dlg_add_account();
        QTRY_VERIFY(find<QWidget>("form_dialog"));
        gui::type_into("field_code", "6001");
        gui::type_into("field_name", "X");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        QVERIFY(!core::account_by_code("6000") && !core::account_by_code("6001"));
    }

    void tool_windows_close_with_the_screen_and_on_sign_out() {
        auto* screen = open();
        screen->_manage_assets();
        screen->_reconcile();
        QPointer<QWidget> assets(screen->assets_window()), recon(screen->reconcile_window());
        QTRY_VERIFY(assets && assets->isVisible() && recon && recon->isVisible());
        app_->nav().go("reports");
        QTRY_VERIFY(!assets && !recon);
        app_->nav().go("accounts");
        screen = app_->nav().screen<AccountsScreen>();
        screen->_reconcile();
        recon = screen->reconcile_window();
        QTRY_VERIFY(recon && recon->isVisible());
        app_->sign_out();
        QTRY_VERIFY(!recon || !recon->isVisible());
    }
};

// Supplies main with a QApplication. The class is declared in a .cpp file, so its generated moc
// code has to be included below it.
QTEST_MAIN(Accounts)
#include "test_accounts.moc"
