// The navigation: the content area the screens are shown in, the sidebar's entries, and
// which screen is shown. `go(key)` builds the key's screen afresh each time, inside a scroll
// area: a screen taller or wider than the window scrolls and never enlarges the window.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <map>
#include <optional>
#include <string>

#include "desk.h"

class FlatButton;
class Screen;

class Navigator {
  public:
    explicit Navigator(Desk& desk) : desk_(desk) {}
    // The shell was built: its content area and sidebar entries by key.
    void attach(QStackedWidget* content, std::map<std::string, FlatButton*> entries);
    // The shell is going (signing in or out): no content area, no entries, nothing shown.
    void detach();

    const std::optional<std::string>& current() const { return cur_; }  // key of the screen shown
    FlatButton* entry(const std::string& key) const;                    // null when not listed
    QStackedWidget* content() const { return stack_; }
    Screen* current_screen() const;  // null on the sign-in screen or an empty content area
    template <class T>
    T* screen() const {
        return qobject_cast<T*>(shown_.data());
    }
    void go(const std::string& key);  // builds the key's screen afresh and shows it
    void clear();                     // removes the screen shown: the content area is empty
    void refresh();                   // the shown screen reloads (after a form saved)

  private:
    void mark(const std::string& key);
    Desk& desk_;
    std::optional<std::string> cur_;
    std::map<std::string, FlatButton*> nav_;
    QPointer<QStackedWidget> stack_;
    QPointer<QWidget> shown_;  // the Screen shown
    QPointer<QWidget> frame_;  // the scroll area it is shown in
};
