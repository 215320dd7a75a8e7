// The bank reconciliation window of the chart of accounts screen: a cash account's open
// lines to tick (or, on request, its ticked lines to untick), and the statement import.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "quorvel.h"

class QCheckBox;
class QComboBox;
class QTableWidget;
class Screen;
class FlatButton;
class StatementWindow;

namespace recon {
// The information text after a statement import: the counts, at most 8 unmatched rows, and
// the open lines that the import ticked (at most 8 of them, with how many more).
QString import_message(const core::StatementImport& result,
                       const std::vector<core::BankLine>& ticked_lines);
}  // namespace recon

class ReconcileWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ReconcileWindow(Screen& screen);  // a window of its own, closed with the screen
    std::optional<core::Id> account() const;     // the chosen cash account
    bool showing_ticked() const;
    void refill();
    void _mark_selected();    // ticks (or, when showing ticked lines, unticks) the selection
    void _import_statement();
    void import_file(const QString& path);  // the step after the file chooser: the statement window
    StatementWindow* statement_window() const;

  private:
    Screen& screen_;
    std::vector<core::Id> cash_ids_;
    QPointer<QComboBox> choice_;
    QPointer<QCheckBox> show_ticked_;
    QPointer<QTableWidget> table_;
    QPointer<FlatButton> mark_;
    QPointer<StatementWindow> statement_;
};
