// Sending the EFRIS queue to URA without being asked, in the direct mode: shortly after a
// recorder signs in and every hour while the program stays open, with the same progress and
// Cancel as the EFRIS screen's button. Invoices issued while URA could not be reached go out
// this way. A failure is told once, not at every later attempt that fails the same way.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

class EfrisUploads : public QObject {
    Q_OBJECT
  public:
    // `may_send`: whether someone who may record is signed in; `sent`: after each upload
    // (the frame redraws the screen shown).
    EfrisUploads(QWidget* window, std::function<bool()> may_send, std::function<void()> sent);
    // Sends now when the direct mode is chosen and nothing else holds the book; false when it
    // did not send or a document failed (the failure shown once).
    bool run();
    void signed_in();  // one run, a moment after the shell is shown
    QString last_failure() const { return last_failure_; }

  private:
    void after_sign_in(int tries);  // waits for a dialog open at sign-in, `tries` times at most
    QWidget* window_;
    QTimer* timer_;
    std::function<bool()> may_send_;
    std::function<void()> sent_;
    QString last_failure_;
};
