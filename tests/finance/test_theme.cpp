// The shared widgets: tables that stretch their description and tell what they cut, labels
// and buttons that never widen their window, message boxes wide enough for their title.
#include <QHelpEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "gui_fixture.h"
#include "quorvel.h"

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
