#include "auto_backup.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "quorvel.h"
#include "theme.h"

AutoBackups::AutoBackups(QWidget* window) : QObject(window), window_(window), timer_(new QTimer(this)) {
    timer_->setInterval(60 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, &AutoBackups::run_if_due);
    timer_->start();
}

bool AutoBackups::run() {
    try {
        core::AutoBackup r = core::auto_backup();
        last_failure_.clear();
        if (!r.left_alone.empty()) {
            QString names;
            for (const auto& other : r.left_alone) names += "\n" + theme::q(other);
            QMessageBox::information(window_, core::APP_NAME,
                                     "These files in the backups folder are not copies of this book; "
                                     "they were left alone:" + names);
        }
        return true;
    } catch (const std::exception& e) {
        QString why = theme::q(e.what());
        if (why != last_failure_) {
            last_failure_ = why;
            QMessageBox::warning(window_, core::APP_NAME,
                                 "The automatic backup of the book could not be written:\n" + why);
        }
        return false;
    }
}

void AutoBackups::run_if_due() {
    if (core::in_demo()) return;
    std::string last = core::get_setting("last_local_backup", "");
    if (last.substr(0, 10) != core::today()) run();
}
