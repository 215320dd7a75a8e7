// Work off the interface thread: the result or the error comes back on the interface thread,
// the windows take no input while it runs, Cancel stops work that can stop.
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <thread>

#include "background.h"
#include "gui_fixture.h"
#include "quorvel.h"

using gui::find;

namespace {
// Runs `fn` on the interface thread as soon as the progress dialog is up.
void when_progress_shown(std::function<void()> fn) {
    // The callback is armed before the work starts and fires after this function has returned, so
    // it holds its own copy of `fn`. What `fn` captures by reference stays alive because
    // background::run does not return until the work has ended.
    gui::when_modal<QDialog>([fn](QDialog* d) {
        QCOMPARE(d->objectName(), QString("progress_dialog"));
        fn();
    });
}
}  // namespace

class Background : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

  private slots:
    // The book comes first because signing in needs one to open.
    void init() {
        book_ = std::make_unique<gui::Book>();
        app_ = gui::signed_in_app();
    }
    // The window goes before the book it works on.
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void the_result_comes_back_from_another_thread() {
        auto ui = std::this_thread::get_id();
        std::thread::id worker;
        auto n = background::run<int>(app_.get(), {}, [&](const background::Stop&) {
            worker = std::this_thread::get_id();
            // A new book has no entries, so 0 + 41 gives 41, and the work has read the book from
            // its own thread.
            return static_cast<int>(core::recent_journals(10).size()) + 41;
        });
        QCOMPARE(n, std::optional<int>(41));
        QVERIFY(worker != ui);
        QVERIFY(!background::busy());
        QVERIFY(!find<QDialog>("progress_dialog"));  // quick work shows no dialog
    }

    void an_error_of_the_work_is_rethrown_here() {
        try {
            // The return type is spelled out because a lambda that only throws would deduce void,
            // not the int that run<int> expects.
            background::run<int>(app_.get(), {}, [](const background::Stop&) -> int {
                throw core::Error("The file is gone.");
            });
            QFAIL("no error");
        } catch (const core::Error& e) {
            QCOMPARE(QString(e.what()), QString("The file is gone."));
        }
        // The busy mark has to clear on the error path too, or the next piece of work would be
        // refused.
        QVERIFY(!background::busy());
    }

    void the_windows_take_no_input_while_it_runs() {
        std::atomic<bool> release{false};
        bool nav_ran = false, second_refused = false;
        app_->nav().go("transactions");
        when_progress_shown([&] {
            QVERIFY(background::busy());
            QVERIFY(!find<QWidget>("progress_cancel"));  // this work cannot stop
            QTest::mouseClick(find<QWidget>("nav_dashboard"), Qt::LeftButton);
            app_->close();  // closing the window waits too
            nav_ran = app_->nav().current() != std::optional<std::string>("transactions");
            try {
                background::run_void(app_.get(), {}, [](const background::Stop&) {});
            } catch (const core::Error&) {
                second_refused = true;
            }
            release = true;
        });
        background::Options o{"Reading the book…", false, 0};
        bool done = background::run_void(app_.get(), o, [&](const background::Stop&) {
            while (!release) QThread::msleep(1);
        });
        QVERIFY(done);
        QVERIFY(!nav_ran);
        QVERIFY(second_refused);
        QVERIFY(app_->isVisible());
        QTRY_VERIFY(!find<QDialog>("progress_dialog"));
        gui::click("nav_dashboard");  // input flows again afterwards
        QCOMPARE(app_->nav().current(), std::optional<std::string>("dashboard"));
    }

    void cancel_stops_work_that_polls_its_stop() {
        QString shown;
        when_progress_shown([&] {
            // The text is read before the click, since cancelling can change it.
            shown = gui::text_of("progress_text");
            gui::click("progress_cancel");
        });
        background::Options o{"Sending invoices…", true, 0};
        auto r = background::run<int>(app_.get(), o, [](const background::Stop& stop) {
            for (;;) {
                // The loop has no other way out: check() has to leave it by throwing, and run then
                // gives an empty optional, not an error.
                stop.check();
                QThread::msleep(1);
            }
            return 0;
        });
        QVERIFY(!r);
        QCOMPARE(shown, QString("Sending invoices…"));
        QVERIFY(!background::busy());
    }

    // Work that says how far it is fills the bar, which only moved before.
    void the_bar_shows_the_share_the_work_reports() {
        int range_before = -1, value = -1;
        when_progress_shown([&] {
            auto* bar = find<QProgressBar>("progress_bar");
            range_before = bar->maximum();
            QTRY_VERIFY(bar->maximum() == 1000 && bar->value() == 400);
            value = bar->value();
            gui::click("progress_cancel");
        });
        background::Options o{"Posting the statement…", true, 0};
        std::atomic<bool> reported{false};
        auto r = background::run<int>(app_.get(), o, [&](const background::Stop& stop) {
            for (;;) {
                if (!reported.exchange(true)) QThread::msleep(50);  // the dialog shows first
                stop.progress(0.4);
                stop.check();
                QThread::msleep(1);
            }
            return 0;
        });
        QVERIFY(!r);
        QCOMPARE(range_before, 0);
        QCOMPARE(value, 400);
    }
};

QTEST_MAIN(Background)
#include "test_background.moc"
