// An employee's standing for payroll law (residency, employment, LST exemption, council) and
// the payslip of one employee's month.
#include "store/store.h"
#include "tax/payroll_law.h"

namespace core {

namespace {

Row employee_or_fail(Id emp_id) {
    auto e = q1("SELECT * FROM employees WHERE id = ?", {emp_id});
    if (!e) throw Error("Employee " + std::to_string(emp_id) + " does not exist.");
    return *e;
}

EmployeeTax tax_of(const Row& e) {
    EmployeeTax t;
    if (!e.s("residency").empty()) t.residency = e.s("residency");
    if (!e.s("employment").empty()) t.employment = e.s("employment");
    t.lst_exempt_reason = e.s("lst_exempt_reason");
    t.council = e.s("council");
    return t;
}

}  // namespace

EmployeeTax employee_tax(Id emp_id) { return tax_of(employee_or_fail(emp_id)); }

void set_employee_tax(Id emp_id, const EmployeeTax& t) {
    if (t.residency != RESIDENT && t.residency != NON_RESIDENT)
        throw Error("The residency must be \"resident\" or \"non-resident\": " + t.residency);
    if (t.employment != PRIMARY_EMPLOYMENT && t.employment != SECONDARY_EMPLOYMENT)
        throw Error("The employment must be \"primary\" or \"secondary\": " + t.employment);
    _check_text(t.lst_exempt_reason, "LST exemption reason");
    _check_text(t.council, "council");
    employee_or_fail(emp_id);
    ex("UPDATE employees SET residency = ?, employment = ?, lst_exempt_reason = ?, council = ? "
       "WHERE id = ?",
       {t.residency, t.employment, trim(t.lst_exempt_reason), trim(t.council), emp_id});
}

Payslip employee_payslip(Id emp_id, const std::string& month) {
    Row e = employee_or_fail(emp_id);
    if (auto r = payroll_row(emp_id, month)) {
        Payslip p;
        p.gross = r->gross;
        p.paye = r->paye;
        p.nssf_employee = r->nssf_employee;
        p.nssf_employer = r->nssf_employer;
        p.lst = r->lst;
        p.paye_refund = r->paye_refund;
        p.net = r->net;
        p.paye_table = r->paye_table;
        p.indicative = r->indicative;
        p.lst_table = r->lst_table;
        p.lst_indicative = r->lst_indicative;
        return p;
    }
    EmployeeTax t = tax_of(e);
    LstFigure lst = lst_for(emp_id, month);
    Payslip p = payslip_for(month, e.m("gross_salary"), lst.deduction, t.residency, t.employment);
    _mark_lst(p, lst);
    return p;
}

}  // namespace core
