// The payroll run's internal steps of payroll law (the refund of amended PAYE).
#pragma once

#include "quorvel.h"
#include "tax/tax_tables.h"

namespace core {

// Records the refund of every outstanding over-deduction of earlier months for the employee
// in this month's run and returns its amount (0 when nothing is owed back).
Money _paye_refund_tx(Id emp_id, const std::string& period);
// The payslip a run pays: the employee's standing, this month's LST (or `lst_each` when
// given) and, with `refunds`, the outstanding PAYE refund of earlier months.
Payslip _run_payslip(Id emp_id, const std::string& period, Money lst_each, bool refunds);
// Writes the audit entry of the refunds a run has made (none when it made none).
void _audit_paye_refunds(const std::string& period, const std::string& created_by);
// The LST of one month's gross pay of someone not exempt who was already charged
// `charged` cents this financial year.
LstFigure _lst_of_pay(const std::string& month, Money gross, const std::string& residency,
                      const std::string& employment, tables::Cents charged);
// Notes on the payslip the table its LST was taken by, when it took any.
void _mark_lst(Payslip& p, const LstFigure& lst);
// 2250 LST Payable, added to the chart the first time LST is deducted.
Id _lst_payable_account();
// The 15th of the month after (YYYY-MM): when NSSF and the VAT return are due.
std::string _fifteenth_after(const std::string& month);

}  // namespace core
