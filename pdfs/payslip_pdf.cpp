// One employee's monthly payslip as a printed document, from the engine's payslip record.
#include "pdf_parts.h"
#include "quorvel.h"
#include "render.h"

namespace pdfs::detail {

namespace {

QString row(const QString& label, core::Money v, bool strong = false) {
    QString s = strong ? "font-weight:bold; font-size:11pt; border-top:1px solid #0e3d4d;" : "";
    return "<tr><td style='" + s + "'>" + label + "</td><td align='right' style='" + s + "'>" +
           amt(v) + "</td></tr>";
}

QString particular(const QString& label, const std::string& value) {
    return "<tr><td style='color:#6b7d84; padding-right:12px'>" + label + "</td><td><b>" +
           (value.empty() ? QString("-") : esc(value)) + "</b></td></tr>";
}

}  // namespace

std::string payslip_pdf(std::int64_t employee_id, const std::string& period) {
    const core::PayslipRecord r = core::payslip(employee_id, period);
    const core::Payslip& p = r.pay;
    Business b = business();
    QString h = report_head(b, "Payslip", r.period);
    h += "<table cellspacing='0' cellpadding='2'>";
    h += particular("Employee", r.name);
    if (!r.role.empty()) h += particular("Role", r.role);
    h += particular("TIN", r.tin);
    h += particular("NSSF number", r.nssf_no);
    h += particular("Month", r.period);
    h += "</table>";
    h += r.posted ? "<p style='color:#10657a'>Posted with the payroll of " + esc(r.period) +
                        ", dated " + esc(r.period) + "-28.</p>"
                  : "<p style='color:#c0392b'>Estimate: payroll for " + esc(r.period) +
                        " has not been run.</p>";
    h += "<p style='color:#6b7d84'>" + esc(core::paye_table_note(p));
    if (auto lst = core::lst_table_note(p); !lst.empty()) h += "<br>" + esc(lst);
    h += "</p>";

    h += "<table width='70%' cellspacing='0' cellpadding='5' style='border-collapse:collapse'>";
    h += "<tr style='background-color:#0e3d4d; color:#ffffff'><th align='left'>Item</th>"
         "<th align='right'>Amount</th></tr>";
    h += row("Gross salary", p.gross);
    h += row("PAYE", p.paye);
    h += row("NSSF (employee 5%)", p.nssf_employee);
    h += row("Local Service Tax", p.lst);
    h += row("Net pay", p.net, true);
    h += "</table>";
    h += "<p style='color:#6b7d84'>Paid by the employer on top of the gross salary:</p>";
    h += "<table width='70%' cellspacing='0' cellpadding='5'>";
    h += row("NSSF (employer 10%)", p.nssf_employer);
    h += "</table>";
    return write_pdf("Payslip_" + r.name + "_" + r.period, "Payslip " + r.name + " " + r.period, h);
}

}  // namespace pdfs::detail
