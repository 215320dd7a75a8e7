// Screens whose content comes later: each shows its title on an otherwise empty page.
#include <QLabel>
#include <QVBoxLayout>

#include "app.h"

void App::placeholder(const std::string& key) {
    _clear();
    _mark(key);
    for (const auto& e : nav_entries())
        if (key == e.key)
            _header(QString("%1  %2").arg(QString::fromUtf8(e.icon), QString::fromUtf8(e.label)));
    content_layout()->addStretch(1);
}

void App::show_invoices() {
    placeholder("invoices");
}
void App::show_accounts() {
    placeholder("accounts");
}
void App::show_reports() {
    placeholder("reports");
}
void App::show_taxes() {
    placeholder("taxes");
}
void App::show_efris() {
    placeholder("efris");
}
void App::show_stock() {
    placeholder("stock");
}
void App::show_payroll() {
    placeholder("payroll");
}
void App::show_contacts() {
    placeholder("contacts");
}
void App::show_users() {
    placeholder("users");
}
void App::show_settings() {
    placeholder("settings");
}
