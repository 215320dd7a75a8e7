#include "app.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "transactions.h"
#include "pdf_loader.h"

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
        {"users", "Users", "🔑"},
        {"settings", "Settings", "⚙"},
    };
    return entries;
}

App::App(QWidget* parent)
    : QMainWindow(parent), txns_(std::make_unique<TransactionsScreen>(*this)) {
    setWindowTitle(core::APP_NAME);
    setObjectName("main_window");
    setStyleSheet(QString("QMainWindow { background: %1; }").arg(theme::BG));
    resize(1180, 740);
    core::init_db();
    pdf_available = pdfs::loaded() != nullptr;  // looked for once, at start-up
    theme::apply_style();
    user.reset();
    user_role = "Viewer";
    show_signin();
}

App::~App() = default;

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
    content = nullptr;
    _nav.clear();
    _cur.reset();
    setCentralWidget(w);
    w->show();
}

void App::close_other_windows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow()) w->close();
}

QVBoxLayout* App::content_layout() const {
    return content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
}

void App::_clear() {
    auto* lay = content_layout();
    if (!lay) return;
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void App::_mark(const std::string& key) {
    for (auto& [k, entry] : _nav) {
        entry->set_hover(k == key ? QString() : theme::TEAL);  // the selection keeps its colours
        if (k == key)
            entry->set_colours(theme::TEAL, theme::WHITE);
        else
            entry->set_colours(theme::DARK, theme::NAV_TEXT);
    }
    _cur = key;
}

QWidget* App::_header(const QString& title, const QString& subtitle) {
    auto* frame = new QWidget(content);
    frame->setObjectName("header");
    frame->setStyleSheet(QString("background: %1;").arg(theme::BG));
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(24, 18, 24, 6);
    lay->setSpacing(0);
    auto* t = theme::label(frame, title, theme::ui(20, true), theme::INK);
    t->setObjectName("header_title");
    lay->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* st = theme::label(frame, subtitle, theme::ui(11), theme::MUT);
        st->setObjectName("header_subtitle");
        lay->addWidget(st);
    }
    if (auto* cl = content_layout()) cl->addWidget(frame);
    return frame;
}

QString App::_company() const {
    std::string name = core::get_setting("company_name", "");
    return name.empty() ? QStringLiteral("Your business") : theme::q(name);
}

bool App::may_record() const {
    return core::can_record(user_role);
}

void App::_go(const std::string& key) {
    static const std::map<std::string, void (App::*)()> screens = {
        {"dashboard", &App::show_dashboard}, {"transactions", &App::show_transactions},
        {"invoices", &App::show_invoices},   {"accounts", &App::show_accounts},
        {"reports", &App::show_reports},     {"taxes", &App::show_taxes},
        {"efris", &App::show_efris},         {"stock", &App::show_stock},
        {"payroll", &App::show_payroll},     {"contacts", &App::show_contacts},
        {"users", &App::show_users},         {"settings", &App::show_settings},
    };
    if (auto it = screens.find(key); it != screens.end()) (this->*(it->second))();
}
