// The chart of accounts screen: every account with its balance, and the account tools
// (add, import, fixed assets, bank reconciliation, journal export).
#pragma once

#include <QPointer>
#include <QString>

#include "screen.h"

class QLineEdit;
class QTableWidget;
class AssetsWindow;
class ReconcileWindow;

namespace chart {
// An account's balance as the table shows it: plain money, "—" when within 0.005 of zero.
QString balance_text(core::Money balance);
}  // namespace chart

class AccountsScreen : public Screen {
    Q_OBJECT
  public:
    explicit AccountsScreen(Desk& desk);
    void refresh() override;  // the table from the book
    void _dlg_add_account();
    void _import_accounts();
    void _manage_assets();
    void _reconcile();
    void _export_journal();
    // The steps after the file choosers (tests call them with a path).
    void import_file(const QString& path);
    void export_journal_to(const QString& path);
    AssetsWindow* assets_window() const { return assets_; }
    ReconcileWindow* reconcile_window() const { return reconcile_; }

  private:
    void apply_search();
    QPointer<QTableWidget> table_;
    QPointer<QLineEdit> search_;
    QPointer<AssetsWindow> assets_;
    QPointer<ReconcileWindow> reconcile_;
};
