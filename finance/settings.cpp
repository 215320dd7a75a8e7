#include "settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "auto_backup.h"
#include "background.h"
#include "erase_dialog.h"
#include "tool_windows.h"

using theme::q;
using theme::s;

namespace {

// Labels of the twelve business settings, in the order of BUSINESS_SETTING_KEYS.
const char* const LABELS[] = {
    "Business name",
    "Currency",
    "Financial year start (YYYY-MM-DD)",
    "TIN",
    "Phone",
    "Address",
    "Invoice number prefix",
    "Bank name (shown on invoices)",
    "Bank / MoMo account",
    "Payment terms",
    "Invoice / receipt footer",
    "Mobile-money number (shown on invoices)",
};

// The width asked for is a minimum, worked out from the entry's own font, so a layout may still
// stretch it. With an average character of 8 pixels, 40 characters give 40 * 8 + 12 = 332. The
// object name is also how style sheets and findChild() reach the entry.
QLineEdit* entry(QWidget* parent, int chars, int points, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(points));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * chars + 12);
    return e;
}

// Brings a typed server to the form online_saved() compares with the stored one: outer blanks go
// first, then each slash at the end, so " host/app// " becomes "host/app". A text of slashes alone
// ends up empty, and the empty() test stops the loop there.
std::string server_text(const QString& typed) {
    std::string v = core::trim(s(typed));
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
}

}  // namespace

SettingsScreen::SettingsScreen(Desk& desk) : Screen(desk, "settings") {
    _header("⚙  Settings");
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("settings_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    inner->setObjectName("settings_body");
    inner->setAttribute(Qt::WA_StyledBackground);
    inner->setStyleSheet(QString("#settings_body { background: %1; }").arg(theme::BG));
    auto* body = new QVBoxLayout(inner);
    body->setContentsMargins(24, 6, 24, 16);
    body->setSpacing(10);
    viewer_note();
    business_block(body);
    online_block(body);
    stock_block(body);
    lock_block(body);
    local_backup_block(body);
    mail_block(body);
    if (is_admin()) danger_block(body);
    path_line(body);
    body->addStretch(1);
    scroll->setWidget(inner);
    column()->addWidget(scroll, 1);
}

// The name serves as the object name and as the selector in the style sheet, which keeps the
// border and padding off other group boxes nested inside. It must therefore be a plain identifier,
// different for each group. With "lock_group" both %1 places become QGroupBox#lock_group.
QGroupBox* SettingsScreen::group(QVBoxLayout* body, const QString& title, const QString& colour,
                                 const QString& name) {
    auto* g = new QGroupBox(title, this);  // "&&" shows one "&"
    g->setObjectName(name);
    g->setFont(theme::ui(11, true));
    g->setStyleSheet(QString("QGroupBox#%1 { background: %2; border: 1px solid %3; margin-top: 14px;"
                             " padding: 12px 8px 8px 8px; }"
                             "QGroupBox#%1::title { subcontrol-origin: margin; left: 10px; color: %4; }")
                         .arg(name, theme::WHITE, theme::CARD_BORDER, colour));
    body->addWidget(g);
    return g;
}

// ---- blocks

void SettingsScreen::business_block(QVBoxLayout* body) {
    auto* panel = new QWidget(this);
    panel->setObjectName("business_panel");
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QString("#business_panel { background: %1; border: 1px solid %2; }")
                             .arg(theme::WHITE, theme::CARD_BORDER));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // r is both the grid row and the index into LABELS, so the labels must match the keys in
    // number and order: the first key gets "Business name" in row 0, the second "Currency" in row
    // 1. A key added without its label would read past the end of the array. The r++ in the last
    // call of the loop moves both on together.
    for (const auto& key : core::BUSINESS_SETTING_KEYS) {
        grid->addWidget(theme::label(panel, LABELS[r], theme::ui(11), theme::INK), r, 0);
        auto* e = entry(panel, 40, 12, q("set_" + key));
        // Read-only rather than disabled: a role that may not record can still select and copy the
        // text.
        e->setReadOnly(!may_record());
        // refresh() and save_settings() walk this map, so an entry missing from it would be
        // neither filled nor saved.
        entries_[key] = e;
        grid->addWidget(e, r++, 1);
    }
    body->addWidget(panel);
    if (!may_record()) return;
    auto* row = new QHBoxLayout();
    auto* save = _flat(this, "Save settings", [this] { save_settings(); }, theme::GREEN);
    save->setObjectName("btn_save_settings");
    row->addWidget(save);
    row->addStretch(1);
    body->addLayout(row);
}

