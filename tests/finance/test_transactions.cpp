// The transactions screen: buttons by role, the seven dialogs, the entry view, the
// recurring window and the history import.
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTableWidget>
#include <fstream>

#include "gui_fixture.h"
#include "quorvel.h"
#include "transactions.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {
core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
QTableWidget* history() {
    return find<QTableWidget>("history_table");
}
TransactionsScreen* screen() {
    return find<TransactionsScreen>("screen_transactions");
}
const char* const BUTTONS[] = {"btn_income",  "btn_expense",   "btn_transfer",
                               "btn_capital", "btn_drawings",  "btn_loan",
                               "btn_journal", "btn_recurring", "btn_import",
                               "btn_import_statement"};
}  // namespace

class Transactions : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    // Declared after book_ so that it is also destroyed before it when the object itself goes
    // away, the same order as in cleanup().
    std::unique_ptr<App> app_;

    void open_screen(const std::string& user = "admin",
                     const std::string& pw = gui::ADMIN_PASSWORD) {
        app_ = gui::signed_in_app(user, pw);
        app_->nav().go("transactions");
        QTRY_VERIFY(history());
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        // The app goes first because its widgets work on the open book; the book may only be torn
        // down once no screen is left.
        app_.reset();
        book_.reset();
    }

    void the_buttons_in_reading_order() {
        open_screen();
        auto* row = find<QWidget>("txn_buttons")->layout();
        for (int n = 0; n < static_cast<int>(std::size(BUTTONS)); ++n) {
            QCOMPARE(row->indexOf(find<QWidget>(BUTTONS[n])), n);
            if (n == 0) continue;
            // left to right, then on to the next line: none is cut
            QRect before = find<QWidget>(BUTTONS[n - 1])->geometry(),
                  at = find<QWidget>(BUTTONS[n])->geometry();
            QVERIFY(at.top() > before.top() ||
                    (at.top() == before.top() && at.left() > before.right()));
            QCOMPARE(at.width(), find<QWidget>(BUTTONS[n])->sizeHint().width());
        }
        QCOMPARE(text_of("btn_income"), QString::fromUtf8("\uFF0B Money in"));
        QCOMPARE(text_of("btn_expense"), QString::fromUtf8("\uFF0D Money out"));
    }

    void a_viewer_sees_the_lists_but_cannot_record() {
        core::add_user("viv", gui::USER_PASSWORD, "Viv", "Viewer");
        core::add_recurring("Expense", "Rent", 1000, acc("5200"), acc("1000"), 3);
        core::record_capital("2026-01-05", 5000, acc("1000"));
        open_screen("viv", gui::USER_PASSWORD);
        for (const char* name : BUTTONS) QVERIFY2(!find<QWidget>(name), name);
        QCOMPARE(history()->rowCount(), 1);  // a Viewer's sign-in posts no due template
        // a recording path reached some other way still refuses
        screen()->_dlg_capital();
        gui::type_into("field_amount", "100");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        QCOMPARE(core::recent_journals(10).size(), std::size_t(1));
        screen()->_manage_recurring();
        QTRY_VERIFY(find<QTableWidget>("recurring_table"));
        QCOMPARE(find<QTableWidget>("recurring_table")->rowCount(), 1);
        QVERIFY(!find<QWidget>("rec_add_expense") && !find<QWidget>("rec_remove"));
        QCOMPARE(find<QWidget>("recurring_window")->findChild<QLabel*>("viewer_note")->text(),
                 QString("Your role (Viewer) can view but not record."));
    }

    // Besides the messages, the rows fix the order of the checks: an unreadable amount is reported
    // first, then two equal accounts, then an empty, zero or negative amount. Rows with two faults
    // at once are what pin this order down.
    void dialog_checks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("same_accounts");
        QTest::addColumn<QString>("message");
        QTest::newRow("income, empty amount") << "btn_income"
                                              << "" << false << "Enter an amount.";
        QTest::newRow("expense, unreadable") << "btn_expense"
                                             << "12abc" << false
                                             << "Type the amount as a number, e.g. 50000.";
        QTest::newRow("income, 50k") << "btn_income"
                                     << "50k" << false
                                     << "Type the amount as a number, e.g. 50000.";
        // Both faults are present, and the one about the number has to win.
        QTest::newRow("transfer, unreadable before the accounts")
            << "btn_transfer"
            << "1.2.3" << true << "Type the amount as a number, e.g. 50000.";
        // Here the amount is merely empty, which is checked after the accounts, so the message is
        // about the accounts.
        QTest::newRow("transfer, same twice, empty")
            << "btn_transfer"
            << "" << true << "Pick two different accounts.";
        QTest::newRow("transfer, zero") << "btn_transfer"
                                        << "0" << false << "Enter an amount.";
        // "-5" reads as a number, so it gets the message for a missing amount and not the one for
        // an unreadable one; "0.00" in the loan row goes the same way.
        QTest::newRow("capital, negative") << "btn_capital"
                                           << "-5" << false << "Enter an amount.";
        QTest::newRow("drawings, empty") << "btn_drawings"
                                         << "" << false << "Enter an amount.";
        QTest::newRow("loan, zero") << "btn_loan"
                                    << "0.00" << false << "Enter an amount.";
        QTest::newRow("journal, same twice") << "btn_journal"
                                             << "100" << true << "Pick two different accounts.";
        QTest::newRow("journal, empty") << "btn_journal"
                                        << "" << false << "Enter an amount.";
    }
    // Each row presses Save once and expects one message, a dialog that stays open for correction
    // and a history that is still empty.
    void dialog_checks() {
        QFETCH(QString, button);
        QFETCH(QString, amount);
        QFETCH(bool, same_accounts);
        QFETCH(QString, message);
        open_screen();
        click(button);
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_amount", amount);
        // Only some dialogs have a second account. For the others same_accounts has no effect.
        // When the accounts should differ, index 1 is set against the first box, which starts at
        // index 0.
        if (auto* second = find<QComboBox>("field_second"))
            second->setCurrentIndex(same_accounts ? find<QComboBox>("field_first")->currentIndex()
                                                  : 1);
        click("form_save");
        QCOMPARE(text_of("form_error"), message);
        QVERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(history()->rowCount(), 0);
    }

    // One app serves all seven dialogs, so each pass must see its own dialog gone before the next
    // button is pressed; otherwise the lookup by name could find the previous one.
    void dialog_titles_and_defaults() {
        open_screen();
        struct Case {
            const char* button;
            const char* title;
            const char* memo;
        };
        for (Case c : {Case{"btn_income", "Money in (income received)", ""},
                       Case{"btn_expense", "Money out (expense paid)", ""},
                       Case{"btn_transfer", "Transfer between accounts", ""},
                       Case{"btn_capital", "Owner capital / investment", "Owner investment"},
                       Case{"btn_drawings", "Owner drawings (money taken out)", "Owner drawings"},
                       Case{"btn_loan", "Loan received", "Loan received"},
                       Case{"btn_journal", "Manual journal entry", ""}}) {
            click(c.button);
            QTRY_VERIFY(find<FormDialog>("form_dialog"));
            QCOMPARE(find<FormDialog>("form_dialog")->windowTitle(), QString(c.title));
            QCOMPARE(text_of("field_date"), QString("2026-06-15"));
            QCOMPARE(text_of("field_memo"), QString(c.memo));
            // the keyboard: focus in the amount, Tab reaches Save and Cancel, Escape cancels
            QVERIFY(gui::activate(find<FormDialog>("form_dialog")));
            QCOMPARE(gui::focused(), QString("field_amount"));
            // With an amount typed, the form is no longer empty when Escape comes, so the final
            // check that no journal exists shows that leaving really drops the input.
            gui::type_into("field_amount", "100");
            // The walk collects the names of the fields that Tab reaches. indexOf() gives the
            // first visit to each, so Save has to come before Cancel in the tab order.
            QStringList walk = gui::tab_walk(12);
            QVERIFY2(walk.contains("form_save") && walk.contains("form_cancel"),
                     qPrintable(walk.join(" ")));
            QVERIFY(walk.indexOf("form_save") < walk.indexOf("form_cancel"));
            gui::press_key(Qt::Key_Escape);
            QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        }
        QVERIFY(core::recent_journals(10).empty());  // nothing saved by leaving
    }

    // The amount is valid, so the date is the only thing to complain about. The test looks just
    // for the pattern in the message and leaves the rest of the wording free.
    void a_date_not_written_as_the_book_writes_it_says_how() {
        open_screen();
        click("btn_income");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_date", "15/06/2026");
        gui::type_into("field_amount", "500");
        click("form_save");
        QVERIFY2(text_of("form_error").contains("YYYY-MM-DD"), qPrintable(text_of("form_error")));
        QVERIFY(find<FormDialog>("form_dialog"));
        QVERIFY(core::recent_journals(1).empty());
    }

    // If both boxes started on the same account, a quick save would be refused with "Pick two
    // different accounts." Starting on 0 and 1 lets a user type the amount and save at once.
    void two_account_dialogs_start_on_two_accounts() {
        open_screen();
        for (const char* button : {"btn_transfer", "btn_journal"}) {
            click(button);
            QTRY_VERIFY(find<FormDialog>("form_dialog"));
            QCOMPARE(find<QComboBox>("field_first")->currentIndex(), 0);
            QCOMPARE(find<QComboBox>("field_second")->currentIndex(), 1);
            gui::type_into("field_amount", "250");
            // A key press goes to the focused widget of the active window, so the dialog has to be
            // active before the shortcut is sent.
            QVERIFY(gui::activate(find<FormDialog>("form_dialog")));
            gui::press_key(Qt::Key_Return, Qt::ControlModifier);  // the first Save posts
            QTRY_VERIFY2(!find<FormDialog>("form_dialog"), button);
        }
        // One entry from each dialog, both posted with nothing but the amount filled in.
        QCOMPARE(history()->rowCount(), 2);
    }

    // Covers the entry view and the recurring window with one set of checks: parent, place on the
    // display and closing by Escape. The capital entry is there so that the entry view has a
    // selected row to open.
    void secondary_windows_sit_over_the_main_window_and_close_by_escape() {
        core::record_capital("2026-01-05", 5000, acc("1000"));
        open_screen();
        app_->move(40, 30);
        history()->selectRow(0);
        struct Case {
            const char* name;
            std::function<void()> open;
        };
        const Case cases[] = {{"journal_view", [this] { screen()->_view_journal(); }},
                              {"recurring_window", [this] { screen()->_manage_recurring(); }}};
        for (const Case& c : cases) {
            c.open();
            QTRY_VERIFY(find<QWidget>(c.name));
            QWidget* w = find<QWidget>(c.name);
            QCOMPARE(w->parentWidget(), static_cast<QWidget*>(app_.get()));
            QVERIFY(w->windowHandle());
            // parentWidget() is Qt's own ownership tree; the transient parent is what the window
            // system is told, and that is what keeps the window above the main one. It needs a
            // native handle, hence the check before.
            QCOMPARE(w->windowHandle()->transientParent(), app_->windowHandle());
            // The qualified name picks QWidget::screen(), the display the main window is on, and
            // not a screen of the program.
            QRect room = app_->QWidget::screen()->availableGeometry();
            QVERIFY2(room.contains(w->frameGeometry()), c.name);
            // centred over the main window as far as the screen allows
            QRect f = w->frameGeometry();
            // The top left corner that would centre the window. With the main window's centre at
            // (640, 400) and a window of 400 by 300 this is (440, 250).
            QPoint want = app_->frameGeometry().center() - QPoint(f.width() / 2, f.height() / 2);
            // QRect::right() is the last pixel inside, so 1 is added to get the edge: on a room
            // from 0 to 799, a window 400 wide may start at 400 at most. The containment check
            // above also guarantees that the lower bound given to std::clamp is not above the
            // upper one. One pixel is allowed for the rounding of the halves.
            QVERIFY(qAbs(f.x() - std::clamp(want.x(), room.left(), room.right() + 1 - f.width())) <= 1);
            QVERIFY(qAbs(f.y() - std::clamp(want.y(), room.top(), room.bottom() + 1 - f.height())) <= 1);
            QVERIFY(gui::activate(w));
            gui::press_key(Qt::Key_Escape);
            QTRY_VERIFY2(!find<QWidget>(c.name), c.name);
        }
    }

    void money_in_posts_and_redraws_the_list() {
        core::set_setting("currency", "UGX");
        open_screen();
        click("btn_income");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(text_of("field_currency"), QString("UGX"));
        QCOMPARE(text_of("field_rate"), QString("1"));
        gui::type_into("field_amount", "1,250,000");
        gui::type_into("field_memo", "Maize sales");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(history()->rowCount(), 1);
        QCOMPARE(history()->item(0, 1)->text(), QString("Maize sales"));
        QCOMPARE(history()->item(0, 2)->text(), QString("Income"));
        QCOMPARE(history()->item(0, 4)->text(), QString("1,250,000"));
        QCOMPARE(core::recent_journals(1).front().entry.created_by, std::string("admin"));
    }

    void a_manual_journal_without_description_is_named_journal() {
        open_screen();
        click("btn_journal");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_amount", "300");
        find<QComboBox>("field_second")->setCurrentIndex(2);
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        auto entry = core::recent_journals(1).front();
        QCOMPARE(entry.entry.memo, std::string("Journal"));
        QCOMPARE(entry.entry.source, std::string("Manual"));
        history()->selectRow(0);
        screen()->_view_journal();
        QTRY_VERIFY(find<QWidget>("journal_view"));
        QCOMPARE(find<QWidget>("journal_view")->windowTitle(), QString("Journal entry"));
        QCOMPARE(text_of("journal_view_title"), QString("Journal"));
        QCOMPARE(text_of("journal_view_sub"), QString("2026-06-15 · Manual"));
    }

    // By keyboard alone: Tab reaches the history, the arrows choose an entry, Return opens it.
    void return_opens_the_entry_chosen_by_arrows() {
        core::record_capital("2026-01-05", 5000, acc("1000"));
        core::record_expense("2026-03-12", 250, acc("5010"), acc("1000"), "Fertiliser");
        open_screen();
        QVERIFY(gui::activate(app_.get()));
        history()->setFocus();
        QCOMPARE(history()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        gui::press_key(Qt::Key_Down);  // the newest first, then the one below
        gui::press_key(Qt::Key_Down);
        gui::press_key(Qt::Key_Return);
        QTRY_VERIFY(find<QWidget>("journal_view"));
        QCOMPARE(text_of("journal_view_title"), QString("Owner investment"));
    }

    // The lines are posted in the wrong order on purpose: the credit of 150 first, then the debits
    // 50 and 100. The view must turn this into 100, 50 and then the credit, so the order of
    // storage cannot pass for the sorted one.
    void the_entry_view_lists_debits_largest_first() {
        core::post_journal(
            "2026-04-01", "Split",
            {{acc("1010"), 0, 150, ""}, {acc("1000"), 50, 0, ""}, {acc("1020"), 100, 0, ""}});
        open_screen();
        screen()->_view_journal();  // nothing selected: nothing opens
        QVERIFY(!find<QWidget>("journal_view"));
        // visualItemRect() gives coordinates inside the viewport, so the mouse events below go to
        // the viewport and not to the table, whose headers would shift them.
        QPoint cell = history()->visualItemRect(history()->item(0, 1)).center();
        // A plain click first selects the row, as a user's would; the double-click then opens the
        // entry.
        QTest::mouseClick(history()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(history()->viewport(), Qt::LeftButton, {}, cell);
        QTRY_VERIFY(find<QTableWidget>("journal_lines"));
        auto* lines = find<QTableWidget>("journal_lines");
        QCOMPARE(lines->rowCount(), 3);
        QCOMPARE(lines->item(0, 0)->text(), QString("1020 Mobile Money"));
        QCOMPARE(lines->item(0, 1)->text(), QString("100"));
        QCOMPARE(lines->item(1, 1)->text(), QString("50"));
        // The unused side of a line is left blank and not shown as 0.
        QCOMPARE(lines->item(2, 1)->text(), QString(""));
        QCOMPARE(lines->item(2, 2)->text(), QString("150"));

        find<QWidget>("journal_view")->close();
        // The connection is closed before the file is overwritten, so the next read has to open
        // the damaged file instead of going on with the old handle.
        core::close_db();  // an unreadable book: the double-click gets an error box
        { std::ofstream(core::db_path(), std::ios::trunc) << "not a book at all, just text"; }
        QString error;
        // The answer is set up before the double-click, because the error box is modal and the
        // click does not return until it is closed.
        gui::answer_box(&error);
        QTest::mouseDClick(history()->viewport(), Qt::LeftButton, {}, cell);
        QTRY_VERIFY(!error.isEmpty());
    }

    void the_history_holds_the_two_hundred_latest() {
        core::tx([] {
            for (int i = 0; i < 205; ++i)
                core::record_capital("2026-02-01", 100 + i, acc("1000"),
                                     "Capital " + std::to_string(i));
        });
        core::void_journal(core::recent_journals(1).front().entry.id);
        open_screen();
        QCOMPARE(history()->rowCount(), 200);
        QCOMPARE(history()->item(0, 1)->text(), QString("Capital 203"));
    }

    // Fractions are cut towards zero: 15.9 gives 15, and -2.7 gives -2 and not -3. A zero becomes
    // 1, so it is stored as the first of the month.
    void recurring_day_rule() {
        QCOMPARE(txns::recurring_day(0), 1);
        QCOMPARE(txns::recurring_day(15.9), 15);
        QCOMPARE(txns::recurring_day(28), 28);
        QCOMPARE(txns::recurring_day(-2.7), -2);  // the engine brings it into 1..31
    }

    void recurring_window_adds_and_removes() {
        open_screen();
        click("btn_recurring");
        QTRY_VERIFY(find<QTableWidget>("recurring_table"));
        QCOMPARE(find<QWidget>("recurring_window")->windowTitle(),
                 QString("Recurring transactions"));
        struct Case {
            const char* button;
            const char* day;
            int stored;
        };
        for (Case c : {Case{"rec_add_expense", "0", 1}, Case{"rec_add_income", "", 1},
                       Case{"rec_add_expense", "15.9", 15}}) {
            click(c.button);
            QTRY_VERIFY(find<FormDialog>("form_dialog"));
            click("form_save");
            QCOMPARE(text_of("form_error"), QString("Enter description and amount."));
            gui::type_into("field_memo", "Office rent");
            gui::type_into("field_amount", "350,000");
            gui::type_into("field_day", c.day);
            click("form_save");
            QTRY_VERIFY(!find<FormDialog>("form_dialog"));
            QCOMPARE(core::list_recurring().back().day_of_month, std::int64_t(c.stored));
        }
        auto* t = find<QTableWidget>("recurring_table");
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(1, 0)->text(), QString("Income"));
        QCOMPARE(t->item(0, 2)->text(), QString("350,000"));
        QCOMPARE(t->item(0, 5)->text(), QString("—"));

        click("rec_remove");  // nothing selected: nothing asked
        t->selectRow(0);
        QString question;
        gui::answer_box(&question, QMessageBox::No);
        click("rec_remove");
        QCOMPARE(question, QString("Remove this recurring transaction?"));
        QCOMPARE(core::list_recurring().size(), std::size_t(3));
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("rec_remove");
        QCOMPARE(core::list_recurring().size(), std::size_t(2));
        QCOMPARE(t->rowCount(), 2);
    }

    // An invoice template is typed as an invoice is, lines and all; a line is asked for.
    void a_recurring_invoice_keeps_its_lines() {
        core::Id shop = core::add_contact("Gulu shop", "Customer");
        open_screen();
        click("btn_recurring");
        QTRY_VERIFY(find<QTableWidget>("recurring_table"));
        click("rec_add_invoice");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        gui::type_into("field_memo", "Cold room");
        auto* contact = find<QComboBox>("field_contact");
        contact->setCurrentIndex(contact->findText("Gulu shop"));
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Add a line: an item or a description, its quantity and price."));
        gui::type_into("line_0_description", "Cold room rent");
        gui::type_into("line_0_price", "250,000");
        gui::type_into("line_0_discount", "10%");
        gui::type_into("field_day", "3");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        auto t = core::list_recurring().back();
        QCOMPARE(t.kind, std::string("Invoice"));
        QCOMPARE(t.contact_id, core::OptId(shop));
        QCOMPARE(t.day_of_month, 3);
        QCOMPARE(t.amount, core::Money(265500));
        auto lines = core::recurring_lines(t.id);
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].discount_pct, 10.0);
        QCOMPARE(find<QTableWidget>("recurring_table")->item(0, 0)->text(), QString("Invoice"));
    }

    // With nothing skipped the message is the single count line; otherwise the reasons follow,
    // each with its row number.
    void import_message_lists_at_most_ten_reasons() {
        QCOMPARE(txns::import_message({3, {}}), QString("Imported 3 transaction(s)."));
        QCOMPARE(txns::import_message({0, {{2, "bad kind"}, {5, "no account"}}}),
                 QString("Imported 0 transaction(s).\nSkipped rows:\nRow 2: bad kind\n"
                         "Row 5: no account"));
        core::ImportReport many{1, {}};
        // Makes 14 reasons for rows 2 to 15. The first ten end at row 11, and the remaining four
        // are only counted, which is where "4 more" comes from.
        for (int r = 2; r < 16; ++r) many.skipped.push_back({r, "why"});
        QString text = txns::import_message(many);
        QVERIFY(text.contains("\nRow 11: why\n… and 4 more."));
        QVERIFY(!text.contains("Row 12"));
    }

    // Runs the whole import through its three boxes: the question, the file dialog and the result.
    // The 14 bad rows stand before the good one, so its arrival shows that bad rows are skipped
    // one by one and do not stop the import.
    void history_import_through_its_boxes() {
        std::string path = book_->dir() + "/history.csv";
        {
            // The stream lives in its own block so that it is closed, and the file fully written,
            // before the import reads it.
            std::ofstream out(path);
            out << "date,kind,amount,account_code,cash_code,memo\n";
            // The header is row 1, so these are rows 2 to 15. The result names rows 2 to 11 and
            // counts the other four.
            for (int i = 0; i < 14; ++i) out << "2026-01-15,gift,100,4010,1000,bad\n";
            out << "2026-01-15,income,500000,4010,1000,Maize sales\n";
        }
        open_screen();
        QString question, result;
        gui::answer_box(&question, QMessageBox::Yes);
        // Set up before the click, since the dialog opens while click() is still running. The path
        // is copied into the handler; result is taken by reference and stays alive because this
        // function is still waiting on the click.
        gui::when_modal<QFileDialog>([path, &result](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Import transactions (CSV)"));
            // The result box opens only after the file dialog is accepted, so its answer has to be
            // ready before accept() is called.
            gui::answer_box(&result);
            d->selectFile(QString::fromStdString(path));
            // accept() is protected in QFileDialog but public in QDialog. Calling it through the
            // base still runs the file dialog's own version, as it is virtual.
            static_cast<QDialog*>(d)->accept();
        });
        click("btn_import");
        QVERIFY(question.startsWith(
            "Import past transactions from a CSV file?\n\nColumns: date, kind"));
        QVERIFY2(result.startsWith("Imported 1 transaction(s).\nSkipped rows:\nRow 2: the kind is "
                                   "\"gift\", not income or expense\nRow 3: "),
                 qPrintable(result));
        QVERIFY(result.endsWith("\n… and 4 more."));
        QCOMPARE(history()->rowCount(), 1);

        gui::answer_box(nullptr, QMessageBox::No);  // "No" ends the action
        click("btn_import");
        QVERIFY(!find<QFileDialog>(QString()));

        QString error;
        gui::answer_box(&error);
        // Goes straight to the import and past the question and the file dialog. A file that
        // cannot be found brings an error box and leaves the one imported row as it was.
        screen()->import_file(QString::fromStdString(book_->dir() + "/missing.csv"));
        QVERIFY(!error.isEmpty());
        QCOMPARE(history()->rowCount(), 1);
    }

    // A mistake in a closed year is mended by a reversal dated in the open one.
    void the_entry_view_reverses_an_entry_into_the_open_period() {
        core::Id wrong = core::record_expense("2025-10-05", 300000, acc("5200"), acc("1010"),
                                              "Rent paid twice");
        core::set_lock_date("2025-12-31", "admin");
        open_screen();
        screen()->open_entry_view(wrong);
        QTRY_VERIFY(find<QWidget>("btn_reverse"));
        click("btn_reverse");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QLineEdit>("field_date")->text(), QString("2026-06-15"));
        gui::type_into("field_date", "2025-12-31");  // still closed: said in the dialog
        click("form_save");
        QTRY_COMPARE(text_of("form_error"), QString("The books are closed up to 2025-12-31."));
        gui::type_into("field_date", "2026-06-15");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QTRY_VERIFY(!find<QWidget>("journal_view"));
        auto newest = core::recent_journals(1).front();
        QCOMPARE(newest.entry.source, std::string("Reversal"));
        QCOMPARE(newest.entry.memo, "Reversal of entry " + std::to_string(wrong) + ": Rent paid twice");
        QCOMPARE(history()->item(0, 2)->text(), QString("Reversal"));

        screen()->open_entry_view(wrong);  // reversed once: no second offer
        QTRY_VERIFY(find<QWidget>("journal_view"));
        QVERIFY(text_of("journal_view_sub").endsWith(
            QString("reversed by entry %1").arg(newest.entry.id)));
        QVERIFY(!find<QWidget>("btn_reverse"));
    }

    // The reversal offers the later of today and the entry's own date; an earlier date is
    // the engine's refusal, shown in the dialog.
    void a_post_dated_entry_is_reversed_on_its_own_date_or_later() {
        core::Id later = core::record_expense("2026-07-31", 1000, acc("5200"), acc("1010"), "Rent");
        open_screen();
        screen()->open_entry_view(later);
        QTRY_VERIFY(find<QWidget>("btn_reverse"));
        click("btn_reverse");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QLineEdit>("field_date")->text(), QString("2026-07-31"));
        gui::type_into("field_date", "2026-06-15");
        click("form_save");
        QCOMPARE(text_of("form_error"),
                 QString("A reversal cannot be dated before its entry (2026-07-31)."));
        gui::type_into("field_date", "2026-07-31");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(core::recent_journals(1).front().entry.entry_date, std::string("2026-07-31"));
    }

    void a_viewer_is_not_offered_a_reversal() {
        core::Id id = core::record_capital("2026-02-01", 1000, acc("1000"));
        app_ = gui::signed_in_as("Viewer");
        app_->nav().go("transactions");
        QTRY_VERIFY(history());
        screen()->open_entry_view(id);
        QTRY_VERIFY(find<QWidget>("journal_view"));
        QVERIFY(!find<QWidget>("btn_reverse"));
    }

    // The same bank export imported twice: the user is asked before rows already in the
    // book are posted again.
    void rows_already_recorded_are_posted_again_only_when_asked() {
        std::string path = book_->dir() + "/bank.csv";
        std::ofstream(path) << "date,kind,amount,account_code,cash_code,memo\n"
                               "2026-03-02,expense,40000,5200,1000,Transport\n";
        open_screen();
        gui::answer_box(nullptr);
        screen()->import_file(QString::fromStdString(path));  // new: no question
        int before = history()->rowCount();
        QString question, result;
        gui::when_modal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
            gui::answer_box(&result);
        });
        screen()->import_file(QString::fromStdString(path));
        QVERIFY2(question.startsWith("1 row(s) of this file are already recorded (row 2: already "
                                     "in the book (entry 1)"),
                 qPrintable(question));
        QCOMPARE(history()->rowCount(), before);
        QVERIFY(result.startsWith("Imported 0 transaction(s)."));

        gui::when_modal<QMessageBox>([&](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();  // "Import them anyway"
            gui::answer_box(&result);
        });
        screen()->import_file(QString::fromStdString(path));
        QCOMPARE(history()->rowCount(), before + 1);
        QVERIFY(result.startsWith("Imported 1 transaction(s)."));
    }
};

// Supplies main() with a QApplication. The class above has Q_OBJECT in a .cpp file, so its moc
// file must be included after it or the build fails at link time.
QTEST_MAIN(Transactions)
#include "test_transactions.moc"
