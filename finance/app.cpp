#include "app.h"
#include "shared_book.h"

#include <QApplication>
#include <QProgressDialog>

#include <memory>

#include "a11y.h"
#include "auto_backup.h"
#include "keys.h"
#include "pdf_loader.h"
#include "theme.h"
#include "tool_windows.h"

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
    // copies of attachments opened for viewing do not stay past a day
    try {
        core::clean_opened_copies();
    } catch (const std::exception&) {
        // an unreadable folder is left as it is: the program starts all the same
    }
}

}  // namespace

App::App(QWidget* parent) : QMainWindow(parent), desk_{this, nullptr, &nav_}, nav_(desk_) {
    setWindowTitle(core::APP_NAME);
    setObjectName("main_window");
    setStyleSheet(QString("QMainWindow { background: %1; }").arg(theme::BG));
    resize(1180, 740);
    shared_book::install_password_prompt(this);
    open_book();
    theme::apply_style();
    keys::install();
    a11y::install();
    backups_ = new AutoBackups(this);
    // The PDF module is looked for once, at start-up.
    session_ = std::make_unique<Session>(pdfs::loaded() != nullptr, backups_);
    session_->on_sign_out = [this] { sign_out(); };
    session_->on_account_changed = [this](const core::User& u, bool active) {
        account_changed(u, active);
    };
    desk_.session = session_.get();
    show_signin();
}

App::~App() {
    root_ = nullptr;  // what the dialogs do on closing concerns a window still shown
    // Child windows are deleted here, while the members of App still exist; left to the base
    // class, they would go only after those members were destroyed.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow()) delete w;
}

void App::set_root(QWidget* w) {
    if (root_) {
        root_->hide();
        root_->deleteLater();  // a press inside it may be what replaces it
    }
    root_ = w;
    nav_.detach();
    setCentralWidget(w);
    w->show();
}

void App::keep_geometry() {
    if (session_->user()) geometry::save(this, session_->name(), "main_window");
}

// Renaming or changing the signed-in user's own account: the session follows it.
void App::account_changed(const core::User& u, bool active) {
    if (!active) {
        sign_out();
        return;
    }
    session_->start(u);
    std::string back = session_->is_admin() ? nav_.current().value_or("dashboard") : "dashboard";
    build_shell();
    nav_.go(back);
}
