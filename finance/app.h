// The main window: the session (who is signed in, in which book), the sidebar and navigation.
// Each screen is a widget of its own (screen.h), shown one at a time in the content area.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flat.h"
#include "form.h"
#include "theme.h"

class QLineEdit;
class Screen;

class App : public QMainWindow {
    Q_OBJECT
  public:
    explicit App(QWidget* parent = nullptr);
    ~App() override;

    // ---- the session
    const std::optional<std::string>& user() const { return user_; }  // signed-in user name
    const std::string& user_role() const { return user_role_; }     // "Viewer" until signed in
    bool may_record() const;  // the one permission question the screens ask
    bool is_admin() const;
    bool pdf_available() const { return pdf_available_; }

    // ---- navigation
    const std::optional<std::string>& _cur() const { return cur_; }  // key of the screen shown
    FlatButton* nav_button(const std::string& key) const;            // null when not listed
    QStackedWidget* content() const { return stack_; }  // the area screens are shown in
    Screen* current_screen() const;  // null on the sign-in screen or an empty content area
    template <class T>
    T* screen() const {
        return qobject_cast<T*>(current_screen());
    }
    void _go(const std::string& key);  // builds the key's screen afresh and shows it
    void _clear();                     // removes the screen shown: the content area is empty
    void _mark(const std::string& key);
    QWidget* _header(const QString& title, const QString& subtitle = QString());  // on the shown
    QString _company() const;

    // The Part names of the screens: each shows its navigation key.
    void show_dashboard() { _go("dashboard"); }
    void show_transactions() { _go("transactions"); }
    void show_invoices() { _go("invoices"); }
    void show_accounts() { _go("accounts"); }
    void show_reports() { _go("reports"); }
    void show_taxes() { _go("taxes"); }
    void show_efris() { _go("efris"); }
    void show_stock() { _go("stock"); }
    void show_payroll() { _go("payroll"); }
    void show_contacts() { _go("contacts"); }
    void show_users() { _go("users"); }
    void show_settings() { _go("settings"); }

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
    // The signed-in user's own account changed (users screen): the session and the sidebar
    // take the new name and role; signs out when the account was made inactive.
    void _session_changed(const core::User& u, bool active);
    void close_other_windows();  // every visible window but the main one (the tool windows)

    // ---- shared widgets: flat button, form dialog, account choices, date picker
    FlatButton* _flat(QWidget* parent, const QString& text, std::function<void()> command,
                      const QString& bg = theme::TEAL, const QString& fg = theme::WHITE,
                      const QFont& font = theme::ui(12, true), int padx = 14, int pady = 9,
                      const QString& hover = theme::DARK);
    FormDialog* _form(const QString& title, std::vector<Field> fields, OnSave on_save);
    AccChoices _acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false);
    void _date_picker(QLineEdit* entry);
    FlatButton* _cal_btn(QWidget* parent, QLineEdit* entry);
    void after_form_saved();  // the shown screen reloads
    QString money(double v, bool symbol = true) const { return theme::money(v, symbol); }

  private:
    void set_root(QWidget* w);
    std::optional<std::string> user_;
    std::string user_role_ = "Viewer";
    std::optional<std::string> cur_;
    std::map<std::string, FlatButton*> nav_;
    QPointer<QStackedWidget> stack_;
    QPointer<QWidget> shown_;  // the Screen shown
    bool pdf_available_ = false;  // the PDF module was loaded at start-up (pdf_loader.h)
    QWidget* root_ = nullptr;
};
