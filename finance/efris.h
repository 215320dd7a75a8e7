// The EFRIS screen: the fiscal-invoice queue, the JSON batch, submission through the API
// on a worker thread with progress, marking by hand, and the EFRIS settings.
#pragma once

#include <QPointer>
#include <QString>

#include "screen.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace efris_screen {
// The progress line of a submission: "Submitting 3 of 120…".
QString progress_text(int number, int count);
}  // namespace efris_screen

class EfrisScreen : public Screen {
    Q_OBJECT
  public:
    explicit EfrisScreen(Desk& desk);
    void refresh() override;  // the queue table and the token's state
    void _efris_export();
    void _efris_submit();
    void _efris_mark();
    void _efris_save();     // the settings panel's Save
    void _remove_token();

  private:
    void settings_panel();
    void show_token_state();
    QPointer<QTableWidget> table_;
    QPointer<QLineEdit> tin_, device_, url_, token_;
    QPointer<QLabel> token_state_;
    QPointer<QWidget> remove_token_;
};
