#include "efris_uploads.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "background.h"
#include "efris.h"
#include "quorvel.h"
#include "theme.h"

EfrisUploads::EfrisUploads(QWidget* window, std::function<bool()> may_send, std::function<void()> sent)
    : QObject(window), window_(window), timer_(new QTimer(this)), may_send_(std::move(may_send)),
      sent_(std::move(sent)) {
    timer_->setInterval(60 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, [this] { run(); });
    timer_->start();
}

namespace {
// Nothing else holds the book or waits for the user: a dialog or other work owns the moment.
bool free_to_send() { return !background::busy() && !QApplication::activeModalWidget(); }
}  // namespace

bool EfrisUploads::run() {
    if (core::in_demo() || !may_send_ || !may_send_() || !free_to_send()) return false;
    try {
        if (core::efris_mode() != "direct") return false;
    } catch (const std::exception&) {
        return false;
    }
    auto result = efris_screen::send_queue(window_, true);
    if (sent_) sent_();
    if (!result) return false;  // stopped by Cancel
    if (result->first) {
        last_failure_.clear();
        return true;
    }
    QString why = theme::q(result->second);
    if (why != last_failure_) {
        last_failure_ = why;
        QMessageBox::warning(window_, core::APP_NAME, "Sending the EFRIS queue to URA did not succeed:\n" + why);
    }
    return false;
}

void EfrisUploads::signed_in() { after_sign_in(5); }

void EfrisUploads::after_sign_in(int tries) {
    // a box shown at sign-in (recurring entries posted, the first-run setup) is waited for
    QTimer::singleShot(1500, this, [this, tries] {
        if (!free_to_send() && tries > 1) {
            QTimer::singleShot(20000, this, [this, tries] { after_sign_in(tries - 1); });
            return;
        }
        run();
    });
}
