// The EFRIS screen: the fiscal-invoice queue, the JSON batch, sending (to the integrator's API or
// directly to URA) on a worker thread with progress and Cancel, marking by hand, and the EFRIS
// settings of both modes (efris_settings.cpp).
#pragma once

#include <QPointer>
#include <QString>

#include "screen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace efris_screen {
// The progress line of a submission: "Submitting 3 of 120…".
QString progress_text(int number, int count);
// Sends the queue by the chosen mode on a worker thread, with progress and Cancel, over
// `owner`; the result (ok, message), nothing when stopped before it began.
std::optional<std::pair<bool, std::string>> send_queue(QWidget* owner, bool include_exported);
}  // namespace efris_screen

class EfrisScreen : public Screen {
    Q_OBJECT
  public:
    explicit EfrisScreen(Desk& desk);
    void refresh() override;  // the queue table, the mode's columns and the saved secrets' state
    void _efris_export();
    void _efris_submit();
    void _efris_mark();
    void _efris_save();     // the settings panel's Save
    void _remove_token();
    void _choose_key();     // the key and certificate file issued at registration
    void _remove_key();

  private:
    void settings_panel();
    void show_mode();  // the entries and columns of the chosen mode
    void show_token_state();
    void show_key_state();
    bool direct_chosen() const;
    QPointer<QTableWidget> table_;
    QPointer<QLineEdit> tin_, device_, url_, token_, email_, category_;
    QPointer<QComboBox> server_;
    QPointer<QRadioButton> integrator_, direct_;
    QPointer<QWidget> integrator_row_, direct_row_;
    QPointer<QLabel> token_state_, key_state_;
    QPointer<QWidget> remove_token_, remove_key_, choose_key_, export_;
    QPointer<QWidget> submit_;
};
