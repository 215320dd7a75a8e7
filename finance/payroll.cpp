#include "payroll.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "law_windows.h"

#include "flow.h"
#include "pdf_loader.h"
#include "tool_windows.h"

using theme::q;

namespace payroll {

// Counts back from the year and month at fixed positions in the ISO text, so `today` must start
// with YYYY-MM; std::stoi throws when those places hold no digits. For 2024-02-15 the list runs
// 2024-02, 2024-01, 2023-12 and so on down to 2022-03.
std::vector<std::string> run_months(const std::string& today) {
    int y = std::stoi(today.substr(0, 4)), m = std::stoi(today.substr(5, 2));
    std::vector<std::string> out;
    for (int n = 0; n < 24; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
        out.emplace_back(buf);
        // Stepping back from January gives month 0, which becomes December of the year before.
        if (--m == 0) {
            m = 12;
            --y;
        }
    }
    return out;
}

// One arg() call fills both places marked %1, so 2024-02 also yields the date 2024-02-28.
QString run_question(const std::string& month) {
    return QString("Run and post payroll for %1?\nThis records salaries, PAYE, NSSF and net pay in "
                   "your accounts, dated %1-28.")
        .arg(q(month));
}

std::vector<TotalLine> run_totals(const core::PayrollPreview& preview) {
    const core::Payslip& t = preview.totals;
    auto m = [](core::Money v) { return theme::money(v, true); };
    std::vector<TotalLine> out = {
        {"staff", "Staff paid", QString::number(preview.staff.size())},
        {"gross", "Gross salaries", m(t.gross)},
        {"paye", "PAYE", m(t.paye)},
        {"nssf_employee", "NSSF (employee 5%)", m(t.nssf_employee)},
    };
    if (t.lst > 0) out.push_back({"lst", "Local Service Tax", m(t.lst)});
    out.push_back({"net", "Net pay", m(t.net)});
    out.push_back({"nssf_employer", "NSSF (employer 10%)", m(t.nssf_employer)});
    return out;
}

std::vector<std::string> staff_labels(const std::vector<core::Employee>& staff) {
    std::map<std::string, int> seen;
    for (const auto& e : staff) ++seen[e.name];
    std::vector<std::string> out;
    for (const auto& e : staff) {
        std::string label = e.name;
        if (seen[label] > 1) {
            if (!e.role.empty()) label += " — " + e.role;
            label += " (#" + std::to_string(e.id) + ")";
        }
        out.push_back(label);
    }
    return out;
}

}  // namespace payroll

namespace {

// "Comm %" in its shortest form: 12.5, 10.
QString percent(double v) {
    // The 'g' format drops trailing zeros, and 15 significant digits hide binary rounding noise
    // such as 0.1 + 0.2 not being exactly 0.3.
    return QString::number(v, 'g', 15);
}

QString plain_money(core::Money v) {
    return theme::money(v, false);
}

std::vector<Field> staff_fields(const core::Employee* e) {
    auto text = [e](std::string core::Employee::*field) { return e ? e->*field : std::string(); };
    auto number = [e](double core::Employee::*field) -> FieldOption {
        if (!e) return std::string("0");
        return e->*field;  // an empty field when it is 0
    };
    auto amount = [e](core::Money core::Employee::*field) -> FieldOption {
        if (!e) return std::string("0");
        return e->*field;  // an empty field when it is 0
    };
    using E = core::Employee;
    std::vector<Field> fields = {
        {"name", "Full name", FieldKind::text, text(&E::name)},
        {"role", "Role / title", FieldKind::text, text(&E::role)},
        {"gross_salary", "Gross monthly salary", FieldKind::money, amount(&E::gross_salary)},
        {"commission_pct", "Commission %", FieldKind::num, number(&E::commission_pct)},
        {"phone", "Phone", FieldKind::text, text(&E::phone)},
        {"tin", "TIN", FieldKind::text, text(&E::tin)},
        {"nssf_no", "NSSF number", FieldKind::text, text(&E::nssf_no)},
        {"bank", "Bank / MoMo", FieldKind::text, text(&E::bank)},
    };
    core::EmployeeTax tax = e ? core::employee_tax(e->id) : core::EmployeeTax{};
    fields.push_back({"residency", "Residency", FieldKind::combo,
                      ComboChoice{{"Resident", "Non-resident"},
                                  tax.residency == core::NON_RESIDENT ? "Non-resident" : "Resident"}});
    fields.push_back({"employment", "Employment", FieldKind::combo,
                      ComboChoice{{"Primary", "Secondary"},
                                  tax.employment == core::SECONDARY_EMPLOYMENT ? "Secondary"
                                                                               : "Primary"}});
    fields.push_back({"lst_exempt", "LST exemption (reason)", FieldKind::text,
                      tax.lst_exempt_reason});
    fields.push_back({"council", "Council of residence", FieldKind::text, tax.council});
    if (e)
        fields.push_back({"active", "Active", FieldKind::combo,
                          ComboChoice{{"Yes", "No"}, e->active ? "Yes" : "No"}});
    return fields;
}

core::EmployeeTax tax_values(const FormValues& v) {
    return {v.text("residency") == "Non-resident" ? core::NON_RESIDENT : core::RESIDENT,
            v.text("employment") == "Secondary" ? core::SECONDARY_EMPLOYMENT
                                                : core::PRIMARY_EMPLOYMENT,
            v.text("lst_exempt"), v.text("council")};
}

}  // namespace

