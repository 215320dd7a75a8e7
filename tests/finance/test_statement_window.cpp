// The statement window of the transactions screen: the layout recognised or chosen, the preview
// of the first rows as it reads them, posting, and the layout maker saving a bank's layout.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <fstream>

#include "flat.h"
#include "gui_fixture.h"
#include "layout_maker.h"
#include "quorvel.h"
#include "statement_window.h"
#include "transactions.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {

const char* const AIRTEL =
    "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\n"
    "137133041958,31-08-25 11:14 PM,\"Sent Money to 752948722 , LUBEGA JOHN\",Success,\"30,880.00\",Debit,"
    "500.00,\"34,479.50\"\n"
    "137133041959,01-09-25 08:02 AM,\"Received From 702833100 , NAKATO ANN\",Success,\"10,000.00\",Credit,"
    "0.00,\"44,479.50\"\n"
    "137133041960,01-09-25 09:30 AM,\"Sent Money to 752948722 , LUBEGA JOHN\",Failed,\"5,000.00\",Debit,"
    "0.00,\"44,479.50\"\n";

const char* const BANK =
    "Stanbic Bank Uganda;Account 9030001234\n"
    "Booking date;Narrative;Debit;Credit;Balance\n"
    "02.09.2025;POS KAMPALA;1.250.000,50;;8.749.999,50\n"
    "03.09.2025;Transfer in;;250.000,00;8.999.999,50\n";

void choose(const char* box, const QString& text) {
    auto* b = find<QComboBox>(box);
    QVERIFY2(b, box);
    int i = b->findText(text);
    QVERIFY2(i >= 0, qPrintable(QString("%1: %2").arg(box, text)));
    b->setCurrentIndex(i);
}

double balance(const char* code) {
    return core::account_balance(core::account_by_code(code)->id).to_double();
}

}  // namespace

class StatementWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    std::string write(const std::string& name, const char* text) {
        std::string path = book_->dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TransactionsScreen* open(const std::string& path) {
        app_ = gui::signed_in_app();
        app_->nav().go("transactions");
        auto* screen = find<TransactionsScreen>("screen_transactions");
        screen->open_statement(QString::fromStdString(path));
        return screen;
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void a_mobile_money_statement_is_previewed_then_posted() {
        open(write("airtel.csv", AIRTEL));
        QTRY_VERIFY(find<QWidget>("statement_window"));
        QCOMPARE(text_of("stmt_note"), QString("Recognised as airtel-money. The first rows as the layout reads them:"));
        auto* t = find<QTableWidget>("stmt_preview");
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(0, 1)->text(), QString("2025-08-31 23:14:00"));
        QCOMPARE(t->item(0, 3)->text(), QString("LUBEGA JOHN"));
        QCOMPARE(t->item(0, 4)->text(), QString("-30,880.00"));
        QCOMPARE(t->item(0, 5)->text(), QString("500.00"));
        QCOMPARE(t->item(2, 8)->text(), QString("Failed · not posted"));
        QCOMPARE(find<QComboBox>("stmt_account")->currentText(), QString("1020  Mobile Money"));
        // a layout the file does not fit says what it lacks, and cannot be posted with
        choose("stmt_layout", "mtn-momo  (built in)");
        QVERIFY(text_of("stmt_note").contains("is not a statement of the layout mtn-momo"));
        QCOMPARE(t->rowCount(), 0);
        QVERIFY(!find<FlatButton>("stmt_import")->isEnabled());
        choose("stmt_layout", "Recognised from the headers");
        QString result;
        gui::answer_box(&result);
        click("stmt_import");
        QTRY_VERIFY(!result.isEmpty());
        QCOMPARE(result, QString("Imported 2 transaction(s).\nSkipped rows:\nRow 4: the status is \"Failed\": not posted"));
        QVERIFY(!find<QWidget>("statement_window"));
        QCOMPARE(balance("1020"), 10000.0 - 31380.0);
    }

