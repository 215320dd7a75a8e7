// The desktop's automatic local backups: written on signing out and when none was written
// today; a failure is told once.
#include <QMessageBox>
#include <filesystem>
#include <fstream>

#include "app.h"
#include "auto_backup.h"
#include "gui_fixture.h"
#include "quorvel.h"

namespace fs = std::filesystem;

class AutoBackupTest : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void signing_out_leaves_todays_copy() {
        app_ = gui::signed_in_app();
        QVERIFY(core::local_backups().empty());
        app_->sign_out();
        auto kept = core::local_backups();
        QCOMPARE(kept.size(), std::size_t(2));  // the day's copy and the week's first
        QCOMPARE(kept.front().when, std::string("2026-06-15"));
        QCOMPARE(core::get_setting("last_local_backup", ""), std::string("2026-06-15T10:00:00"));
    }

    void the_daily_check_writes_only_once_a_day() {
        app_ = gui::signed_in_app();
        app_->session().backups()->run_if_due();
        auto first = fs::last_write_time(core::local_backups().front().path);
        app_->session().backups()->run_if_due();  // written today already
        QCOMPARE(fs::last_write_time(core::local_backups().front().path), first);
        book_->set_now("2026-06-16T09:00");
        app_->session().backups()->run_if_due();
        QCOMPARE(core::local_backups().front().when, std::string("2026-06-16"));
    }

    void a_failure_is_told_once() {
        app_ = gui::signed_in_app();
        // a file where the folder should be: every backup fails the same way
        fs::path dir = core::backups_dir();
        fs::remove_all(dir);
        std::ofstream(dir.string()) << "in the way";
        QString told;
        gui::answer_box(&told);
        QVERIFY(!app_->session().backups()->run());
        QVERIFY2(told.startsWith("The automatic backup of the book could not be written:"),
                 qPrintable(told));
        int boxes = 0;
        gui::when_modal<QMessageBox>([&](QMessageBox* box) {
            ++boxes;
            box->accept();
        });
        QVERIFY(!app_->session().backups()->run());
        QTest::qWait(50);
        QCOMPARE(boxes, 0);
        QVERIFY(!app_->session().backups()->last_failure().isEmpty());
    }
};

QTEST_MAIN(AutoBackupTest)
#include "test_auto_backup.moc"