PayrollScreen::PayrollScreen(Desk& desk) : Screen(desk, "payroll") {
    _header("\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1  Staff & Payroll",
            "Staff details, salaries and commissions — payroll posts straight to your accounts.");
    auto* bar = new QWidget(this);
    bar->setObjectName("payroll_buttons");
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 6, 24, 6);
    h->setSpacing(3);
    auto add_button = [&](const char* name, const QString& text, const QString& colour,
                          void (PayrollScreen::*open)()) {
        auto* b = _flat(bar, text, [this, open] { (this->*open)(); }, colour);
        b->setObjectName(name);
        h->addWidget(b);
    };
    if (may_record()) {
        add_button("btn_add_staff", "＋ Add staff", theme::GREEN, &PayrollScreen::_dlg_add_emp);
        add_button("btn_run_payroll", "▶ Run payroll", theme::TEAL, &PayrollScreen::_run_payroll);
        add_button("btn_commission", "💸 Pay commission", theme::DARK,
                   &PayrollScreen::_dlg_commission);
    }
    add_button("btn_payslip", "🧾 Payslip", theme::TEAL, &PayrollScreen::_payslip);
    add_button("btn_history", "🕒 Payroll history", theme::MUT, &PayrollScreen::_payroll_history);
    add_button("btn_nssf", "NSSF schedule", theme::DARK, &PayrollScreen::_nssf_schedule);
    add_button("btn_amendment", "PAYE amendment", theme::MUT, &PayrollScreen::_paye_amendment);
    add_button("btn_payroll_lst", "Local Service Tax", theme::DARK, &PayrollScreen::_lst);
    column()->addWidget(bar);
    viewer_note();
    table_ = theme::table(this,
                          {{"Name", 180},
                           {"Role", 130},
                           {"Gross salary", 130, Qt::AlignRight},
                           {"Comm %", 80, Qt::AlignRight},
                           {"Phone", 130},
                           {"Est. net pay", 130, Qt::AlignRight}},
                          13, "staff_table");
    if (may_record())
        QObject::connect(table_, &QTableWidget::cellDoubleClicked, table_,
                         [this] { guarded([this] { _dlg_edit_emp(); }); });
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 0, 24, 4);
    wl->addWidget(table_);
    column()->addWidget(wrap);
    auto* hint = theme::label(
        this,
        QString(may_record() ? "Double-click a staff member to edit. " : "") +
            "Running payroll computes PAYE + NSSF (5% employee / 10% employer) and posts "
            "Salaries, statutory deductions and net pay to the ledger.",
        theme::ui(9), theme::MUT);
    hint->setObjectName("payroll_hint");
    hint->setWordWrap(true);
    hint->setMaximumWidth(820 + 48);
    hint->setContentsMargins(24, 2, 24, 8);
    column()->addWidget(hint);
    column()->addStretch(1);
}

void PayrollScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    for (const auto& e : core::employees())
        theme::add_row(table_,
                       {q(e.name), q(e.role), plain_money(e.gross_salary),
                        percent(e.commission_pct), q(e.phone),
                        plain_money(core::compute_payslip(e.gross_salary).net)},
                       e.id);
}

// ---- staff forms

void PayrollScreen::_dlg_add_emp() {
    Session& session = this->session();
    _form("Add staff member", staff_fields(nullptr), [&session](const FormValues& v) {
        core::require_record(session.role());
        // the employee and their tax standing are one record to the user: both or neither
        core::tx([&] {
            core::Id id = core::add_employee(v.text("name"), v.text("role"), v.money("gross_salary"),
                                             v.num("commission_pct"), v.text("phone"),
                                             v.text("tin"), v.text("nssf_no"), v.text("bank"));
            core::set_employee_tax(id, tax_values(v));
        });
        return std::string();
    });
}

void PayrollScreen::_dlg_edit_emp() {
    if (!table_) return;
    auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    edit_employee(theme::row_key(table_, rows.first().row()));
}

void PayrollScreen::edit_employee(core::Id emp_id) {
    if (!may_record()) return;  // a Viewer has no edit form
    auto e = core::employee(emp_id);
    if (!e) return;
    Session& session = this->session();
    _form("Edit staff member", staff_fields(&*e), [&session, emp_id](const FormValues& v) {
        core::require_record(session.role());
        core::tx([&] {
            core::update_employee(emp_id, v.text("name"), v.text("role"), v.money("gross_salary"),
                                  v.num("commission_pct"), v.text("phone"), v.text("tin"),
                                  v.text("nssf_no"), v.text("bank"), v.text("active") == "Yes");
            core::set_employee_tax(emp_id, tax_values(v));
        });
        return std::string();
    });
}

// ---- the run

