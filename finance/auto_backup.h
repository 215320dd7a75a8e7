// The desktop's automatic local backups: on signing out, on closing the program and once a
// day while it stays open, a consistent copy of the book goes into its backups folder (the
// engine keeps the last 7 daily and 4 weekly copies). A failure is told once, not at every
// later attempt that fails the same way.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

class AutoBackups : public QObject {
    Q_OBJECT
  public:
    explicit AutoBackups(QWidget* window);
    // Writes today's copy now; false when it failed (the failure shown once in a warning box).
    bool run();
    // Writes it only when none was written today (the hourly check while the program is open).
    void run_if_due();
    QString last_failure() const { return last_failure_; }

  private:
    QWidget* window_;
    QTimer* timer_;
    QString last_failure_;  // the failure last shown; the same one is not shown again
};
