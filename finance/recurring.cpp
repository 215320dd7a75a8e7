// The recurring window: the monthly templates (income and expenses, invoices and bills of
// lines), with adding and removing for those who record.
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include "keys.h"
#include "line_table.h"
#include "tool_windows.h"
#include "transactions.h"

using theme::q;

namespace {

void fill(QTableWidget* t) {
    t->setRowCount(0);
    for (const auto& r : core::list_recurring()) {
        std::string last = r.last_applied.value_or("");
        theme::add_row(t,
                       {q(r.kind), q(r.memo), theme::money(r.amount, false), q(r.account_name),
                        QString::number(r.day_of_month), last.empty() ? "—" : q(last)},
                       r.id);
    }
}

// The window outlives the screen that opened it: it holds on to the desk.
void add_template(Desk& desk, QPointer<QTableWidget> table, const std::string& kind) {
    Session& session = *desk.session;
    Navigator* nav = desk.nav;
    std::string small = kind == "Expense" ? "expense" : "income";
    std::vector<Field> fields = {
        {"memo", "Description (e.g. Office rent)", FieldKind::text, std::string()},
        {"amount", "Amount", FieldKind::money, std::string()},
        {"category", "Category", FieldKind::account, form::acc_choices({kind})},
        {"cash", "Cash/bank account", FieldKind::account, form::acc_choices({}, true)},
        {"day", "Day of month", FieldKind::num, 1.0},
    };
    form::open(
        desk.window, q("Add recurring " + small), fields,
        [&session, table, kind](const FormValues& v) {
            core::require_record(session.role());
            if (v.text("memo").empty() || !(v.money("amount") > 0))
                return std::string("Enter description and amount.");
            core::add_recurring(kind, v.text("memo"), v.money("amount"), v.id("category").value_or(0),
                                v.id("cash").value_or(0), txns::recurring_day(v.num("day")));
            if (table) fill(table);
            return std::string();
        },
        [nav] { nav->refresh(); });
}

// A monthly invoice or bill of lines: the contact, the account of lines naming none, the day.
void add_document_template(Desk& desk, QPointer<QTableWidget> table, const std::string& doctype) {
    Session& session = *desk.session;
    Navigator* nav = desk.nav;
    const bool invoice = doctype == "Invoice";
    std::vector<Field> fields = {
        {"memo", "Description (e.g. Cold room rent)", FieldKind::text, std::string()},
        {"contact", invoice ? "Customer" : "Supplier", FieldKind::contact, {}},
        {"account", invoice ? "Income type" : "Expense type", FieldKind::account,
         form::acc_choices({invoice ? "Income" : "Expense"})},
        {"day", "Day of month", FieldKind::num, 1.0},
    };
    auto* lines = new LineTable(nullptr, doctype);
    QPointer<LineTable> typed(lines);
    FormDialog* dlg = form::open(
        desk.window, invoice ? "Add recurring invoice" : "Add recurring bill", fields,
        [&session, table, doctype, typed](const FormValues& v) {
            core::require_record(session.role());
            std::string error;
            core::DocumentInput in;
            in.lines = typed ? typed->lines(error) : std::vector<core::DocumentLineInput>{};
            if (!error.empty()) return error;
            if (in.lines.empty()) return std::string("Add a line: an item or a description, its quantity and price.");
            in.contact_id = v.id("contact");
            in.account_id = v.id("account");
            in.memo = v.text("memo");
            core::add_recurring_document(doctype, in, txns::recurring_day(v.num("day")));
            if (table) fill(table);
            return std::string();
        },
        [nav] { nav->refresh(); });
    dlg->add_section(lines);
}

void remove_selected(const Session& session, QWidget* window, QTableWidget* table) {
    auto rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    core::Id id = theme::row_key(table, rows.first().row());
    if (!theme::ask(window, "Remove this recurring transaction?")) return;
    if (!session.may_record()) return;
    core::delete_recurring(id);
    fill(table);
}

}  // namespace

void TransactionsScreen::_manage_recurring() {
    QWidget* w =
        tool_windows::make(owner(), "recurring_window", "Recurring transactions", {680, 420});
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 12, 8, 12);
    v->addWidget(theme::label(w, "Recurring transactions (posted automatically each month)",
                              theme::ui(13, true), theme::INK));
    auto* t = theme::table(w,
                           {{"Type", 80},
                            {"Description", 180},
                            {"Amount", 110, Qt::AlignRight},
                            {"Account", 150},
                            {"Day", 50, Qt::AlignRight},
                            {"Last posted", 90}},
                           10, "recurring_table");
    fill(t);
    v->addWidget(t, 1);
    if (may_record()) {
        auto* bar = new QHBoxLayout();
        bar->setSpacing(6);
        QPointer<QTableWidget> table(t);
        Session& session = this->session();
        Desk& desk = this->desk();
        auto* exp = _flat(
            w, "＋ Expense", [&desk, table] { add_template(desk, table, "Expense"); }, theme::RED,
            theme::WHITE, theme::ui(10, true));
        exp->setObjectName("rec_add_expense");
        auto* inc = _flat(
            w, "＋ Income", [&desk, table] { add_template(desk, table, "Income"); }, theme::GREEN,
            theme::WHITE, theme::ui(10, true));
        inc->setObjectName("rec_add_income");
        auto* rem = _flat(
            w, "Remove", [&session, w, t] { remove_selected(session, w, t); }, theme::RED,
            theme::WHITE, theme::ui(10, true));
        rem->setObjectName("rec_remove");
        auto* invoice = _flat(
            w, "＋ Invoice", [&desk, table] { add_document_template(desk, table, "Invoice"); },
            theme::TEAL, theme::WHITE, theme::ui(10, true));
        invoice->setObjectName("rec_add_invoice");
        auto* bill = _flat(
            w, "＋ Bill", [&desk, table] { add_document_template(desk, table, "Bill"); }, theme::DARK,
            theme::WHITE, theme::ui(10, true));
        bill->setObjectName("rec_add_bill");
        bar->addWidget(exp);
        bar->addWidget(inc);
        bar->addWidget(invoice);
        bar->addWidget(bill);
        bar->addWidget(rem);
        bar->addStretch(1);
        v->addLayout(bar);
    } else
        v->addWidget(viewer_line(w, role()));
    tool_windows::show(w, user());
}