    // An incoming row that pays an open invoice is proposed, confirmed in its own window, and
    // then left out of the statement's posting.
    void invoices_paid_by_the_statement_are_confirmed_then_left_out() {
        core::Id nakato = core::add_contact("Nakato Ann", "Customer", "0702 833 100");
        core::Id inv = core::create_invoice("2025-08-20", nakato, 10000, core::account_by_code("4010")->id);
        open(write("airtel.csv", AIRTEL));
        QTRY_VERIFY(find<QWidget>("statement_window"));
        click("stmt_match");
        QTRY_VERIFY(find<QTableWidget>("match_table"));
        auto* t = find<QTableWidget>("match_table");
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 0)->text(), QString("3"));
        QCOMPARE(t->item(0, 6)->text(), QString("the phone number and the amount"));
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
        QString message;
        gui::answer_box(&message);
        click("match_confirm");
        QTRY_VERIFY(!message.isEmpty());
        QCOMPARE(message, QString("Recorded 1 invoice payment(s); posting the statement leaves those rows out."));
        QVERIFY(!find<QWidget>("match_window"));
        for (const auto& d : core::open_documents("Invoice"))
            if (d.id == inv) QCOMPARE(d.status, std::string("Paid"));
        QString result;
        gui::answer_box(&result);
        click("stmt_import");
        QTRY_VERIFY(!result.isEmpty());
        QVERIFY2(result.startsWith("Imported 1 transaction(s).\nSkipped rows:\nRow 3: already in the book"), qPrintable(result));
        QCOMPARE(balance("1020"), 10000.0 - 31380.0);
    }

    void a_layout_made_for_a_bank_file_is_saved_and_reads_it() {
        auto* screen = open(write("stanbic.csv", BANK));
        QTRY_VERIFY(find<QWidget>("statement_window"));
        QVERIFY(text_of("stmt_note").contains("fits no known layout"));
        click("stmt_new_layout");
        QTRY_VERIFY(find<QWidget>("layout_maker"));
        QCOMPARE(find<QTableWidget>("lm_raw")->rowCount(), 4);
        find<QSpinBox>("lm_header_row")->setValue(2);
        choose("lm_col_date", "Booking date");
        choose("lm_col_description", "Narrative");
        choose("lm_col_balance", "Balance");
        // no amount yet: the engine's refusal, and nothing saved
        QString refusal;
        gui::answer_box(&refusal);
        gui::type_into("lm_name", "stanbic");
        click("lm_save");
        QTRY_COMPARE(refusal, QString("A layout needs the column of the amount, or the money-in and money-out columns."));
        QVERIFY(!core::statement_layout("stanbic"));
        choose("lm_sign", "Money in and money out columns");
        QVERIFY(!find<QComboBox>("lm_col_amount")->isEnabled());
        choose("lm_col_in", "Credit");
        choose("lm_col_out", "Debit");
        choose("lm_thousands", ".");
        choose("lm_decimal", ",");
        find<QLineEdit>("lm_date_format")->setText("DD.MM.YYYY");
        find<QLineEdit>("lm_opening")->setText(" Opening Balance ");  // this file has no such line
        click("lm_try");
        QCOMPARE(find<QTableWidget>("lm_reads")->item(0, 3)->text(), QString("-1,250,000.50"));
        QCOMPARE(find<QTableWidget>("lm_reads")->item(0, 5)->text(), QString("✓"));
        click("lm_save");
        QTRY_VERIFY(!find<QWidget>("layout_maker"));
        auto saved = core::statement_layout("stanbic");
        QVERIFY(saved);
        QCOMPARE(saved->skip_rows, 1);
        QCOMPARE(saved->in_col, std::string("Credit"));
        QCOMPARE(saved->date_format, std::string("DD.MM.YYYY"));
        QCOMPARE(saved->opening_label, std::string("Opening Balance"));
        // the statement window reads the file through it at once
        QCOMPARE(screen->statement_window()->layout(), std::string("stanbic"));
        QCOMPARE(find<QTableWidget>("stmt_preview")->rowCount(), 2);
        QCOMPARE(find<QTableWidget>("stmt_preview")->item(1, 4)->text(), QString("250,000.00"));
    }

    void both_windows_are_keyboard_usable_and_close_with_escape() {
        auto* screen = open(write("stanbic.csv", BANK));
        QTRY_VERIFY(find<QWidget>("statement_window"));
        QWidget* window = screen->statement_window();
        QStringList problems = gui::keyboard_problems(window, 40);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        screen->statement_window()->make_layout();
        QTRY_VERIFY(find<QWidget>("layout_maker"));
        QWidget* maker = screen->statement_window()->maker();
        problems = gui::keyboard_problems(maker, 80);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QVERIFY(gui::activate(maker));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<QWidget>("layout_maker"));
        QVERIFY(gui::activate(window));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<QWidget>("statement_window"));
    }

    void the_invoices_window_is_keyboard_usable_and_closes_with_escape() {
        core::Id nakato = core::add_contact("Nakato Ann", "Customer", "0702 833 100");
        core::create_invoice("2025-08-20", nakato, 10000, core::account_by_code("4010")->id);
        open(write("airtel.csv", AIRTEL));
        QTRY_VERIFY(find<QWidget>("statement_window"));
        click("stmt_match");
        QTRY_VERIFY(find<QWidget>("match_window"));
        QWidget* w = find<QWidget>("match_window");
        QStringList problems = gui::keyboard_problems(w, 40);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QVERIFY(gui::activate(w));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<QWidget>("match_window"));
        QVERIFY(find<QWidget>("statement_window"));
    }
};

QTEST_MAIN(StatementWindows)
#include "test_statement_window.moc"
