#include "app.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>

#include <memory>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "auto_backup.h"
#include "pdf_loader.h"
#include "keys.h"
#include "screen.h"

namespace {

// Opens the book; an upgrade of its stored data shows its progress in a small window.
void open_book() {
    std::unique_ptr<QProgressDialog> shown;
    core::set_upgrade_progress([&](const std::string& what, int percent) {
        if (!shown) {
            shown = std::make_unique<QProgressDialog>();
            shown->setObjectName("upgrade_progress");
            shown->setWindowTitle("Upgrading the book");
            shown->setCancelButton(nullptr);
            shown->setRange(0, 100);
            shown->setMinimumDuration(0);
            shown->setWindowModality(Qt::ApplicationModal);
        }
        shown->setLabelText(QString::fromStdString(what) + "…");
        shown->setValue(percent);
        QCoreApplication::processEvents();
    });
    try {
        core::init_db();
    } catch (...) {
        core::set_upgrade_progress(nullptr);
        throw;
    }
    core::set_upgrade_progress(nullptr);
}

}  // namespace

App::App(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(core::APP_NAME);
    setObjectName("main_window");
    setStyleSheet(QString("QMainWindow { background: %1; }").arg(theme::BG));
    resize(1180, 740);
    open_book();
    pdf_available_ = pdfs::loaded() != nullptr;  // looked for once, at start-up
    theme::apply_style();
    keys::install();
    user_.reset();
    user_role_ = "Viewer";
    backups_ = new AutoBackups(this);
    show_signin();
}

App::~App() {
    root_ = nullptr;  // what the dialogs do on closing concerns a window still shown
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow()) delete w;
}

bool App::may_record() const {
    return core::can_record(user_role_);
}

bool App::is_admin() const {
    return core::is_admin(user_role_);
}

FlatButton* App::_flat(QWidget* parent, const QString& text, std::function<void()> command,
                       const QString& bg, const QString& fg, const QFont& font, int padx, int pady,
                       const QString& hover) {
    return new FlatButton(parent, text, std::move(command), bg, fg, font, padx, pady, hover);
}

void App::set_root(QWidget* w) {
    if (root_) {
        root_->hide();
        root_->deleteLater();  // a press inside it may be what replaces it
    }
    root_ = w;
    stack_ = nullptr;
    shown_ = nullptr;
    nav_.clear();
    cur_.reset();
    setCentralWidget(w);
    w->show();
}

void App::close_other_windows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow()) w->close();
}

FlatButton* App::nav_button(const std::string& key) const {
    auto it = nav_.find(key);
    return it == nav_.end() ? nullptr : it->second;
}

Screen* App::current_screen() const {
    return qobject_cast<Screen*>(shown_.data());
}

void App::_clear() {
    if (!stack_ || !shown_) return;
    QWidget* old = shown_;
    shown_ = nullptr;
    stack_->removeWidget(old);
    old->hide();
    old->deleteLater();  // a press inside it may be what replaces it
}

void App::_mark(const std::string& key) {
    for (auto& [k, entry] : nav_) {
        entry->set_hover(k == key ? QString() : theme::TEAL);  // the selection keeps its colours
        if (k == key)
            entry->set_colours(theme::TEAL, theme::WHITE);
        else
            entry->set_colours(theme::DARK, theme::NAV_TEXT);
    }
    cur_ = key;
}

QWidget* App::_header(const QString& title, const QString& subtitle) {
    Screen* s = current_screen();
    return s ? s->_header(title, subtitle) : nullptr;
}

QString App::_company() const {
    std::string name = core::get_setting("company_name", "");
    return name.empty() ? QStringLiteral("Your business") : theme::q(name);
}

void App::_go(const std::string& key) {
    const NavEntry* entry = nav_entry(key);
    if (!entry || !stack_) return;
    if (entry->admin_only && !is_admin()) return;
    ScreenFactory make = screens::factory(key);
    Screen* next = make ? make(*this) : make_placeholder(*this, key);  // built before the old one goes: a failure leaves it shown
    next->setObjectName(QString("screen_%1").arg(QString::fromStdString(key)));
    _clear();
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    shown_ = next;
    _mark(key);
    next->refresh();
    // A keyboard user goes on from the entry just chosen, not from nowhere.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this || !focus->isVisible())
        if (FlatButton* entry = nav_button(key)) entry->setFocus();
}

void App::after_form_saved() {
    if (Screen* s = current_screen()) s->refresh();
}
