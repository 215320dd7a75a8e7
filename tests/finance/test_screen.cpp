// The table of screens: every navigation key opens a screen in the content area, the
// administrator's entry stays closed to other roles, a new showing is built afresh.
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
            QCOMPARE(app_->nav().content()->currentWidget(), s);
            QCOMPARE(app_->nav().content()->count(), 1);  // the screen before has gone
            QCOMPARE(app_->nav().current(), std::optional<std::string>(e.key));
            QCOMPARE(s->objectName(), QString("screen_%1").arg(e.key));
        }
    }

    void a_screen_is_built_afresh_at_each_showing() {
        app_ = gui::signed_in_app();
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
        app_ = gui::signed_in_app();
        gui::open_screen(*app_, "transactions");
        QVERIFY(!gui::find<QLabel>("viewer_note"));
    }
};

QTEST_MAIN(Screens)
#include "test_screen.moc"
