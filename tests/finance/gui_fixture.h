// Shared helpers of the desktop tests: a fresh book per case and ways to reach widgets.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "money_compare.h"
#include "screen.h"

namespace gui {

inline constexpr const char* ADMIN_PASSWORD = "install-secret";
// The password of the users the tests add (long enough for the engine's rule).
inline constexpr const char* USER_PASSWORD = "user-secret";

// One book in a fresh folder (the same path for every book of the process: the environment
// is set once, before any thread starts); time zone, locale and clock pinned (2026-06-15
// 10:00 local), the book initialised. `admin` false leaves it without a user. One book at a
// time: the one before must be gone first. The engine trusts dir()/cacert.pem as its
// installed certificate bundle once a test writes it there and calls core::_tls_reload().
class Book {
  public:
    explicit Book(bool admin = true);
    ~Book();
    std::string dir() const { return dir_; }
    void set_now(const std::string& when);
    // The PDF viewer launcher found first on the PATH is a stand-in that ends with `code`
    // (at first 3: no viewer took the file); the path it was last given, "" when none.
    void viewer_exits(int code);
    std::string opened_in_viewer() const;
    // The mail program found first on the PATH is a stand-in that records its arguments and
    // ends with `code` (at first 3: no mail program answered); what it was last given.
    void mail_program_exits(int code);
    std::vector<std::string> mail_program_arguments() const;

  private:
    std::string dir_;
};

// The visible widget of that type and object name anywhere in the program, or null.
template <class T>
T* find(const QString& name) {
    QApplication::processEvents();  // widgets added to a shown layout appear on the next pass
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name)
            if (auto* w = qobject_cast<T*>(top)) return w;
        for (T* w : top->findChildren<T*>(name))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

// Presses a flat button or any widget with the primary mouse button.
void click(QWidget* w);
void click(const QString& name);
QString text_of(const QString& name);  // the text of a visible label or entry
void type_into(const QString& name, const QString& text);

// Keyboard: makes `window` the active window (so keys reach its focus widget), then presses
// `key` on whatever has the focus; the object name of what has it afterwards.
bool activate(QWidget* window);
QString press_key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QString focused();  // the object name of the focus widget ("" when none)
// The object names the focus passes through on `steps` presses of Tab, the start included.
QStringList tab_walk(int steps);

// What a keyboard-only user could not do inside `scope` (a screen or a window): the controls
// that `presses` of Tab from the focus now never reach, and those without an accessible name;
// one line each, none when all is well.
QStringList keyboard_problems(QWidget* scope, int presses = 120);

// Runs `fn` on the next modal widget of type T as soon as it is shown (a queued call).
template <class T>
void when_modal(std::function<void(T*)> fn) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        fn(w);
    });
    timer->start();
}
// Answers the next message box with `button` and hands back its text through `text`.
void answer_box(QString* text, QMessageBox::StandardButton button = QMessageBox::Ok);

// The main window with a signed-in user, dismissing the first-run setup unless asked.
std::unique_ptr<App> signed_in_app(const std::string& username = "admin",
                                   const std::string& password = ADMIN_PASSWORD);
void sign_in(App& app, const std::string& username, const std::string& password);
// The main window signed in as a new user of that role ("Admin", "Accountant", "Viewer"),
// named after the role in small letters ("viewer"), password USER_PASSWORD.
std::unique_ptr<App> signed_in_as(const std::string& role);

// Shows the screen of a navigation key and hands it back (null when it did not open).
Screen* open_screen(App& app, const std::string& key);
template <class T>
T* open_screen(App& app, const std::string& key) {
    return qobject_cast<T*>(open_screen(app, key));
}

}  // namespace gui
