// The shared widgets: tables that stretch their description and tell what they cut, labels
// and buttons that never widen their window, message boxes wide enough for their title.
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "gui_fixture.h"
#include "quorvel.h"
#include "sort_table.h"

using gui::find;

class Theme : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() { book_.reset(); }

    void the_description_takes_the_spare_width_and_cut_cells_tell_all() {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        // The columns ask for 100 + 340 + 130 = 570, so the description has room to grow in a
        // window of 1100 and must shrink below its 340 in one of 560.
        auto* t = theme::table(&w,
                               {{"Date", 100}, {"Description", 340}, {"Amount", 130, Qt::AlignRight}},
                               5, "t");
        v->addWidget(t);
        QString memo = "Maize, beans and coffee sold to the traders of Kampala, Mbarara and Kabale "
                       "over the whole of the long rainy season";
        theme::add_row(t, {"2026-06-01", memo, "1,000"});
        for (int width : {1100, 560}) {
            w.resize(width, 300);
            w.show();
            // Widths are measured only once the window is exposed and the pending layout events
            // have run; before that they could still be those of the previous size.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QApplication::processEvents();
            QCOMPARE(t->columnWidth(0), 100);
            QCOMPARE(t->columnWidth(2), 130);  // Amount keeps its width and stays in view
            // The three columns fill the viewport exactly, so the description gets what is left
            // after 230 and no sideways scrolling is needed.
            QCOMPARE(t->columnWidth(0) + t->columnWidth(1) + t->columnWidth(2),
                     t->viewport()->width());
        }
        // the cut description shows whole as a tooltip; the date, not cut, shows none
        QRect cell = t->visualRect(t->model()->index(0, 1));
        // A help event made by hand stands for the resting mouse. It goes to the viewport, where
        // an item view receives its mouse and tooltip events, and carries the point in both local
        // and screen coordinates. The window is still 560 wide, so the text is cut.
        QHelpEvent tip(QEvent::ToolTip, cell.center(), t->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(t->viewport(), &tip);
        QTRY_COMPARE(QToolTip::text(), memo);
        QRect date = t->visualRect(t->model()->index(0, 0));
        QHelpEvent none(QEvent::ToolTip, date.center(), t->viewport()->mapToGlobal(date.center()));
        QApplication::sendEvent(t->viewport(), &none);
        // Polled, because Qt hides a tooltip after a short delay.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Figures sit right under right-aligned headings and are never cut: the column widens to
    // the widest one, by either way of adding rows; text columns keep their width.
    void figure_columns_fit_their_widest_figure() {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* t = theme::table(
            &w, {{"Account", 120}, {"Description", 200}, {"Balance", 70, Qt::AlignRight}}, 5, "t");
        v->addWidget(t);
        auto* s = theme::table(
            &w, {{"Account", 120, Qt::AlignLeft, true}, {"Balance", 70, Qt::AlignRight}}, 5, "s");
        v->addWidget(s);
        w.resize(700, 400);
        w.show();
        QString big = "1,370,949,601,234.50";
        theme::add_row(t, {"1000 Cash on Hand with a long name", "x", "10"});
        QCOMPARE(t->columnWidth(2), 70);  // a small figure leaves the width as given
        theme::add_row(t, {"1010 Bank", "y", big});
        sorted::add_row(s, {"1010 Bank", {big, 1370949601234.5}});
        for (QTableWidget* table : {t, s}) {
            int c = table->columnCount() - 1;
            QVERIFY(table->columnWidth(c) > QFontMetrics(table->font()).horizontalAdvance(big));
            QCOMPARE(table->horizontalHeaderItem(c)->textAlignment() & Qt::AlignRight,
                     int(Qt::AlignRight));
            QCOMPARE(table->item(table->rowCount() - 1, c)->textAlignment() & Qt::AlignRight,
                     int(Qt::AlignRight));
        }
        QCOMPARE(t->columnWidth(0), 120);
    }

    // In a narrow window the text columns give way, the widest first and none below its
    // heading, before a figure is cut; a date marked fixed keeps its width; a wide window
    // gives the text back.
    void text_gives_way_before_figures() {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* t = theme::table(&w,
                               {{"Date", 100, Qt::AlignLeft, false, true},
                                {"Customer", 220},
                                {"Source", 150},
                                {"Description", 200},
                                {"Debit", 70, Qt::AlignRight},
                                {"Balance", 70, Qt::AlignRight}},
                               5, "t");
        v->addWidget(t);
        QString big = "98,765,432,109.50";
        theme::add_row(t, {"2026-06-01", "Kampala Grain Millers Cooperative Society", "Payment",
                           "Coffee export contract", big, big});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int figure = QFontMetrics(t->font()).horizontalAdvance(big);
        QFontMetrics heading(t->horizontalHeader()->font());
        for (int width : {700, 1200}) {
            w.resize(width, 300);
            QApplication::processEvents();
            int used = 0;
            for (int c = 0; c < t->columnCount(); ++c) used += t->columnWidth(c);
            QVERIFY2(used <= t->viewport()->width(), qPrintable(QString::number(width)));
            for (int c : {4, 5}) QVERIFY(t->columnWidth(c) > figure);
            QCOMPARE(t->columnWidth(0), 100);
            for (int c : {1, 2})
                QVERIFY(t->columnWidth(c) > heading.horizontalAdvance(t->horizontalHeaderItem(c)->text()));
        }
        QCOMPARE(t->columnWidth(1), 220);
        QCOMPARE(t->columnWidth(2), 150);
        w.resize(700, 300);
        QApplication::processEvents();
        QVERIFY(t->columnWidth(1) < 220);
        QCOMPARE(t->columnWidth(1), t->columnWidth(2));  // narrowed to one width together
    }

    // A table is reached by Tab, its first row then chosen, and left by Tab; the arrows move
    // the row and Return opens it as a double-click does.
    void a_table_is_a_control_of_the_keyboard() {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* before = new QLineEdit(&w);
        auto* t = theme::table(&w, {{"Date", 100}, {"Amount", 100, Qt::AlignRight}}, 5, "t");
        auto* after = new QLineEdit(&w);
        for (QWidget* x : {static_cast<QWidget*>(before), static_cast<QWidget*>(t),
                           static_cast<QWidget*>(after)})
            v->addWidget(x);
        for (const char* day : {"2026-06-01", "2026-06-02", "2026-06-03"})
            theme::add_row(t, {day, "1"});
        std::vector<int> opened;
        QObject::connect(t, &QTableWidget::cellDoubleClicked, t,
                         [&](int r, int) { opened.push_back(r); });
        w.show();
        QVERIFY(gui::activate(&w));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(t->hasFocus());
        // reached by Tab, a row is chosen at once: a one-row list needs no arrow to act on
        QCOMPARE(t->selectionModel()->selectedRows().value(0).row(), 0);
        QTest::keyClick(t, Qt::Key_Down);
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(t->selectionModel()->selectedRows().value(0).row(), t->currentRow());
        QTest::keyClick(t, Qt::Key_Return);
        QTest::keyClick(t, Qt::Key_Up);
        QTest::keyClick(t, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(opened, (std::vector<int>{t->currentRow() + 1, t->currentRow()}));
        QTest::keyClick(t, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
    }

    // Text in the theme's colours reads at 4.5:1 or more (WCAG AA for normal text): every pair
    // the theme draws text in, and every button the screens show.
    void text_contrast_is_at_least_four_and_a_half_to_one() {
        struct Case {
            const char* a;
            const char* b;
            double ratio;
        };
        for (Case c : {Case{"#ffffff", "#000000", 21.0}, Case{"#777777", "#777777", 1.0},
                       Case{"#ffffff", "#2e9c63", 3.47}})  // the former green of the buttons
            QVERIFY(qAbs(theme::contrast(QColor(c.a), QColor(c.b)) - c.ratio) < 0.01);
        for (const auto& [fg, bg] : theme::text_pairs())
            QVERIFY2(theme::contrast(QColor(fg), QColor(bg)) >= 4.5, qPrintable(fg + " on " + bg));
        auto app = gui::signed_in_app();
        QColor hint = QApplication::palette().color(QPalette::PlaceholderText);  // "Search…"
        QVERIFY(theme::contrast(hint, QColor(theme::WHITE)) >= 4.5);
        for (const auto& e : nav_entries()) {
            Screen* s = gui::open_screen(*app, e.key);
            QVERIFY(s);
            for (FlatButton* b : app->findChildren<FlatButton*>()) {
                if (!b->isVisibleTo(app.get())) continue;
                QString what = QString("%1: %2").arg(e.key, b->objectName());
                QVERIFY2(theme::contrast(QColor(b->foreground()), QColor(b->background())) >= 4.5,
                         qPrintable(what));
                if (!b->hover().isEmpty())
                    QVERIFY2(theme::contrast(QColor(b->foreground()), QColor(b->hover())) >= 4.5,
                             qPrintable(what + " under the pointer"));
            }
        }
    }

    void fitting_labels_share_a_size_and_cut_last() {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* big = theme::fit_label(&w, "UGX 98,765,432,109.50", theme::ui(22, true), theme::INK, 11);
        auto* small = theme::fit_label(&w, "UGX 0", theme::ui(22, true), theme::INK, 11);
        // Links the two sizes: "UGX 0" would fit at full size in each case below but has to shrink
        // along with the long amount.
        theme::fit_together({big, small});
        v->addWidget(big);
        v->addWidget(small);
        QVERIFY(w.minimumSizeHint().width() < 100);  // no text sets the window's width
        struct Case {
            int width;
            bool shrunk, cut;
        };
        // The steps in order: at 600 all fits at 22 points, at 230 a smaller font is enough, and
        // at 120 the text is cut as well. Only the cut brings the full text as a tooltip.
        for (Case c : {Case{600, false, false}, Case{230, true, false}, Case{120, true, true}}) {
            w.resize(c.width, 100);
            w.show();
            QApplication::processEvents();
            QCOMPARE(big->font().pointSize() < 22, c.shrunk);
            QCOMPARE(small->font().pointSize(), big->font().pointSize());
            QCOMPARE(big->text() != QString("UGX 98,765,432,109.50"), c.cut);
            QCOMPARE(big->toolTip(), c.cut ? QString("UGX 98,765,432,109.50") : QString());
        }
    }

    void a_flat_button_is_a_button_of_the_keyboard() {
        int presses = 0;
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* b = new FlatButton(&w, "⬆ Import history (CSV)", [&] { ++presses; }, theme::MUT,
                                 theme::WHITE, theme::ui(12, true), 14, 9, theme::DARK);
        auto* other = new FlatButton(&w, "Other", {}, theme::TEAL, theme::WHITE,
                                     theme::ui(12, true), 14, 9, theme::DARK);
        v->addWidget(b);
        v->addWidget(other);
        w.show();
        // Key presses and hasFocus() depend on keyboard focus, which a widget gets only in an
        // active window.
        QVERIFY(gui::activate(&w));
        QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
        b->setFocus();
        // Space, Return and Enter each run the action once, which gives the count of 3.
        for (auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(b, key);
        QCOMPARE(presses, 3);
        // Tab moves the focus on without running the action, so the mouse click that follows
        // brings the count to exactly 4.
        QTest::keyClick(b, Qt::Key_Tab);
        QVERIFY(other->hasFocus());
        QTest::mouseClick(b, Qt::LeftButton);  // runs once, on the press
        QCOMPARE(presses, 4);
        // narrower than its text: it is cut, not the window widened, and says it all
        QVERIFY(b->minimumSizeHint().width() < b->sizeHint().width());
        w.resize(90, 120);
        QApplication::processEvents();
        QCOMPARE(b->toolTip(), QString("⬆ Import history (CSV)"));
        // With room again the tooltip must go, so it follows each resize and is not set once for
        // good.
        w.resize(600, 120);
        QApplication::processEvents();
        QVERIFY(b->toolTip().isEmpty());
    }

    void a_message_box_is_wide_enough_for_its_title() {
        int width = 0;
        // Registered first, because the call below shows a modal box and returns only after it is
        // accepted. The width is read inside the callback, while the box is on screen, and stays 0
        // if the callback does not run.
        gui::when_modal<QMessageBox>([&width](QMessageBox* box) {
            QCOMPARE(box->windowTitle(), QString(core::APP_NAME));
            width = box->width();
            box->accept();
        });
        theme::box(nullptr, QMessageBox::Warning, "PIN not recognised.");
        QVERIFY(width >= theme::title_room());
    }
};

QTEST_MAIN(Theme)
#include "test_theme.moc"
