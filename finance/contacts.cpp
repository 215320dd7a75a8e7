#include "contacts.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "flow.h"
#include "mail_send.h"

using theme::q;

ContactsScreen::ContactsScreen(Desk& desk) : Screen(desk, "contacts") {
    _header("👥  Customers & Suppliers");
    if (may_record()) {
        auto* bar = new QWidget(this);
        auto* h = new Flow(bar);  // wraps in a narrow window
        h->setContentsMargins(24, 6, 24, 6);
        auto* add = _flat(bar, "＋ Add contact", [this] { _dlg_contact(); }, theme::GREEN);
        add->setObjectName("btn_add_contact");
        h->addWidget(add);
        if (session().pdf_available()) {
            auto* send = _flat(bar, "✉ Send statement", [this] { _send_statement(); }, theme::DARK);
            send->setObjectName("btn_send_statement");
            h->addWidget(send);
        }
        column()->addWidget(bar);
    } else {
        viewer_note();
    }
    table_ = theme::table(this, {{"Name", 260}, {"Type", 120}, {"Phone", 150}, {"TIN", 150}}, 18,
                          "contacts_table");
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 0, 24, 12);
    wl->addWidget(table_);
    column()->addWidget(wrap, 1);
}

void ContactsScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    for (const auto& c : core::contacts())
        theme::add_row(table_, {q(c.name), q(c.kind), q(c.phone), q(c.tin)},
                       c.id);
}

void ContactsScreen::_dlg_contact() {
    std::vector<Field> fields = {
        {"name", "Name", FieldKind::text, std::string()},
        {"kind", "Type", FieldKind::combo, ComboChoice{core::CONTACT_KINDS, "Customer"}},
        {"phone", "Phone", FieldKind::text, std::string()},
        {"email", "Email", FieldKind::text, std::string()},
        {"tin", "TIN", FieldKind::text, std::string()},
        {"address", "Address", FieldKind::text, std::string()},
        {"account", "Lines post to", FieldKind::account,
         form::with_none(form::acc_choices({"Income", "Expense"}), "(the document's account)")},
    };
    Session& session = this->session();
    _form("Add customer / supplier", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        if (v.text("name").empty()) return std::string("Enter a name.");
        core::OptId account = form::chosen_account(v, "account");
        core::tx([&] {
            core::Id id = core::add_contact(v.text("name"), v.text("kind"), v.text("phone"),
                                            v.text("email"), v.text("tin"), v.text("address"));
            if (account) core::set_contact_account(id, account);
        });
        return std::string();
    });
}

// The selected customer's statement of account today, to the mail program.
void ContactsScreen::_send_statement() {
    auto rows = table_ ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        QMessageBox::information(this, core::APP_NAME, "Select a customer first.");
        return;
    }
    core::Id id = theme::row_key(table_, rows.first().row());
    std::string username = user();
    auto statement = std::make_shared<core::CustomerStatement>();
    mail_send::send(this, {[id, statement](pdfs::PdfModule& m) {
                               *statement = core::customer_statement(id);
                               auto t = core::statement_table(*statement);
                               return m.table_pdf(t.title, t.subtitle, t.headings, t.rows,
                                                  t.file_name, t.align_right_from);
                           },
                           [statement](const std::string& pdf) { return core::statement_mail(*statement, pdf); },
                           [id, username](const core::MailMessage& m) {
                               core::record_statement_sent(id, m, username);
                           },
                           {}});
}

QUORVEL_SCREEN("contacts", ContactsScreen);
