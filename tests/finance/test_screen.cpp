// The table of screens: every navigation key opens a screen in the content area, the
// administrator's entry stays closed to other roles, a new showing is built afresh.
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "gui_fixture.h"
#include "quorvel.h"

class Screens : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void every_key_opens_its_screen_in_the_content_area() {
        app_ = gui::signed_in_app();
        for (const auto& e : nav_entries()) {
            Screen* s = gui::open_screen(*app_, e.key);
            QVERIFY2(s, e.key);
            QVERIFY(app_->nav().content()->currentWidget()->isAncestorOf(s));
            QCOMPARE(app_->nav().content()->count(), 1);  // the screen before has gone
            QCOMPARE(app_->nav().current(), std::optional<std::string>(e.key));
            QCOMPARE(s->objectName(), QString("screen_%1").arg(e.key));
        }
    }

    void a_screen_is_built_afresh_at_each_showing() {
        app_ = gui::signed_in_app();
        // A QPointer turns null when its object is destroyed, so the last check can wait for the
        // old screen to go even when it is deleted later from the event loop.
        QPointer<Screen> first = gui::open_screen(*app_, "dashboard");
        core::set_setting("company_name", "Renamed Ltd");
        Screen* second = gui::open_screen(*app_, "dashboard");
        QVERIFY(second != first.data());
        QCOMPARE(gui::text_of("header_title"), QString("📊  Renamed Ltd"));
        QTRY_VERIFY(!first);
    }

    void admin_only_and_unknown_keys_leave_the_screen_shown() {
        struct Case {
            const char* role;
            const char* key;
            const char* shown;
        };
        for (Case c : {Case{"Viewer", "users", "dashboard"}, Case{"Accountant", "users", "dashboard"},
                       Case{"Admin", "users", "users"}, Case{"Admin", "nowhere", "dashboard"}}) {
            app_ = gui::signed_in_as(c.role);
            app_->nav().go("dashboard");
            app_->nav().go(c.key);
            QCOMPARE(app_->nav().current(), std::optional<std::string>(c.shown));
            QCOMPARE(app_->nav().current_screen()->key(), std::string(c.shown));
            app_.reset();
        }
    }

    void a_viewer_gets_the_note_instead_of_the_buttons() {
        app_ = gui::signed_in_as("Viewer");
        gui::open_screen(*app_, "transactions");
        QCOMPARE(gui::text_of("viewer_note"), QString("Your role (Viewer) can view but not record."));
        // The new App is built before the assignment destroys the Viewer's one, whose note is gone
        // by the last check.
        app_ = gui::signed_in_app();
        gui::open_screen(*app_, "transactions");
        QVERIFY(!gui::find<QLabel>("viewer_note"));
    }

    // At a small laptop's 1024x600 and at 1366x768 and 1920x1080: no screen widens the window
    // or needs a sideways scroll, no button or label is cut, the window's minimum stays at
    // 1000x560 or less, and the keyboard reaches every control, each with a name.
    void every_screen_fits_and_is_reached_by_keyboard() {
        auto id = [](const char* code) { return core::account_by_code(code)->id; };
        core::record_income("2026-03-10", 1234567890, id("4010"), id("1000"), "Maize sales");
        auto c = core::add_contact("Nakato Grains", "Customer");
        core::create_invoice("2026-05-02", c, 900000, id("4010"), 162000, "2026-06-01");
        core::add_employee("Ruth Nakato", "Store manager", 800000, 12.5);
        core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
        app_ = gui::signed_in_app();
        for (QSize size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)}) {
            app_->resize(size);
            for (const auto& e : nav_entries()) {
                QString at = QString("%1 at %2x%3").arg(e.key).arg(size.width()).arg(size.height());
                Screen* s = gui::open_screen(*app_, e.key);
                QVERIFY2(s, qPrintable(at));
                QApplication::processEvents();
                QCOMPARE(app_->size(), size);
                QSize least = app_->minimumSizeHint();
                QVERIFY2(
                    least.width() <= 1000 && least.height() <= 560,
                    qPrintable(at +
                               QString(": minimum %1x%2").arg(least.width()).arg(least.height())));
                auto* frame = qobject_cast<QScrollArea*>(app_->nav().content()->currentWidget());
                QVERIFY2(frame && !frame->horizontalScrollBar()->isVisible(), qPrintable(at));
                QVERIFY2(s->minimumSizeHint().width() <= frame->viewport()->width(),
                         qPrintable(at));
                for (QWidget* w : s->findChildren<QWidget*>()) {
                    if (!w->isVisibleTo(app_.get())) continue;
                    QString what = at + ": " + w->objectName();
                    if (auto* b = qobject_cast<FlatButton*>(w))
                        QVERIFY2(b->toolTip() != b->text(), qPrintable(what + " is cut "));
                    if (auto* l = qobject_cast<QLabel*>(w))
                        QVERIFY2(l->toolTip().isEmpty() || !l->text().endsWith(QChar(0x2026)),
                                 qPrintable(what + " is cut"));
                }
            }
        }
        // by keyboard alone: Tab reaches every control of each screen, and each has a name
        app_->resize(1024, 600);
        for (const auto& e : nav_entries()) {
            Screen* s = gui::open_screen(*app_, e.key);
            QVERIFY(gui::activate(app_.get()));
            app_->nav().entry(e.key)->setFocus();
            QStringList problems = gui::keyboard_problems(s);
            QVERIFY2(problems.isEmpty(), qPrintable(e.key + QString(": ") + problems.join("; ")));
        }
    }
};

QTEST_MAIN(Screens)
#include "test_screen.moc"
