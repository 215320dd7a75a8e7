// The form dialog's field kinds and save rules, and the date picker.
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QScreen>

#include "date_picker.h"
#include "gui_fixture.h"
#include "quorvel.h"

using gui::click;
using gui::find;
using gui::text_of;

class Form : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    // Declared after book_, so that even without cleanup the members would be destroyed app first,
    // then book.
    std::unique_ptr<App> app_;

  private slots:
    // Qt Test runs this before each test function, and again before each row of a data-driven one,
    // so nothing recorded in one test reaches the next.
    void init() {
        book_ = std::make_unique<gui::Book>();
        app_ = gui::signed_in_app();
    }
    // Undoes init in reverse order. Emptying book_ here also matters to the next init: an
    // assignment builds the new book first and destroys the old one afterwards, so the two would
    // otherwise overlap.
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    // Each row is one run of the test below. Text that is not a finite number reads as 0.0, the
    // same as an empty entry, so the result alone cannot tell the two apart.
    void num_reads_commas_as_thousands_only_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << "1,234,567.50" << 1234567.5;
        QTest::newRow("letters") << "12abc" << 0.0;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks") << "  -3.5 " << -3.5;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // The comma is dropped wherever it stands, so this is 15 and not 1.5.
        QTest::newRow("comma is no decimal mark") << "1,5" << 15.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        // The largest double is about 1.8e308, so this would turn into infinity. Like "inf" typed
        // outright, it has to read as zero.
        QTest::newRow("overflow") << "1e400" << 0.0;
        QTest::newRow("plus sign") << "+12" << 12.0;
        // Guards the plus sign accepted above: a reader that drops a leading plus and parses what
        // remains would give -5 here.
        QTest::newRow("two signs") << "+-5" << 0.0;
    }
    void num_reads_commas_as_thousands_only() {
        QFETCH(QString, typed);
        QFETCH(double, value);
        // QCOMPARE allows doubles a tiny relative difference, but against an expected 0.0 only
        // zero passes.
        QCOMPARE(form::read_num(typed.toStdString()), value);
    }

    // A numeric zero starts as a blank entry, so the user need not delete it before typing, while
    // the text "0" is kept as given. A whole number loses its decimal point.
    void initial_texts_and_combo_start() {
        QCOMPARE(form::initial_text(0.0), std::string());
        QCOMPARE(form::initial_text(std::string("0")), std::string("0"));
        QCOMPARE(form::initial_text(1.0), std::string("1"));
        QCOMPARE(form::initial_text(0.18), std::string("0.18"));
        ComboChoice roles{core::ROLES, "Viewer"};
        // "Viewer" stands at index 2 of the roles. A start value missing from the list, or a list
        // given without one, falls back to the first item.
        QCOMPARE(form::combo_start(roles), 2);
        QCOMPARE(form::combo_start(ComboChoice{core::ROLES, "Owner"}), 0);
        QCOMPARE(form::combo_start(core::ROLES), 0);
    }

    void every_kind_hands_over_its_value() {
        core::add_contact("Zawadi Traders", "Customer");
        core::add_contact("Akello Farm Supplies", "Supplier");
        core::add_contact("Mukasa Millers", "Both");
        auto cash = form::acc_choices({}, true);
        QCOMPARE(cash.labels.front(), std::string("1000  Cash on Hand"));
        for (core::Id id : cash.ids) QVERIFY(core::account(id)->is_cash);
        QVERIFY(form::acc_choices({"Income"}).ids.size() > 0);

        FormValues got;
        bool called = false;
        form::open(app_.get(), "All kinds",
                   {{"name", "Name", FieldKind::text, std::string("  Jane  ")},
                    {"secret", "PIN", FieldKind::text, std::string(), true},
                    {"qty", "Quantity", FieldKind::num, 0.0},
                    {"day", "Date", FieldKind::date, std::string()},
                    {"acc", "Account", FieldKind::account, cash},
                    {"none", "Nothing", FieldKind::account, AccChoices{}},
                    {"who", "Contact", FieldKind::contact, {}},
                    {"role", "Role", FieldKind::combo, ComboChoice{core::ROLES, "Viewer"}}},
                   [&](const FormValues& v) {
                       got = v;
                       called = true;
                       return std::string();
                   });
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(find<QLineEdit>("field_secret")->echoMode(), QLineEdit::Password);
        QCOMPARE(text_of("field_qty"), QString(""));
        QCOMPARE(text_of("field_day"), QString("2026-06-15"));
        QCOMPARE(find<QComboBox>("field_none")->count(), 0);
        auto* who = find<QComboBox>("field_who");
        QCOMPARE(who->itemText(0), QString("(none)"));
        QCOMPARE(who->count(), 4);
        QCOMPARE(find<QComboBox>("field_role")->currentText(), QString("Viewer"));

        gui::type_into("field_qty", "2,500");
        who->setCurrentIndex(3);  // the third name in name order
        find<QComboBox>("field_acc")->setCurrentIndex(1);
        click("form_save");
        QVERIFY(called);
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(got.text("name"), std::string("Jane"));
        QCOMPARE(got.num("qty"), 2500.0);
        QCOMPARE(got.text("day"), std::string("2026-06-15"));
        QCOMPARE(*got.id("acc"), cash.ids[1]);
        QVERIFY(got.has("none") && !got.id("none"));
        QCOMPARE(*got.id("who"), core::contacts()[2].id);
        QCOMPARE(core::contacts()[2].name, std::string("Zawadi Traders"));
        QCOMPARE(got.text("role"), std::string("Viewer"));
    }

    void none_contact_gives_nothing() {
        core::add_contact("Zawadi Traders");
        FormValues got;
        form::open(app_.get(), "Contact", {{"who", "Contact", FieldKind::contact, {}}},
                   [&](const FormValues& v) {
                       got = v;
                       return std::string();
                   });
        click("form_save");
        QVERIFY(got.has("who") && !got.id("who"));
    }

    void errors_keep_the_dialog_open() {
        int calls = 0;
        form::open(app_.get(), "Checks", {{"amount", "Amount", FieldKind::num, std::string()}},
                   [&](const FormValues& v) {
                       ++calls;
                       if (v.num("amount") <= 0) return std::string("Enter an amount.");
                       if (v.num("amount") > 100) throw core::Error("Too much.");
                       return std::string();
                   });
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter an amount."));
        gui::type_into("field_amount", "500");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Too much."));
        gui::type_into("field_amount", "5OO");  // a letter O: no number, the callback not called
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Type the amount as a number, e.g. 50000."));
        QCOMPARE(calls, 2);
        QCOMPARE(text_of("field_amount"), QString("5OO"));
        click("form_cancel");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(calls, 2);
    }

    // Here no form is around to catch the error: the button's own action throws, and the message
    // must reach the user in a box instead of escaping into the event loop.
    void an_uncaught_refusal_from_a_button_becomes_an_error_box() {
        FlatButton b(
            nullptr, "Go", [] { throw core::Error("Account 1000 is missing from the chart."); },
            theme::TEAL, theme::WHITE, theme::ui(12, true), 14, 9, theme::DARK);
        b.show();
        QString text;
        // Set up before the click, because the text is compared as soon as the click returns and
        // the box must have been answered by then.
        gui::answer_box(&text);
        click(&b);
        QCOMPARE(text, QString("Account 1000 is missing from the chart."));
    }

    void the_keyboard_moves_saves_and_cancels() {
        std::vector<Field> fields = {{"date", "Date", FieldKind::date, std::string()},
                                     {"amount", "Amount", FieldKind::num, std::string()},
                                     {"memo", "Description", FieldKind::text, std::string("Rent")}};
        int saves = 0;
        auto open = [&] {
            form::open(app_.get(), "Keys", fields, [&](const FormValues&) {
                ++saves;
                return std::string();
            });
            QVERIFY(gui::activate(find<FormDialog>("form_dialog")));
        };
        // Focus starts in the first empty entry, not the date that holds today; Tab reaches
        // Save and Cancel, then comes round to the date and its calendar button.
        open();
        QCOMPARE(gui::tab_walk(6), (QStringList{"field_amount", "field_memo", "form_save",
                                                "form_cancel", "field_date", "cal_date",
                                                "field_amount"}));
        // Tab into an entry keeps its text: nothing selected, typing adds to it.
        gui::press_key(Qt::Key_Tab);
        QVERIFY(!find<QLineEdit>("field_memo")->hasSelectedText());
        QCOMPARE(find<QLineEdit>("field_memo")->cursorPosition(), 4);

        struct Case {
            const char* name;
            std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
            int saves;
        };
        const Case cases[] = {
            {"Escape cancels", {{Qt::Key_Escape, Qt::NoModifier}}, 0},
            {"Ctrl+Return saves", {{Qt::Key_Return, Qt::ControlModifier}}, 1},
            {"Ctrl+Enter saves", {{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}}, 1},
            {"Return moves on to Save, then presses it",
             {{Qt::Key_Return, Qt::NoModifier},
              {Qt::Key_Return, Qt::NoModifier},
              {Qt::Key_Return, Qt::NoModifier}},
             1},
        };
        find<FormDialog>("form_dialog")->close();
        for (const Case& c : cases) {
            saves = 0;
            open();
            for (auto [key, mods] : c.keys) {
                QVERIFY2(find<FormDialog>("form_dialog"), c.name);
                gui::press_key(key, mods);
            }
            QTRY_VERIFY2(!find<FormDialog>("form_dialog"), c.name);
            QCOMPARE(saves, c.saves);
        }
        // plain Return in the amount moves on without saving
        saves = 0;
        open();
        QCOMPARE(gui::press_key(Qt::Key_Return), QString("field_memo"));
        QCOMPARE(gui::press_key(Qt::Key_Return), QString("form_save"));
        QCOMPARE(saves, 0);
        // from a date, Return passes its calendar button by: no picker opens on the way to Save
        find<QLineEdit>("field_date")->setFocus();
        QCOMPARE(gui::press_key(Qt::Key_Return), QString("field_amount"));
        QVERIFY(!find<QWidget>("date_picker"));
    }

    // Text without a usable year and month falls back to the month of the given today, hence the
    // repeated 2026 and 6. Months run from 1 to 12 and years from 1 to 9999.
    void picker_month_rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::newRow("a date") << "2025-12-15" << 2025 << 12;
        QTest::newRow("blanks, day ignored") << " 2024-02-30 " << 2024 << 2;
        QTest::newRow("short parts") << "2024-2-5" << 2024 << 2;
        QTest::newRow("month 13") << "2025-13-01" << 2026 << 6;
        QTest::newRow("month 0") << "2025-00-01" << 2026 << 6;
        QTest::newRow("two parts") << "2024-02" << 2026 << 6;
        QTest::newRow("words") << "next week" << 2026 << 6;
        QTest::newRow("empty") << "" << 2026 << 6;
        QTest::newRow("year 0") << "0-05-01" << 2026 << 6;
        // The year is the largest 32-bit int: it can be parsed, yet it lies outside the range and
        // must not reach the month arithmetic.
        QTest::newRow("year past 9999") << "2147483647-12-01" << 2026 << 6;
        QTest::newRow("year 9999") << "9999-12-31" << 9999 << 12;
    }
    void picker_month_rules() {
        QFETCH(QString, text);
        QFETCH(int, year);
        QFETCH(int, month);
        // Today is passed in, so the result does not depend on the clock.
        QCOMPARE(picker::start_month(text.toStdString(), "2026-06-15"),
                 std::make_pair(year, month));
    }

    void picker_month_arithmetic() {
        QCOMPARE(picker::shift(2026, 1, -1), std::make_pair(2025, 12));
        QCOMPARE(picker::shift(2025, 12, 1), std::make_pair(2026, 1));
        // Twelve months back is June 2025 and six more is December 2024, so a shift may cross more
        // than one year end.
        QCOMPARE(picker::shift(2026, 6, -18), std::make_pair(2024, 12));
        QCOMPARE(picker::shift(1, 1, -1), std::make_pair(1, 1));  // no year 0 to draw
        QCOMPARE(picker::shift(9999, 12, 1), std::make_pair(9999, 12));
        QCOMPARE(picker::iso(2026, 1, 3), std::string("2026-01-03"));
        QCOMPARE(picker::month_title(2026, 3), QString("March 2026"));
    }

    void picker_writes_back_and_returns_the_grab() {
        form::open(app_.get(), "Dated",
                   {{"day", "Date", FieldKind::date, std::string("2025-12-15")}},
                   [](const FormValues&) { return std::string(); });
        auto* dlg = find<FormDialog>("form_dialog");
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dlg));
        click("cal_day");
        QTRY_VERIFY(find<DatePicker>("date_picker"));
        QCOMPARE(text_of("picker_title"), QString("December 2025"));
        click("picker_next");
        QCOMPARE(text_of("picker_title"), QString("January 2026"));
        // 1 January 2026 is a Thursday: Mo..We are blank in the first week
        auto* grid = static_cast<QGridLayout*>(find<QWidget>("day_1")->parentWidget()->layout());
        int row = -1, col = -1, rs, cs;
        grid->getItemPosition(grid->indexOf(find<QWidget>("day_1")), &row, &col, &rs, &cs);
        QCOMPARE(col, 3);
        click("day_3");
        QTRY_VERIFY(!find<DatePicker>("date_picker"));
        QCOMPARE(text_of("field_day"), QString("2026-01-03"));
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dlg));

        click("cal_day");
        QTRY_VERIFY(find<DatePicker>("date_picker"));
        click("picker_prev");
        click("picker_prev");
        QCOMPARE(text_of("picker_title"), QString("November 2025"));
        find<DatePicker>("date_picker")->close();  // the close control writes nothing
        QTRY_VERIFY(!find<DatePicker>("date_picker"));
        QCOMPARE(text_of("field_day"), QString("2026-01-03"));

        click("field_day");  // clicking into the entry opens the picker too
        QTRY_VERIFY(find<DatePicker>("date_picker"));
        click("picker_today");
        QCOMPARE(text_of("field_day"), QString("2026-06-15"));
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dlg));
    }

    void picker_by_keyboard() {
        QLineEdit entry;
        entry.setText("2026-01-30");
        struct Step {
            Qt::Key key;
            const char* title;
            const char* focus;
        };
        picker::open(app_.get(), &entry);
        QTRY_VERIFY(gui::activate(find<DatePicker>("date_picker")));
        QCOMPARE(gui::focused(), QString("day_30"));  // the entry's day
        for (Step st : {Step{Qt::Key_Right, "January 2026", "day_31"},
                        Step{Qt::Key_Right, "February 2026", "day_1"},
                        Step{Qt::Key_Up, "January 2026", "day_25"},
                        Step{Qt::Key_Down, "February 2026", "day_1"},
                        Step{Qt::Key_Left, "January 2026", "day_31"},
                        Step{Qt::Key_PageDown, "February 2026", "day_28"},  // no 31 February
                        Step{Qt::Key_PageUp, "January 2026", "day_28"},
                        Step{Qt::Key_PageUp, "December 2025", "day_28"}}) {
            QCOMPARE(gui::press_key(st.key), QString(st.focus));
            QCOMPARE(text_of("picker_title"), QString(st.title));
        }
        gui::press_key(Qt::Key_Return);
        QTRY_VERIFY(!find<DatePicker>("date_picker"));
        QCOMPARE(entry.text(), QString("2025-12-28"));

        picker::open(app_.get(), &entry);
        QTRY_VERIFY(gui::activate(find<DatePicker>("date_picker")));
        gui::press_key(Qt::Key_Left);
        gui::press_key(Qt::Key_Escape);  // closes, writing nothing
        QTRY_VERIFY(!find<DatePicker>("date_picker"));
        QCOMPARE(entry.text(), QString("2025-12-28"));
    }

    // A form longer than the screen keeps its heading and buttons in view; its fields scroll,
    // and the one Tab reaches is scrolled into view.
    void a_long_form_fits_the_screen_and_scrolls_its_fields() {
        std::vector<Field> fields;
        for (int i = 0; i < 24; ++i)
            fields.push_back({"f" + std::to_string(i), "Field " + std::to_string(i),
                              FieldKind::text, std::string("x")});
        form::open(app_.get(), "Long", fields, [](const FormValues&) { return std::string(); });
        auto* dlg = find<FormDialog>("form_dialog");
        QVERIFY(gui::activate(dlg));
        QRect room = dlg->screen()->availableGeometry();
        QVERIFY2(dlg->height() <= room.height() && dlg->width() <= room.width(),
                 qPrintable(QString("%1x%2").arg(dlg->width()).arg(dlg->height())));
        QVERIFY(find<QWidget>("form_save")->visibleRegion().boundingRect().height() > 0);
        auto* last = find<QLineEdit>("field_f23");
        QVERIFY(last->visibleRegion().isEmpty());
        find<QLineEdit>("field_f22")->setFocus();
        gui::press_key(Qt::Key_Tab);
        QCOMPARE(gui::focused(), QString("field_f23"));
        QTRY_VERIFY(!last->visibleRegion().isEmpty());
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
    }

    // Escape in an open popup closes the popup only; the next Escape cancels the dialog.
    void escape_closes_an_open_popup_before_the_dialog() {
        bool saved = false;
        form::open(app_.get(), "Popups",
                   {{"role", "Role", FieldKind::combo, ComboChoice{core::ROLES, "Viewer"}},
                    {"memo", "Memo", FieldKind::text, std::string()},
                    {"day", "Date", FieldKind::date, std::string("2026-06-01")}},
                   [&](const FormValues&) {
                       saved = true;
                       return std::string();
                   });
        auto* dlg = find<FormDialog>("form_dialog");
        QVERIFY(gui::activate(dlg));
        auto* memo = find<QLineEdit>("field_memo");
        auto* completer = new QCompleter(QStringList{"Rent", "Repairs"}, memo);
        memo->setCompleter(completer);
        const std::vector<std::pair<const char*, std::function<void()>>> popups = {
            {"drop-down list",
             [] {
                 auto* c = find<QComboBox>("field_role");
                 c->setFocus();
                 c->showPopup();
             }},
            {"completer",
             [memo, completer] {
                 memo->setFocus();
                 completer->complete();
             }},
        };
        for (const auto& [what, open] : popups) {
            open();
            QTRY_VERIFY2(QApplication::activePopupWidget(), what);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTRY_VERIFY2(!QApplication::activePopupWidget(), what);
            QApplication::processEvents();
            QVERIFY2(dlg->isVisible(), what);
            QVERIFY2(gui::activate(dlg), what);
        }
        click("cal_day");  // the date picker is a window over the dialog
        QTRY_VERIFY(gui::activate(find<DatePicker>("date_picker")));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<DatePicker>("date_picker"));
        QVERIFY(dlg->isVisible());
        QTRY_VERIFY(gui::activate(dlg));
        gui::press_key(Qt::Key_Escape);
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QVERIFY(!saved);
    }

    void picker_on_text_that_is_no_date_shows_this_month() {
        QLineEdit entry;
        entry.setText("soon");
        picker::open(app_.get(), &entry);
        QTRY_VERIFY(find<DatePicker>("date_picker"));
        QCOMPARE(text_of("picker_title"), QString("June 2026"));
        QCOMPARE(find<FlatButton>("day_15")->background(), theme::TEAL);
        QCOMPARE(find<FlatButton>("day_14")->background(), theme::DAY_CELL);
        QVERIFY(!find<FlatButton>("day_31"));
        click("day_30");
        QCOMPARE(entry.text(), QString("2026-06-30"));
    }
};

// Supplies main with a QApplication and runs the private slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(Form)
#include "test_form.moc"
