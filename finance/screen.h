// A screen of the main window, and the table of screens the sidebar and `Navigator::go` read.
//
// Adding a screen (nothing else to edit, the frame included):
//  1. finance/<key>.h and finance/<key>.cpp (CMake picks up every .cpp of finance/):
//       class StockScreen : public Screen {
//         public:
//           explicit StockScreen(Desk& desk);  // builds the widgets: _header(...), tables, buttons
//           void refresh() override;         // reloads what it shows from the book
//       };
//  2. At the foot of <key>.cpp, one line:  QUORVEL_SCREEN("stock", StockScreen);
//     The key must be a row of the navigation table in screen.cpp (label, icon, admin-only);
//     a brand-new key adds its one row there. A key without a registered screen shows the
//     placeholder page until its screen lands.
// `nav().go(key)` builds the screen afresh each time it is shown and calls refresh(); after a
// form dialog saves, the shown screen's refresh() runs again. Tests: tests/finance/gui_fixture.h
// (signed_in_as(role), open_screen<T>(app, key), activate/press_key/tab_walk).
// What a screen is given (desk.h): owner() the main window its dialogs belong to, session()
// who is signed in (session.h), nav() the navigation (navigator.h).
// What to build with: _form (its keys are bound), viewer_note() where buttons are absent;
// a tool window: tool_windows::make(owner(), name, title, size), its content, then
// tool_windows::show(window, user()) (tied to the main window, centred, Escape and a Close
// button, its place kept per user); button rows in a Flow (flow.h) so they wrap, not cut;
// message boxes theme::box / theme::ask; long work background::run (background.h).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "date_picker.h"
#include "desk.h"
#include "flat.h"
#include "form.h"
#include "navigator.h"
#include "session.h"
#include "theme.h"

class QVBoxLayout;

class Screen : public QWidget {
    Q_OBJECT
  public:
    Screen(Desk& desk, const std::string& key);
    // Reloads the screen's data from the book; the base does nothing.
    virtual void refresh() {}
    const std::string& key() const { return key_; }
    Desk& desk() const { return desk_; }
    QWidget* owner() const { return desk_.window; }  // the main window: owns dialogs and windows
    Session& session() const { return *desk_.session; }
    Navigator& nav() const { return *desk_.nav; }
    // The screen's vertical layout: the header first, then whatever the screen adds.
    QVBoxLayout* column() const { return column_; }
    // Removes everything from the column: for a screen whose refresh() draws itself anew.
    void clear();

    // ---- the shared widgets and the session's questions
    // The page header (title, muted subtitle) added at the top; returned so buttons can join it.
    QWidget* _header(const QString& title, const QString& subtitle = QString());
    FlatButton* _flat(QWidget* parent, const QString& text, std::function<void()> command,
                      const QString& bg = theme::TEAL, const QString& fg = theme::WHITE,
                      const QFont& font = theme::ui(12, true), int padx = 14, int pady = 9,
                      const QString& hover = theme::DARK) {
        return flat(parent, text, std::move(command), bg, fg, font, padx, pady, hover);
    }
    // A form dialog over the main window; after a save the shown screen reloads.
    FormDialog* _form(const QString& title, std::vector<Field> fields, OnSave on_save);
    AccChoices _acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false) {
        return form::acc_choices(types, cash_only);
    }
    void _date_picker(QLineEdit* entry) { picker::open(owner(), entry); }
    FlatButton* _cal_btn(QWidget* parent, QLineEdit* entry) {
        return picker::button(parent, owner(), entry);
    }
    QString money(double v, bool symbol = true) const { return theme::money(v, symbol); }
    QString money(core::Money v, bool symbol = true) const { return theme::money(v, symbol); }
    QString _company() const;  // the business name, "Your business" before it is set
    std::string user() const { return session().name(); }  // "created_by" of entries
    const std::string& role() const { return session().role(); }
    bool may_record() const { return session().may_record(); }
    bool is_admin() const { return session().is_admin(); }
    // Where a role may not record: the one muted line that says so ("Your role (Viewer) can view
    // but not record."), added to the column; null for a role that records.
    QLabel* viewer_note();

  private:
    Desk& desk_;
    std::string key_;
    QVBoxLayout* column_;
};

// The muted line that stands where a role's missing buttons would be (secondary windows).
QLabel* viewer_line(QWidget* parent, const std::string& role);

// ---- the table of screens

struct NavEntry {
    const char* key;
    const char* label;
    const char* icon;
    bool admin_only = false;
};
// The sidebar's entries in order.
const std::vector<NavEntry>& nav_entries();
const NavEntry* nav_entry(const std::string& key);

using ScreenFactory = std::function<Screen*(Desk&)>;
namespace screens {
// Registers the screen of a key (done by QUORVEL_SCREEN at start-up); true for the static.
bool add(const std::string& key, ScreenFactory make);
// The registered factory, or null: the placeholder page stands in.
ScreenFactory factory(const std::string& key);
}  // namespace screens
// The page of a key whose screen has not landed yet: its header on an empty page.
Screen* make_placeholder(Desk& desk, const std::string& key);

#define QUORVEL_SCREEN_JOIN2(a, b) a##b
#define QUORVEL_SCREEN_JOIN(a, b) QUORVEL_SCREEN_JOIN2(a, b)
#define QUORVEL_SCREEN(key, Class)                                                         \
    [[maybe_unused]] static const bool QUORVEL_SCREEN_JOIN(screen_registered_, __LINE__) = \
        screens::add(key, [](Desk& desk) -> Screen* { return new Class(desk); })