void PayrollScreen::_run_payroll() {
    if (!may_record()) return;
    auto* dlg = new QDialog(owner());
    dlg->setObjectName("run_payroll_dialog");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(core::APP_NAME);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setStyleSheet(QString("QDialog#run_payroll_dialog { background: %1; }").arg(theme::WHITE));
    auto* v = new QVBoxLayout(dlg);
    v->setContentsMargins(18, 16, 18, 14);
    v->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->addWidget(theme::label(dlg, "Month", theme::ui(11), theme::INK));
    auto* months = new QComboBox(dlg);
    months->setObjectName("run_month");
    months->setFont(theme::ui(11));
    for (const auto& m : payroll::run_months(core::today())) months->addItem(q(m));
    row->addWidget(months, 1);
    v->addLayout(row);
    auto* question = theme::label(dlg, "", theme::ui(11), theme::INK);
    question->setObjectName("run_question");
    v->addWidget(question);
    // The month's totals as the engine would post them, shown before anything is posted.
    auto* totals = new QWidget(dlg);
    totals->setObjectName("run_totals");
    auto* grid = new QGridLayout(totals);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(2, 1);  // the figures stand beside their labels
    v->addWidget(totals);
    auto* saved = theme::label(dlg, "", theme::ui(10), theme::RED);
    saved->setObjectName("run_saved");
    saved->setWordWrap(true);
    v->addWidget(saved);
    auto show_month = [question, totals, grid, saved](const std::string& month) {
        question->setText(payroll::run_question(month));
        while (QLayoutItem* item = grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        core::PayrollPreview preview = core::payroll_preview(month);
        int r = 0;
        for (const auto& [name, label, value] : payroll::run_totals(preview)) {
            bool strong = name == "net";
            auto* l = theme::label(totals, label, theme::ui(11, strong), theme::INK);
            auto* f = theme::label(totals, value, theme::ui(11, strong), theme::INK);
            f->setObjectName(q("run_total_" + name));
            f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(l, r, 0);
            grid->addWidget(f, r++, 1);
        }
        saved->setText(preview.saved ? QString("Payroll for %1 is already saved.").arg(q(month))
                                     : QString());
        saved->setVisible(preview.saved);
    };
    show_month(theme::s(months->currentText()));
    QObject::connect(months, &QComboBox::currentTextChanged, question,
                     [show_month](const QString& m) { guarded([&] { show_month(theme::s(m)); }); });
    auto* buttons = new QHBoxLayout();
    auto* no = _flat(dlg, "Cancel", [dlg] { dlg->close(); }, theme::MUT);
    no->setObjectName("run_cancel");
    auto* yes = _flat(
        dlg, "▶ Run and post",
        [this, dlg, months] {
            std::string month = theme::s(months->currentText());
            dlg->close();
            run_month(month);
        },
        theme::TEAL);
    yes->setObjectName("run_yes");
    buttons->addWidget(no);
    buttons->addStretch(1);
    buttons->addWidget(yes);
    v->addLayout(buttons);
    dlg->show();
}

void PayrollScreen::run_month(const std::string& month) {
    int paid = 0;
    try {
        core::require_record(role());
        // PAYE over-deducted in months run under a table not in force: refunded when asked
        core::Money owed = core::paye_amendment("", month).outstanding;
        bool refund = owed > 0 &&
                      theme::ask(owner(), QString("Refund %1 of PAYE over-deducted in earlier "
                                                  "months (a table not in force) with this "
                                                  "payroll?")
                                              .arg(theme::money(owed)));
        paid = refund ? core::run_payroll_with_refunds(month, user())
                      : core::run_payroll(month, user());
        core::log_audit(user(), "Ran payroll", month + " (" + std::to_string(paid) + " paid)");
    } catch (const std::exception& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME,
                             QString("Payroll posted for %1 staff (%2).").arg(paid).arg(q(month)));
    refresh();
}

// ---- commission

void PayrollScreen::_dlg_commission() {
    if (!may_record()) return;
    std::vector<core::Employee> staff = core::employees();
    if (staff.empty()) {
        QMessageBox::information(owner(), core::APP_NAME, "Add staff first.");
        return;
    }
    AccChoices people;  // the choice hands back the id
    for (const auto& e : staff) people.ids.push_back(e.id);
    people.labels = payroll::staff_labels(staff);
    std::vector<Field> fields = {
        {"date", "Date", FieldKind::date, std::string()},
        {"who", "Staff", FieldKind::account, people},
        {"amount", "Commission amount", FieldKind::money, std::string()},
        {"paid", "Paid from", FieldKind::account, _acc_choices({}, true)},
        {"memo", "Note", FieldKind::text, std::string()},
    };
    Session& session = this->session();
    _form("Pay commission", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        core::Money amount = v.money("amount");
        if (!(amount > 0)) return std::string("Enter an amount.");
        auto who = v.id("who"), paid = v.id("paid");
        if (!who) return std::string("Choose a staff member.");
        if (!paid) return std::string("Choose the account paid from.");
        core::record_commission(v.text("date"), *who, amount, *paid, v.text("memo"),
                                session.name());
        return std::string();
    });
}

// ---- windows

void PayrollScreen::_payroll_history() {
    QWidget* win = tool_windows::make(owner(), "payroll_history", "Payroll history", {970, 420});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(12, 12, 12, 12);
    // Left to right a row adds up: gross less PAYE, the employee's NSSF and LST is the net;
    // the employer's NSSF is paid on top and stands apart.
    auto* t = theme::table(win,
                           {{"Period", 75},
                            {"Staff", 130, Qt::AlignLeft, true},  // the names take the spare width
                            {"Gross", 95, Qt::AlignRight},
                            {"PAYE", 85, Qt::AlignRight},
                            {"NSSF employee", 105, Qt::AlignRight},
                            {"LST", 60, Qt::AlignRight},
                            {"Net", 95, Qt::AlignRight},
                            {"NSSF employer", 105, Qt::AlignRight},
                            {"PAYE table", 180}},
                           15, "history_table");
    for (const auto& r : core::payroll_history())
        theme::add_row(t, {q(r.period), q(r.employee_name), plain_money(r.gross),
                           plain_money(r.paye), plain_money(r.nssf_employee), plain_money(r.lst),
                           plain_money(r.net), plain_money(r.nssf_employer), q(r.paye_table)});
    v->addWidget(t);
    tool_windows::show(win, user());
}

void PayrollScreen::_payslip() {
    if (!table_) return;
    auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        QMessageBox::information(owner(), core::APP_NAME, "Select a staff member first.");
        return;
    }
    open_payslip(theme::row_key(table_, rows.first().row()), core::today().substr(0, 7));
}

