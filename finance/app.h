// The main window: the frame that draws one screen at a time beside the sidebar.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flat.h"
#include "form.h"
#include "theme.h"

class QLineEdit;
class QVBoxLayout;
class TransactionsScreen;

class App : public QMainWindow {
    Q_OBJECT
  public:
    explicit App(QWidget* parent = nullptr);
    ~App() override;

    // ---- state
    std::optional<std::string> user;   // the signed-in user name
    std::string user_role = "Viewer";  // the signed-in user's role
    std::optional<std::string> _cur;   // key of the screen shown
    std::map<std::string, FlatButton*> _nav;
    QWidget* content = nullptr;  // the area screens draw into
    bool pdf_available = false;  // the PDF module was loaded at start-up (pdf_loader.h)

    // ---- frame
    FlatButton* _flat(QWidget* parent, const QString& text, std::function<void()> command,
                      const QString& bg = theme::TEAL, const QString& fg = theme::WHITE,
                      const QFont& font = theme::ui(12, true), int padx = 14, int pady = 9,
                      const QString& hover = theme::DARK);
    void _clear();
    void _mark(const std::string& key);
    QWidget* _header(const QString& title, const QString& subtitle = QString());
    QString _company() const;
    void _go(const std::string& key);
    QVBoxLayout* content_layout() const;
    bool may_record() const;  // the one permission question the screens ask
    QString money(double v, bool symbol = true) const { return theme::money(v, symbol); }

    // ---- sign-in, shell, setup
    void show_signin();
    void sign_in_password();
    void sign_in_pin();
    void start_app(const core::User& u);
    void sign_out();
    void open_demo();
    void leave_demo();
    void build_shell();
    void first_run_setup();
    void ask_first_admin();

    // ---- screens
    void show_dashboard();
    void show_transactions();
    void show_invoices();
    void show_accounts();
    void show_reports();
    void show_taxes();
    void show_efris();
    void show_stock();
    void show_payroll();
    void show_contacts();
    void show_users();
    void show_settings();

    // ---- form dialog and date picker
    FormDialog* _form(const QString& title, std::vector<Field> fields, OnSave on_save);
    AccChoices _acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false);
    void _date_picker(QLineEdit* entry);
    FlatButton* _cal_btn(QWidget* parent, QLineEdit* entry);
    void after_form_saved();

    // ---- transactions screen
    void _refresh_txns();
    void _view_journal();
    void _dlg_income();
    void _dlg_expense();
    void _dlg_transfer();
    void _dlg_capital();
    void _dlg_drawings();
    void _dlg_loan();
    void _dlg_journal();
    void _manage_recurring();
    void _import_history();
    TransactionsScreen& txns() { return *txns_; }

  private:
    void set_root(QWidget* w);
    void close_other_windows();
    void placeholder(const std::string& key);
    std::unique_ptr<TransactionsScreen> txns_;
    QWidget* root_ = nullptr;
};

// A navigation entry: key, label, icon.
struct NavEntry {
    const char* key;
    const char* label;
    const char* icon;
};
const std::vector<NavEntry>& nav_entries();
