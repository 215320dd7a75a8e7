#include "accounts.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "assets_window.h"
#include "flow.h"
#include "reconcile_window.h"
#include "sort_table.h"
#include "tool_windows.h"

using theme::q;

namespace chart {

QString balance_text(core::Money balance) {
    return balance.abs() <= core::Money::from_units(50) ? QString("—") : theme::money(balance, false);
}

}  // namespace chart

AccountsScreen::AccountsScreen(Desk& desk) : Screen(desk, "accounts") {
    _header("📒  Chart of Accounts", "The categories every transaction is filed under.");
    auto* bar = new QWidget(this);
    bar->setObjectName("accounts_bar");
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 6, 24, 6);
    h->setSpacing(4);
    struct Tool {
        const char* name;
        const char* text;
        const QString* colour;
        void (AccountsScreen::*open)();
        bool records;  // absent for a role that may not record
    };
    static const Tool tools[] = {
        {"btn_add_account", "＋ Add account", &theme::GREEN, &AccountsScreen::_dlg_add_account, true},
        {"btn_import_accounts", "⬆ Import accounts (CSV)", &theme::TEAL,
         &AccountsScreen::_import_accounts, true},
        {"btn_assets", "🏭 Fixed assets", &theme::DARK, &AccountsScreen::_manage_assets, false},
        {"btn_reconcile", "🏦 Reconcile bank", &theme::DARK, &AccountsScreen::_reconcile, false},
        {"btn_export_journal", "⬇ Export journal", &theme::MUT, &AccountsScreen::_export_journal,
         false},
    };
    for (const auto& tool : tools) {
        if (tool.records && !may_record()) continue;
        auto open = tool.open;
        auto* b = _flat(bar, tool.text, [this, open] { (this->*open)(); }, *tool.colour);
        b->setObjectName(tool.name);
        h->addWidget(b);
    }
    search_ = new QLineEdit(bar);
    search_->setObjectName("account_search");
    search_->setPlaceholderText("Search code or name");
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(200);
    connect(search_, &QLineEdit::textChanged, this, [this] { apply_search(); });
    h->addWidget(search_);
    column()->addWidget(bar);
    viewer_note();

    table_ = theme::table(this,
                          {{"Code", 70},
                           {"Account", 300},
                           {"Type", 110},
                           {"Category", 160},
                           {"Balance", 140, Qt::AlignRight}},
                          18, "accounts_table");
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 4, 24, 12);
    wl->addWidget(table_);
    column()->addWidget(wrap, 1);
}

void AccountsScreen::refresh() {
    if (!table_) return;
    // every balance over all dates, from one pass (the trial balance's net per account)
    std::map<std::string, core::Money> net;
    for (const auto& r : core::trial_balance().rows) net[r.code] = r.debit - r.credit;
    sorted::clear(table_);
    for (const auto& a : core::accounts(false)) {
        core::Money n = net.count(a.code) ? net[a.code] : core::Money();
        core::Money balance = core::NORMAL_DEBIT.count(a.type) ? n : -n;
        if (balance.abs() <= core::Money::from_units(50)) balance = core::Money();
        sorted::add_row(table_,
                        {q(a.code), q(a.name), q(a.type), q(a.subtype),
                         {chart::balance_text(balance), balance}},
                        a.id);
    }
    sorted::enable(table_);
    apply_search();
}

void AccountsScreen::apply_search() {
    if (!table_ || !search_) return;
    // Spaces at the ends are dropped, so a box holding only spaces shows every row.
    QString needle = search_->text().trimmed();
    for (int r = 0; r < table_->rowCount(); ++r) {
        // A match in either the code or the name is enough, anywhere in the text: "95" finds the
        // code 5950.
        bool shown = needle.isEmpty() ||
                     table_->item(r, 0)->text().contains(needle, Qt::CaseInsensitive) ||
                     table_->item(r, 1)->text().contains(needle, Qt::CaseInsensitive);
        // Set for each row in both directions, so rows hidden by an earlier search come back when
        // they match again.
        table_->setRowHidden(r, !shown);
    }
}

void AccountsScreen::_dlg_add_account() {
    std::vector<std::string> types(core::ACCOUNT_TYPES.begin(), core::ACCOUNT_TYPES.end());
    std::vector<Field> fields = {
        {"code", "Code (e.g. 5950)", FieldKind::text, std::string()},
        {"name", "Account name", FieldKind::text, std::string()},
        {"type", "Type", FieldKind::combo, ComboChoice{types, types.front()}},
        {"sub", "Category", FieldKind::text, std::string()},
        {"cash", "Is this a cash/bank account?", FieldKind::combo,
         ComboChoice{{"No", "Yes"}, "No"}},
    };
    Session& session = this->session();
    _form("Add account", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        if (v.text("code").empty() || v.text("name").empty())
            return std::string("Enter code and name.");
        core::add_account(v.text("code"), v.text("name"), v.text("type"), v.text("sub"),
                          v.text("cash") == "Yes");
        return std::string();
    });
}

void AccountsScreen::_import_accounts() {
    if (!may_record()) return;
    QString path =
        QFileDialog::getOpenFileName(owner(), "Import chart of accounts (CSV)", QString(),
                                     "CSV (*.csv)", nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    import_file(path);
}

void AccountsScreen::import_file(const QString& path) {
    int added = 0;
    try {
        core::require_record(role());
        added = core::import_accounts_csv(theme::s(path));
    } catch (const std::exception& e) {
        QMessageBox::critical(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME,
                             QString("Imported %1 account(s).").arg(added));
    refresh();
}

void AccountsScreen::_export_journal() {
    QString path =
        QFileDialog::getSaveFileName(owner(), "Export journal", "General_Journal.csv",
                                     "CSV (*.csv)", nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    export_journal_to(path);
}

void AccountsScreen::export_journal_to(const QString& path) {
    try {
        core::export_journal_csv(theme::s(path));
    } catch (const std::exception& e) {
        QMessageBox::critical(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME,
                             "Full journal exported for your accountant:\n" + path);
}

// The tool windows belong to this screen: they close with it (leaving the screen, signing
// out, switching books), so they never act on a book or ids that have changed under them.
namespace {
template <class Window>
void open_once(QPointer<Window>& window, AccountsScreen& screen) {
    if (window) {
        window->raise();
        window->activateWindow();
        return;
    }
    window = new Window(screen);
    tool_windows::show(window, screen.user());
}
}  // namespace

void AccountsScreen::_manage_assets() {
    open_once(assets_, *this);
}

void AccountsScreen::_reconcile() {
    open_once(reconcile_, *this);
}

// Ties the class to the key "accounts", the one the constructor gives to Screen and
// show_accounts() passes to App::_go().
QUORVEL_SCREEN("accounts", AccountsScreen);
