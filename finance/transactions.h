// The transactions screen: nine recording buttons above the history of journal entries.
#pragma once

#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "quorvel.h"
#include "screen.h"

class QTableWidget;
class StatementWindow;

namespace txns {
// The information text after a history import: the count and at most ten skipped rows, each
// with its reason, and how many more were skipped.
QString import_message(const core::ImportReport& report);
// "Day of month" of a recurring template: 1 when empty or 0, else cut towards zero.
int recurring_day(double typed);
}  // namespace txns

class TransactionsScreen : public Screen {
    Q_OBJECT
  public:
    explicit TransactionsScreen(Desk& desk);
    void refresh() override;  // the history list from the book
    void _view_journal();     // the entry view of the selected row
    void open_entry_view(long long journal_id);
    void _dlg_income();
    void _dlg_expense();
    void _dlg_transfer();
    void _dlg_capital();
    void _dlg_drawings();
    void _dlg_loan();
    void _dlg_journal();
    void _manage_recurring();
    void _import_history();
    void import_file(const QString& path);
    void _import_statement();
    void open_statement(const QString& path);  // the step after the file chooser
    StatementWindow* statement_window() const;

  private:
    void button_bar();
    void money_dialog(bool income);
    void owner_dialog(const QString& title, const std::string& memo, const std::string& cash_label,
                      int kind);
    void two_account_dialog(bool manual);
    void reverse_dialog(QWidget* entry_view, long long journal_id);  // the entry view's "↩ Reverse…"
    QPointer<QTableWidget> history_;
    QPointer<StatementWindow> statement_;
};
