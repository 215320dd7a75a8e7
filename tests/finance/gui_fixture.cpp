#include "gui_fixture.h"

#include <QAccessible>
#include <QSettings>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

#include "fixed_clock.h"
#include "quorvel.h"

namespace gui {

namespace {

namespace fs = std::filesystem;

// The environment of the whole test process, set once before main: other threads (Qt's test
// watchdog, the engine's readers and workers) read the environment, and changing it while
// they run is not safe. Every book of the process lives at one path; a book is made afresh
// there for each case instead of pointing the environment at a new folder.
struct Environment {
    std::string root;
    Environment() {
        setenv("TZ", "Africa/Kampala", 1);
        tzset();
        setenv("LC_ALL", "C", 1);
        std::setlocale(LC_ALL, "C");
        std::string templ = (fs::temp_directory_path() / "quorvel-gui-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        root = templ;
        setenv("QUORVEL_FIN_DB", (book_dir() + "/finance.db").c_str(), 1);
        // the installation's administrator password is read from a file each book rewrites
        unsetenv("QUORVEL_FIN_ADMIN_PASSWORD");
        setenv("QUORVEL_FIN_ADMIN_PASSWORD_FILE", password_file().c_str(), 1);
        std::ofstream{password_file()};
        // the bundle the engine trusts: a test that serves HTTPS writes its CA there
        setenv("SSL_CERT_FILE", (book_dir() + "/cacert.pem").c_str(), 1);
        setenv("no_proxy", "*", 1);
        // a stand-in for the desktop's PDF viewer launcher, first on the PATH
        const char* path = std::getenv("PATH");
        setenv("PATH", (book_dir() + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    ~Environment() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string book_dir() const { return root + "/book"; }
    std::string password_file() const { return root + "/admin-password"; }
};

const Environment environment;

}  // namespace

Book::Book(bool admin) : dir_(environment.book_dir()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ + "/bin");
    // The desktop's own settings (window sizes) live beside the book, not in the home folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_));
    std::ofstream(environment.password_file(), std::ios::trunc) << (admin ? ADMIN_PASSWORD : "");
    set_now("2026-06-15T10:00:00");
    core::init_db();
    viewer_exits(3);
    mail_program_exits(3);
}

void Book::mail_program_exits(int code) {
    std::string script = dir_ + "/bin/xdg-email";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/mailed\"\nexit "
                          << code << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> Book::mail_program_arguments() const {
    std::ifstream in(dir_ + "/bin/mailed");
    std::string all(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> out;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

void Book::viewer_exits(int code) {
    std::string script = dir_ + "/bin/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\nexit "
                          << code << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::string Book::opened_in_viewer() const {
    std::ifstream in(dir_ + "/bin/opened");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Book::~Book() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (core::in_demo()) core::set_demo(false);
    core::close_db();
    core::set_clock(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void Book::set_now(const std::string& when) {
    testing_support::fix_clock(when);
}

void click(QWidget* w) {
    // QVERIFY2 returns from this function only; the test that called it runs on, already marked as
    // failed.
    QVERIFY2(w, "no widget to press");
    QTest::mouseClick(w, Qt::LeftButton);
}

void click(const QString& name) {
    QWidget* w = find<QWidget>(name);
    QVERIFY2(w, qPrintable("no visible widget " + name));
    click(w);
}

QString text_of(const QString& name) {
    if (auto* l = find<QLabel>(name)) return l->text();
    if (auto* b = find<QAbstractButton>(name)) return b->text();
    if (auto* e = find<QLineEdit>(name)) return e->text();
    return "<missing " + name + ">";
}

void type_into(const QString& name, const QString& text) {
    auto* e = find<QLineEdit>(name);
    QVERIFY2(e, qPrintable("no entry " + name));
    e->setText(text);
}

bool activate(QWidget* window) {
    if (!window) return false;
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

QString press_key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* w = QApplication::focusWidget();
    if (!w) w = QApplication::activeWindow();
    if (w) QTest::keyClick(w, key, modifiers);
    QApplication::processEvents();
    return focused();
}

QStringList tab_walk(int steps) {
    QStringList names{focused()};
    for (int i = 0; i < steps; ++i) names << press_key(Qt::Key_Tab);
    return names;
}

QStringList keyboard_problems(QWidget* scope, int presses) {
    std::set<QWidget*> reached{QApplication::focusWidget()};
    for (int i = 0; i < presses; ++i) {
        press_key(Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    QStringList problems;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(scope->window()) || !w->isEnabled() || w->focusProxy() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        QString what = QString("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
        if (!reached.count(w)) problems << what + " is not reached by Tab";
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            problems << what + " has no accessible name";
    }
    return problems;
}

void answer_box(QString* text, QMessageBox::StandardButton button) {
    // The box is answered after this function has returned, so the string behind `text` must
    // outlive it.
    when_modal<QMessageBox>([text, button](QMessageBox* box) {
        if (text) *text = box->text();
        if (auto* b = box->button(button))
            b->click();
        else
            box->accept();
    });
}

void sign_in(App& app, const std::string& username, const std::string& password) {
    type_into("username", QString::fromStdString(username));
    type_into("password", QString::fromStdString(password));
    click("signin_button");
    QTRY_VERIFY(app.session().user().has_value());
}

std::unique_ptr<App> signed_in_app(const std::string& username, const std::string& password) {
    core::init_db();
    if (core::get_setting("company_name", "").empty())
        core::set_setting("company_name", "Test Farm Ltd");
    auto app = std::make_unique<App>();
    app->show();
    sign_in(*app, username, password);
    return app;
}

std::unique_ptr<App> signed_in_as(const std::string& role) {
    core::init_db();
    std::string name = QString::fromStdString(role).toLower().toStdString();
    if (name != "admin") core::add_user(name, USER_PASSWORD, role, role);
    return name == "admin" ? signed_in_app() : signed_in_app(name, USER_PASSWORD);
}

Screen* open_screen(App& app, const std::string& key) {
    app.nav().go(key);
    QApplication::processEvents();
    Screen* s = app.nav().current_screen();
    return s && s->key() == key ? s : nullptr;
}

}  // namespace gui