// The fields are shown to each role, read-only where it may not record. The buttons follow three
// rules: save, push and backup need the right to record, restore needs an administrator, and the
// update check is open to everyone.
void SettingsScreen::online_block(QVBoxLayout* body) {
    auto* g = group(body, "  ☁  Online dashboard && cloud backup  ", theme::INK, "online_group");
    auto* v = new QVBoxLayout(g);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    server_ = entry(g, 44, 11, "online_server");
    shop_ = entry(g, 44, 11, "online_shop");
    token_ = entry(g, 44, 11, "online_token");
    // This masks the display alone; text() still returns the real token, which save_online() and
    // online_saved() rely on.
    token_->setEchoMode(QLineEdit::Password);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Server", server_}, {"Shop / SME ID", shop_}, {"Push token", token_}};
    int r = 0;
    for (const auto& [label, e] : rows) {
        e->setReadOnly(!may_record());
        grid->addWidget(theme::label(g, label, theme::ui(11), theme::INK), r, 0);
        grid->addWidget(e, r++, 1);
    }
    v->addLayout(grid);
    // Asked once, while the block is built, so the note does not appear or vanish while the screen
    // stays open.
    if (!core::tokens_remembered()) {
        auto* note = theme::label(g,
                                  "No credential store answers on this computer: a push token is "
                                  "kept only until the program closes, never in the book.",
                                  theme::ui(9), theme::RED);
        note->setObjectName("no_credential_store");
        note->setWordWrap(true);
        v->addWidget(note);
    }
    enabled_ = new QCheckBox("Enable online sync", g);
    enabled_->setObjectName("online_enabled");
    enabled_->setFont(theme::ui(11));
    enabled_->setEnabled(may_record());
    v->addWidget(enabled_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    // The outer lambda captures by reference because it is used just within this method. The click
    // handler lives on with its button, so it takes copies of this and of the member pointer; a
    // reference to run would dangle after add() returns.
    auto add = [&](const char* name, const QString& text, const QString& colour,
                   void (SettingsScreen::*run)()) {
        auto* b = _flat(g, text, [this, run] { (this->*run)(); }, colour, theme::WHITE,
                        theme::ui(10, true), 10, 7);
        b->setObjectName(name);
        buttons->addWidget(b);
    };
    if (may_record()) {
        add("btn_online_save", "Save", theme::TEAL, &SettingsScreen::save_online);
        add("btn_push", "⬆ Update dashboard now", theme::GREEN, &SettingsScreen::_push);
        add("btn_backup", "☁ Back up to cloud", theme::DARK, &SettingsScreen::_backup);
    }
    if (is_admin()) add("btn_restore", "⬇ Restore", theme::DARK, &SettingsScreen::_restore);
    add("btn_check_update", "🔄 Check for updates", theme::MUT, &SettingsScreen::_check_update);
    buttons->addStretch(1);
    v->addLayout(buttons);
}

void SettingsScreen::danger_block(QVBoxLayout* body) {
    auto* g = group(body, "  ⚠  Danger zone  ", theme::RED, "danger_group");
    auto* v = new QVBoxLayout(g);
    auto* text = theme::label(g,
                              "“Erase recorded data” clears test/demo entries so you can go live. "
                              "It keeps your settings, users, chart of accounts and taxes — and "
                              "always saves a safety backup first.",
                              theme::ui(9), theme::MUT);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* row = new QHBoxLayout();
    auto* b = _flat(g, "🗑  Erase recorded data…", [this] { _erase_data(); }, theme::RED,
                    theme::WHITE, theme::ui(10, true));
    b->setObjectName("btn_erase");
    row->addWidget(b);
    row->addStretch(1);
    v->addLayout(row);
}

// Everyone sees the current lock date and the note, while the entry and its two buttons are made
// for administrators. That is why refresh() and close_books() test lock_entry_ before using it.
void SettingsScreen::lock_block(QVBoxLayout* body) {
    auto* g = group(body, "  🔒  Closed period  ", theme::INK, "lock_group");
    auto* v = new QVBoxLayout(g);
    lock_shown_ = theme::label(g, "", theme::ui(11), theme::INK);
    lock_shown_->setObjectName("lock_date_shown");
    v->addWidget(lock_shown_);
    if (is_admin()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        lock_entry_ = entry(g, 12, 11, "lock_date_entry");
        lock_entry_->setPlaceholderText("YYYY-MM-DD");
        row->addWidget(lock_entry_);
        row->addWidget(_cal_btn(g, lock_entry_));
        auto* close = _flat(g, "Close the books up to this date", [this] { close_books(); },
                            theme::DARK, theme::WHITE, theme::ui(10, true), 10, 7);
        close->setObjectName("btn_close_books");
        row->addWidget(close);
        auto* reopen = _flat(g, "Reopen all periods", [this] { reopen_periods(); }, theme::MUT,
                             theme::WHITE, theme::ui(10, true), 10, 7);
        reopen->setObjectName("btn_reopen_periods");
        row->addWidget(reopen);
        row->addStretch(1);
        v->addLayout(row);
    }
    auto* note = theme::label(g,
                              "Nothing dated on or before the lock date can be posted, voided, "
                              "imported, paid, depreciated or run. Close the books after filing "
                              "the VAT return for the period.",
                              theme::ui(9), theme::MUT);
    note->setObjectName("lock_note");
    note->setWordWrap(true);  // the group's full width: a narrower cap clips its second line
    v->addWidget(note);
}

void SettingsScreen::local_backup_block(QVBoxLayout* body) {
    auto* g = group(body, "  💾  Local backups  ", theme::INK, "local_backup_group");
    auto* v = new QVBoxLayout(g);
    auto* dir = theme::label(g, QString("Folder:  %1").arg(q(core::backups_dir())), theme::ui(10),
                             theme::INK);
    dir->setObjectName("backups_dir");
    dir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dir->setWordWrap(true);
    v->addWidget(dir);
    last_backup_ = theme::label(g, "", theme::ui(10), theme::INK);
    last_backup_->setObjectName("last_local_backup");
    last_backup_->setWordWrap(true);
    v->addWidget(last_backup_);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    auto* now = _flat(g, "Back up now", [this] { back_up_now(); }, theme::GREEN, theme::WHITE,
                      theme::ui(10, true), 10, 7);
    now->setObjectName("btn_local_backup");
    row->addWidget(now);
    if (is_admin() && !core::in_demo()) {
        auto* restore = _flat(g, "Restore from a local backup…", [this] { _restore_local(); },
                              theme::DARK, theme::WHITE, theme::ui(10, true), 10, 7);
        restore->setObjectName("btn_restore_local");
        row->addWidget(restore);
    }
    row->addStretch(1);
    v->addLayout(row);
}

void SettingsScreen::path_line(QVBoxLayout* body) {
    const bool shared = core::is_server_book(core::db_path());
    auto* l = theme::label(this,
                           QString(shared ? "The shared book:  %1" : "Data is stored locally at:  %1")
                               .arg(q(core::shown_book())),
                           theme::ui(9), theme::MUT);
    l->setObjectName("data_path");
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(l);
}

void SettingsScreen::refresh() {
    core::BusinessSettings b = core::business_settings();
    for (const auto& [key, e] : entries_)
        if (e) e->setText(q(core::business_setting(b, key)));
    core::OnlineConfig c = core::online_config();
    if (server_) server_->setText(q(c.server));
    if (shop_) shop_->setText(q(c.shop));
    if (token_) token_->setText(q(c.token));
    if (enabled_) enabled_->setChecked(c.enabled);
    std::string lock = core::lock_date();
    if (lock_shown_)
        lock_shown_->setText(lock.empty() ? QString("No period is closed.")
                                          : QString("The books are closed up to %1.").arg(q(lock)));
    if (lock_entry_) lock_entry_->setText(q(lock));
    std::string last = core::get_setting("last_local_backup", "");
    if (last_backup_)
        last_backup_->setText(core::in_demo() ? QString(core::BACKUP_NOT_IN_DEMO)
                                              : QString("Last backup:  %1")
                                                    .arg(last.empty() ? QString("none yet") : q(last)));
}

// ---- closed period and local backups

void SettingsScreen::set_lock(const std::string& date) {
    try {
        core::set_lock_date(date, user());
    } catch (const std::exception& e) {
        theme::box(owner(), QMessageBox::Warning, QString::fromUtf8(e.what()));
        return;
    }
    refresh();
}

void SettingsScreen::close_books() {
    if (lock_entry_) set_lock(core::trim(s(lock_entry_->text())));
}

void SettingsScreen::reopen_periods() {
    // The empty date lifts the lock; refresh() then reports that no period is closed.
    set_lock("");
}

void SettingsScreen::back_up_now() {
    if (core::in_demo()) {
        theme::box(owner(), QMessageBox::Information, core::BACKUP_NOT_IN_DEMO);
        return;
    }
    if (session().backups()->run()) refresh();
}

void SettingsScreen::_restore_local() {
    if (!is_admin()) return;
    std::vector<core::LocalBackup> copies = core::local_backups();
    if (copies.empty()) {
        theme::box(owner(), QMessageBox::Information, "There is no local backup yet.");
        return;
    }
    QStringList items;
    for (const auto& c : copies) items << QString("%1  %2").arg(q(c.kind), q(c.when));
    QInputDialog dlg(owner());
    dlg.setObjectName("local_backup_choice");
    dlg.setWindowTitle(core::APP_NAME);
    dlg.setLabelText("Restore which backup?");
    dlg.setComboBoxItems(items);
    dlg.setComboBoxEditable(false);
    QSize size = dlg.sizeHint();
    dlg.resize(std::max(size.width(), theme::title_room()), size.height());
    if (dlg.exec() != QDialog::Accepted) return;
    int i = static_cast<int>(items.indexOf(dlg.textValue()));
    if (i < 0) return;
    const core::LocalBackup& chosen = copies[static_cast<std::size_t>(i)];
    QString book = q(core::db_path());
    std::string note;
    try {
        note = core::local_restore_note(chosen.path);
    } catch (const std::exception& e) {
        theme::box(owner(), QMessageBox::Warning, QString::fromUtf8(e.what()));
        return;
    }
    if (!theme::ask(owner(), QString("Replace this book with the backup of %1? Everything recorded "
                                     "since then is replaced; the current book is kept as %2.%3")
                                 .arg(q(chosen.when), book + ".before-restore",
                                      note.empty() ? QString() : "\n\n" + q(note))))
        return;
    try {
        core::restore_local_backup(chosen.path, user());
    } catch (const std::exception& e) {
        theme::box(owner(), QMessageBox::Warning, QString::fromUtf8(e.what()));
        return;
    }
    Session& session = this->session();
    QWidget* window = owner();
    tool_windows::close_others(window);
    core::init_db();  // the restored book's schema brought up to date
    theme::box(window, QMessageBox::Information,
               QString("Restored from the backup of %1. The previous book is kept as "
                       "%2.before-restore. Sign in again.")
                   .arg(q(chosen.when), book));
    session.sign_out();
}

// ---- saving

void SettingsScreen::save_settings() {
    core::BusinessSettings b;
    for (const auto& [key, e] : entries_)
        if (e) core::business_setting(b, key) = s(e->text());
    try {
        core::require_record(role());
        if (auto question = core::currency_change_question(b.currency)) {
            auto answer =
                QMessageBox::question(owner(), core::APP_NAME, q(*question),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
        }
        core::save_business_settings(b);
    } catch (const std::exception& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME, "Settings saved.");
    nav().go("dashboard");
}

void SettingsScreen::save_online() {
    try {
        core::require_record(role());
        core::set_online_config(s(server_->text()), s(shop_->text()), s(token_->text()),
                                enabled_->isChecked());
    } catch (const std::exception& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME, "Online settings saved.");
    refresh();
}

bool SettingsScreen::online_saved() {
    core::OnlineConfig c = core::online_config();
    bool same = server_text(server_->text()) == c.server && core::trim(s(shop_->text())) == c.shop &&
                core::trim(s(token_->text())) == c.token && enabled_->isChecked() == c.enabled;
    if (!same) QMessageBox::warning(owner(), core::APP_NAME, core::SAVE_ONLINE_FIRST);
    return same;
}

// ---- online actions

void SettingsScreen::online_action(const QString& what,
                                   const std::function<std::pair<bool, std::string>()>& fn) {
    auto result = background::run<std::pair<bool, std::string>>(
        owner(), {what}, [&fn](const background::Stop&) { return fn(); });
    if (!result) return;
    auto [ok, message] = *result;
    if (ok)
        QMessageBox::information(owner(), core::APP_NAME, q(message));
    else
        QMessageBox::warning(owner(), core::APP_NAME, q(message));
}

void SettingsScreen::_push() {
    // The role is tested first, so a user who may not record is turned away before online_saved()
    // can open its warning.
    if (!may_record() || !online_saved()) return;
    online_action("Updating the online dashboard…", [] { return core::push_online(); });
}

void SettingsScreen::_backup() {
    if (!may_record() || !online_saved()) return;
    online_action("Backing up to the cloud…", [] { return core::cloud_backup(); });
}

void SettingsScreen::_restore() {
    if (!is_admin() || !online_saved()) return;
    if (core::in_demo()) {
        QMessageBox::warning(owner(), core::APP_NAME, core::RESTORE_NOT_IN_DEMO);
        return;
    }
    QString book = QFileInfo(q(core::db_path())).fileName();
    auto answer = QMessageBox::question(
        owner(), core::APP_NAME,
        QString("Replace this book with its latest cloud backup? Everything recorded since that "
                "backup is replaced; the current book is kept as %1.before-restore.")
            .arg(book),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // Cancel stops the restore up to the moment the book would be replaced.
    auto result = background::run<std::pair<bool, std::string>>(
        owner(), {"Restoring from the cloud backup…", true}, [](const background::Stop& stop) {
            auto r = core::cloud_restore(60, [&stop] { stop.check(); });
            if (!r.first) stop.check();  // a stopped restore reports nothing
            return r;
        });
    if (!result) return;
    auto [ok, message] = *result;
    if (!ok) {
        QMessageBox::warning(owner(), core::APP_NAME, q(message));
        return;
    }
    Session& session = this->session();
    QWidget* window = owner();
    tool_windows::close_others(window);
    core::init_db();  // the restored book's schema brought up to date
    // the engine's message tells, besides, when the books stay closed further than the copy
    QString lock_note = message == core::CLOUD_RESTORED ? QString() : "\n\n" + q(message);
    QMessageBox::information(window, core::APP_NAME,
                             QString("Restored from cloud. The previous book is kept as "
                                     "%1.before-restore. Sign in again.%2")
                                 .arg(book, lock_note));
    session.sign_out();
}

std::pair<bool, QString> SettingsScreen::update_message(const core::UpdateCheck& u) {
    if (u.error) return {false, QString("Could not check: %1").arg(q(*u.error))};
    if (u.update)
        return {true, QString("Update available: v%1 (you have v%2).\n%3")
                          .arg(q(u.latest), q(u.current), q(u.notes))};
    return {true, QString("You're on the latest version (v%1).").arg(q(u.current))};
}

void SettingsScreen::_check_update() {
    auto result = background::run<core::UpdateCheck>(
        owner(), {"Checking for updates…"},
        [](const background::Stop&) { return core::check_update(); });
    if (!result) return;
    const core::UpdateCheck& u = *result;
    auto [info, text] = update_message(u);
    if (info)
        QMessageBox::information(owner(), core::APP_NAME, text);
    else
        QMessageBox::warning(owner(), core::APP_NAME, text);
}

void SettingsScreen::_erase_data() {
    if (!is_admin()) return;
    (new EraseDialog(desk()))->show();
}

// Runs during static initialisation, before any window exists. The key must equal the "settings"
// row of the navigation table, or the sidebar entry would not find this screen.
QUORVEL_SCREEN("settings", SettingsScreen);