void PayrollScreen::open_payslip(core::Id emp_id, const std::string& month) {
    auto e = core::employee(emp_id);
    if (!e) return;
    QWidget* win = tool_windows::make(owner(), "payslip_view", "Payslip", {420, 450});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(18, 14, 18, 14);
    v->setSpacing(6);
    auto* title = theme::label(win, q(e->name), theme::ui(14, true), theme::INK);
    title->setObjectName("payslip_name");
    v->addWidget(title);
    auto* row = new QHBoxLayout();
    row->addWidget(theme::label(win, "Month", theme::ui(10), theme::MUT));
    auto* months = new QComboBox(win);
    months->setObjectName("payslip_month");
    months->setFont(theme::ui(10));
    for (const auto& m : payroll::run_months(core::today())) months->addItem(q(m));
    months->setCurrentText(q(month));
    row->addWidget(months);
    row->addStretch(1);
    v->addLayout(row);
    auto* state = theme::label(win, "", theme::ui(9), theme::MUT);
    state->setObjectName("payslip_state");
    v->addWidget(state);
    auto* t = theme::table(win, {{"Item", 200}, {"Amount", 140, Qt::AlignRight}}, 7, "payslip_table");
    v->addWidget(t);
    v->addStretch(1);
    auto* by = theme::label(win, "", theme::ui(9), theme::MUT);
    by->setObjectName("payslip_paye_table");
    by->setWordWrap(true);
    v->addWidget(by);
    // The printed payslip carries the TIN and NSSF number, which a Viewer is not shown.
    if (session().pdf_available() && may_record()) {
        auto* bar = new QHBoxLayout();
        bar->addStretch(1);
        auto* print = _flat(
            win, "🖨 Print / PDF",
            [win, emp_id, months] {
                std::string m = theme::s(months->currentText());
                pdfs::produce_and_open(
                    win, [emp_id, m](pdfs::PdfModule& pdf) { return pdf.payslip_pdf(emp_id, m); });
            },
            theme::DARK, theme::WHITE, theme::ui(10, true), 10, 6);
        print->setObjectName("payslip_print");
        bar->addWidget(print);
        v->addLayout(bar);
    }
    auto fill = [emp_id, t, state, by](const std::string& m) {
        core::PayslipRecord slip = core::payslip(emp_id, m);
        const core::Payslip& p = slip.pay;
        state->setText(slip.posted
                           ? QString("Posted with the payroll of %1, dated %1-28.").arg(q(m))
                           : QString("Estimate: payroll for %1 has not been run.").arg(q(m)));
        std::string lst = core::lst_table_note(p);
        by->setText(q(core::paye_table_note(p) + (lst.empty() ? "" : "\n" + lst)));
        t->setRowCount(0);
        theme::add_row(t, {"Gross salary", plain_money(p.gross)});
        theme::add_row(t, {"PAYE", plain_money(p.paye)});
        theme::add_row(t, {"NSSF (employee 5%)", plain_money(p.nssf_employee)});
        theme::add_row(t, {"Local Service Tax", plain_money(p.lst)});
        if (p.paye_refund > 0)
            theme::add_row(t, {"PAYE refund (amended table)", plain_money(p.paye_refund)});
        theme::add_row(t, {"Net pay", plain_money(p.net)});
        theme::add_row(t, {"NSSF (employer 10%)", plain_money(p.nssf_employer)});
    };
    fill(month);
    QObject::connect(months, &QComboBox::currentTextChanged, t,
                     [fill](const QString& m) { guarded([&] { fill(theme::s(m)); }); });
    tool_windows::show(win, user());
}

void PayrollScreen::_nssf_schedule() {
    std::string month = core::today().substr(0, 7);
    if (auto last = core::payroll_history(1); !last.empty()) month = last[0].period;
    law_windows::open_nssf_schedule(owner(), user(), month);
}

void PayrollScreen::_paye_amendment() {
    law_windows::open_paye_amendment(owner(), user(), session().role());
}

void PayrollScreen::_lst() { law_windows::open_lst(owner(), user(), session().role()); }

// The key is the one the constructor passes to Screen; the two must stay the same.
QUORVEL_SCREEN("payroll", PayrollScreen);
