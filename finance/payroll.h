// The Staff & Payroll screen: the active staff with their estimated net pay, the staff
// forms, a payslip view, the payroll run of a chosen month, commissions and the history.
#pragma once

#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "screen.h"

class QTableWidget;

namespace payroll {
// The months the run offers: this month first, then the 23 before it (YYYY-MM).
std::vector<std::string> run_months(const std::string& today);
// The question of the run: the month and the date its entries carry.
QString run_question(const std::string& month);
// The run's totals as shown before posting: (object-name stem, label, money text). LST
// appears only when the month deducts any.
struct TotalLine {
    std::string name;
    QString label;
    QString value;
};
std::vector<TotalLine> run_totals(const core::PayrollPreview& preview);
// The commission form's staff labels, one per active employee in name order; a name that
// several share is told apart by role and id.
std::vector<std::string> staff_labels(const std::vector<core::Employee>& staff);
}  // namespace payroll

class PayrollScreen : public Screen {
    Q_OBJECT
  public:
    explicit PayrollScreen(Desk& desk);
    void refresh() override;
    void _dlg_add_emp();
    void _dlg_edit_emp();  // for the selected row; nothing when none is selected
    void edit_employee(core::Id emp_id);
    void _run_payroll();   // asks for the month, then runs and posts it
    void run_month(const std::string& month);
    void _dlg_commission();
    void _nssf_schedule();   // the NSSF schedule window, last month first
    void _paye_amendment();  // months run under a PAYE table not in force
    void _lst();             // how LST is taken, and the year's LST by council
    void _payroll_history();
    void _payslip();       // the selected staff member's payslip window
    void open_payslip(core::Id emp_id, const std::string& month);

  private:
    QPointer<QTableWidget> table_;
};
