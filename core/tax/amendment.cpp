// tax/: Ugandan tax law as dated tables, the tax calculators and payroll.
//
// PAYE of months already run under a table that the dated data says was not in force (a law
// changed after the run): what was charged, what was due, and the refund through payroll.
#include <cstdio>

#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

using tables::Cents;

// The payroll month whose run refunded that employee's month; "" while it is outstanding.
std::string refunded_in(Id emp_id, const std::string& period) {
    auto r = q1("SELECT refunded_in FROM paye_refunds WHERE employee_id = ? AND period = ?",
                {emp_id, period});
    return r ? r->s("refunded_in") : "";
}

std::string previous_month(const std::string& month) {
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5)) - 1;
    if (m == 0) {
        m = 12;
        --y;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
    return buf;
}

}  // namespace

PayeAmendment paye_amendment(const std::string& from_month, const std::string& to_month) {
    if (!from_month.empty()) _check_month(from_month);
    if (!to_month.empty()) _check_month(to_month);
    PayeAmendment a{from_month, to_month, {}, Money(), Money()};
    Cents total = 0, outstanding = 0;
    Rows rows = q("SELECT * FROM payroll WHERE (? = '' OR period >= ?) AND (? = '' OR period <= ?) "
                  "ORDER BY period, employee_name, id",
                  {from_month, from_month, to_month, to_month});
    for (const auto& r : rows) {
        const auto* used = tables::by_id(r.s("paye_table"));
        if (!used) continue;
        const auto& due_t = tables::in_force(used->kind, r.s("period"));
        if (due_t.id == used->id) continue;
        Cents chargeable = tables::to_cents(r.m("gross")) - tables::to_cents(r.m("lst"));
        Cents charged = tables::to_cents(r.m("paye"));
        Cents due = tables::banded(due_t, chargeable);
        PayeAmendmentLine l;
        l.employee_id = r.i("employee_id");
        l.employee_name = r.s("employee_name");
        l.period = r.s("period");
        l.table_used = used->id;
        l.table_due = due_t.id;
        l.paye_charged = tables::of_cents(charged);
        l.paye_due = tables::of_cents(due);
        l.difference = tables::of_cents(charged - due);
        total += charged - due;
        l.refunded_in = refunded_in(l.employee_id, l.period);
        if (l.refunded_in.empty()) outstanding += charged - due;
        a.lines.push_back(l);
    }
    a.total_difference = tables::of_cents(total);
    a.outstanding = tables::of_cents(outstanding);
    return a;
}

Money _paye_refund_tx(Id emp_id, const std::string& period) {
    auto a = paye_amendment("", previous_month(period));
    Cents sum = 0;
    std::vector<const PayeAmendmentLine*> mine;
    for (const auto& l : a.lines)
        if (l.employee_id == emp_id && l.refunded_in.empty()) {
            sum += tables::to_cents(l.difference);
            mine.push_back(&l);
        }
    if (sum <= 0) return Money();  // nothing over-deducted (under-deductions are not recovered here)
    for (const auto* l : mine)
        ex("INSERT INTO paye_refunds(employee_id, period, refunded_in, amount) VALUES (?, ?, ?, ?)",
           {emp_id, l->period, period, l->difference});
    return tables::of_cents(sum);
}

Payslip _run_payslip(Id emp_id, const std::string& period, Money lst_each, bool refunds) {
    EmployeeTax t = employee_tax(emp_id);
    LstFigure by_law = lst_for(emp_id, period);
    Money lst = lst_each > Money() ? lst_each : by_law.deduction;
    Payslip p = payslip_for(period, employee(emp_id)->gross_salary, lst, t.residency,
                            t.employment);
    if (!(lst_each > Money())) _mark_lst(p, by_law);
    if (refunds && p.gross > Money()) {
        p.paye_refund = _paye_refund_tx(emp_id, period);
        p.net = (p.net + p.paye_refund).cents();
    }
    return p;
}

void _audit_paye_refunds(const std::string& period, const std::string& created_by) {
    auto r = q1("SELECT COUNT(DISTINCT employee_id) AS n, SUM(amount) AS t "
                "FROM paye_refunds WHERE refunded_in = ?",
                {period});
    if (r->i("n") == 0) return;
    log_audit(created_by, "PAYE refund",
              period + ": " + money(r->m("t")) + " to " + r->s("n") + " staff");
}

Id _lst_payable_account() {
    if (auto row = account_by_code("2250")) return row->id;
    return add_account("2250", "LST Payable", "Liability", "Current Liability");
}

}  // namespace core
