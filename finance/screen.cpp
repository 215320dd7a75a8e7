#include "screen.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

Screen::Screen(Desk& desk, const std::string& key) : QWidget(nullptr), desk_(desk), key_(key) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("Screen { background: %1; }").arg(theme::BG));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

void Screen::clear() {
    // takeAt() passes ownership of the item to the caller, hence the delete below, and returns
    // null once the column is empty. The widget is hidden at once because deleteLater() leaves it
    // alive until control is back in the event loop.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // a press inside it may be what redraws
        }
        delete item;
    }
}

QWidget* Screen::_header(const QString& title, const QString& subtitle) {
    auto* frame = new QWidget(this);
    frame->setObjectName("header");
    frame->setStyleSheet(QString("background: %1;").arg(theme::BG));
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(24, 18, 24, 6);
    lay->setSpacing(0);
    auto* t = theme::fit_label(frame, title, theme::ui(20, true), theme::INK, 14);
    t->setObjectName("header_title");
    lay->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* st = theme::label(frame, subtitle, theme::ui(11), theme::MUT);
        st->setObjectName("header_subtitle");
        st->setWordWrap(true);  // a long one takes a second line, never the window's width
        lay->addWidget(st);
    }
    column_->addWidget(frame);
    return frame;
}

FormDialog* Screen::_form(const QString& title, std::vector<Field> fields, OnSave on_save) {
    Navigator* nav = desk_.nav;
    return form::open(owner(), title, std::move(fields), std::move(on_save),
                      [nav] { nav->refresh(); });
}

QString Screen::_company() const {
    std::string name = core::get_setting("company_name", "");
    return name.empty() ? QStringLiteral("Your business") : theme::q(name);
}

QLabel* viewer_line(QWidget* parent, const std::string& role) {
    auto* note = theme::label(
        parent, QString("Your role (%1) can view but not record.").arg(theme::q(role)),
        theme::ui(10), theme::MUT);
    note->setObjectName("viewer_note");
    return note;
}

QLabel* Screen::viewer_note() {
    if (may_record()) return nullptr;
    auto* note = viewer_line(this, role());
    note->setContentsMargins(24, 8, 24, 4);
    column_->addWidget(note);
    return note;
}

// ---- the table of screens

const std::vector<NavEntry>& nav_entries() {
    static const std::vector<NavEntry> entries = {
        {"dashboard", "Dashboard", "📊"},
        {"transactions", "Transactions", "💵"},
        {"invoices", "Invoices & Bills", "🧾"},
        {"accounts", "Chart of Accounts", "📒"},
        {"reports", "Financial Reports", "📈"},
        {"taxes", "Taxes", "🧮"},
        {"efris", "EFRIS e-Invoicing", "🧾"},
        {"stock", "Items & Stock", "📦"},
        {"payroll", "Staff & Payroll", "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"},
        {"contacts", "Customers & Suppliers", "👥"},
        {"users", "Users", "🔑", true},
        {"settings", "Settings", "⚙"},
    };
    return entries;
}

const NavEntry* nav_entry(const std::string& key) {
    for (const auto& e : nav_entries())
        if (key == e.key) return &e;
    return nullptr;
}

namespace screens {
namespace {
// Filled by static initialisers: a function-local map exists before the first of them runs.
std::map<std::string, ScreenFactory>& table() {
    static std::map<std::string, ScreenFactory> t;
    return t;
}
}  // namespace

bool add(const std::string& key, ScreenFactory make) {
    table()[key] = std::move(make);
    return true;
}

ScreenFactory factory(const std::string& key) {
    // find() is used because operator[] would insert an empty factory for an unknown key.
    auto it = table().find(key);
    return it == table().end() ? ScreenFactory() : it->second;
}
}  // namespace screens
