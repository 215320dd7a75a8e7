// The settings screen: business details, the online settings and actions, the erasure of
// recorded data (administrators) and the path of the book.
//
// The screen is a column of blocks, each built by one function from the constructor. A new
// block is one more such function and one line in the constructor; `group` gives it the
// white framed box with a title the other blocks use.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "screen.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class SettingsScreen : public Screen {
    Q_OBJECT
  public:
    explicit SettingsScreen(Desk& desk);
    void refresh() override;  // the entries from the book

    void save_settings();  // "Save settings"
    void save_online();    // "Save"
    void _push();
    void _backup();
    void _restore();
    void _check_update();
    void _erase_data();
    void close_books();     // "Close the books up to this date"
    void reopen_periods();  // "Reopen all periods"
    void back_up_now();     // "Back up now"
    void _restore_local();  // "Restore from a local backup…"
    void save_mail_template();  // "Save template"
    // Turns a switch of documents and stock on or off (asking first before the stock's value
    // is brought into the ledger); the box shows what the book then holds.
    void set_switch(const std::string& key, bool on);

    // Texts of the update-check box: (information, text); false for a warning.
    static std::pair<bool, QString> update_message(const core::UpdateCheck& u);

  protected:
    QGroupBox* group(QVBoxLayout* body, const QString& title, const QString& colour,
                     const QString& name);
    void business_block(QVBoxLayout* body);
    void online_block(QVBoxLayout* body);
    void danger_block(QVBoxLayout* body);
    void lock_block(QVBoxLayout* body);
    void local_backup_block(QVBoxLayout* body);
    void mail_block(QVBoxLayout* body);  // settings_mail.cpp
    void stock_block(QVBoxLayout* body);  // settings_stock.cpp
    void show_mail_template();            // the chosen kind's, from the book
    void path_line(QVBoxLayout* body);

  private:
    bool online_saved();  // the entries are what the book holds; else says so
    // Runs one online action (off the window's thread) and shows its message.
    void online_action(const QString& what, const std::function<std::pair<bool, std::string>()>& fn);
    std::map<std::string, QPointer<QLineEdit>> entries_;  // business settings by key
    QPointer<QLineEdit> server_, shop_, token_;
    QPointer<QCheckBox> enabled_;
    QPointer<QLineEdit> lock_entry_;
    QPointer<QComboBox> mail_kind_;
    QPointer<QLineEdit> mail_subject_;
    QPointer<QPlainTextEdit> mail_body_;
    QPointer<QLabel> lock_shown_, last_backup_;
    std::map<std::string, QPointer<QCheckBox>> switches_;  // by BOOK_SWITCH_KEYS
    void set_lock(const std::string& date);
};
