// The transactions screen: nine recording buttons above the history of journal entries.
#pragma once

#include <QPointer>
#include <QString>
#include <string>
#include <vector>

class App;
class QTableWidget;
class QWidget;

namespace txns {
// The information text after a history import: the count and at most ten skipped rows.
QString import_message(int imported, const std::vector<int>& skipped);
// "Day of month" of a recurring template: 1 when empty or 0, else cut towards zero.
int recurring_day(double typed);
}  // namespace txns

class TransactionsScreen {
  public:
    explicit TransactionsScreen(App& app) : app_(app) {}
    void draw();
    void refresh();
    void view_journal();
    void open_entry_view(long long journal_id);
    void dlg_income();
    void dlg_expense();
    void dlg_transfer();
    void dlg_capital();
    void dlg_drawings();
    void dlg_loan();
    void dlg_journal();
    void manage_recurring();
    void import_history();
    void import_file(const QString& path);

  private:
    void button_bar();
    void money_dialog(bool income);
    void owner_dialog(const QString& title, const std::string& memo, const std::string& cash_label,
                      int kind);
    void two_account_dialog(bool manual);
    App& app_;
    QPointer<QTableWidget> history_;
};
