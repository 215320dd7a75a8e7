// The NSSF schedule of a payroll month and the dates by which payroll deductions are due.
#include <cstdio>

#include "report_model.h"
#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

std::string _fifteenth_after(const std::string& month) {
    _check_month(month);
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5)) + 1;
    if (m == 13) {
        m = 1;
        ++y;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-15", y, m);
    return buf;
}

std::string nssf_due_date(const std::string& month) { return _fifteenth_after(month); }

NssfSchedule nssf_schedule(const std::string& month) {
    _check_month(month);
    NssfSchedule s;
    s.month = month;
    s.due_date = nssf_due_date(month);
    tables::Cents g = 0, ee = 0, er = 0;
    for (const auto& r : q("SELECT p.employee_name, p.gross, p.nssf_employee, p.nssf_employer, "
                           "COALESCE(e.nssf_no, '') AS nssf_no FROM payroll p "
                           "LEFT JOIN employees e ON e.id = p.employee_id "
                           "WHERE p.period = ? ORDER BY p.employee_name, p.id",
                           {month})) {
        NssfScheduleRow row{r.s("nssf_no"), r.s("employee_name"), r.m("gross"),
                            r.m("nssf_employee"), r.m("nssf_employer"), Money()};
        tables::Cents a = tables::to_cents(row.employee), b = tables::to_cents(row.employer);
        row.total = tables::of_cents(a + b);
        g += tables::to_cents(row.gross);
        ee += a;
        er += b;
        if (row.member_no.empty()) ++s.missing_numbers;
        s.rows.push_back(row);
    }
    s.gross = tables::of_cents(g);
    s.employee = tables::of_cents(ee);
    s.employer = tables::of_cents(er);
    s.total = tables::of_cents(ee + er);
    return s;
}

std::string nssf_schedule_csv(const std::string& month, const std::string& path) {
    _check_month(month);
    Report r = make_report("nssf-schedule", {"", month, "", ""});
    return export_csv(path, csv_headings(r), csv_rows(r));
}

LstByCouncil lst_by_council(const std::string& month) {
    _check_month(month);
    LstByCouncil out;
    int y = std::stoi(month.substr(0, 4)) - (month.substr(5) < "07" ? 1 : 0);
    out.year = std::to_string(y) + "/" + std::to_string(y + 1);
    out.first_month = std::to_string(y) + "-07";
    out.last_month = std::to_string(y + 1) + "-06";
    out.due_date = lst_remit_date(month);
    // the council is the employee's as recorded now; a former employee's row keeps its
    // amount under the council on the staff record
    for (const auto& r : q("SELECT COALESCE(e.council, '') AS council, "
                           "COUNT(DISTINCT p.employee_id) AS n, SUM(p.lst) AS t FROM payroll p "
                           "LEFT JOIN employees e ON e.id = p.employee_id "
                           "WHERE p.period >= ? AND p.period <= ? AND p.lst > 0 "
                           "GROUP BY COALESCE(e.council, '') "
                           "ORDER BY COALESCE(e.council, '') = '', COALESCE(e.council, '')",
                           {out.first_month, out.last_month})) {
        LstCouncilRow row{r.s("council"), static_cast<int>(r.i("n")), r.m("t")};
        out.total += row.deducted;
        out.rows.push_back(row);
    }
    return out;
}

PayrollDues payroll_dues(const std::string& as_of) {
    _check_date(as_of);
    PayrollDues d;
    // the latest month run before the day's own month is the one whose NSSF falls due next
    std::string this_month = as_of.substr(0, 7);
    auto last = q1("SELECT MAX(period) AS m FROM payroll WHERE period < ?", {this_month});
    if (last && !last->s("m").empty()) {
        NssfSchedule s = nssf_schedule(last->s("m"));
        d.nssf_month = s.month;
        d.nssf_due = s.due_date;
        d.nssf_amount = s.total;
    }
    std::string start = (as_of.substr(5, 2) < "07" ? std::to_string(std::stoi(as_of.substr(0, 4)) - 1)
                                                   : as_of.substr(0, 4)) + "-07";
    auto lst = q1("SELECT SUM(lst) AS t FROM payroll WHERE period >= ? AND period <= ?",
                  {start, this_month});
    d.lst_year = start.substr(0, 4) + "/" + std::to_string(std::stoi(start.substr(0, 4)) + 1);
    d.lst_amount = lst->m("t");
    d.lst_due = lst_remit_date(start);
    return d;
}

}  // namespace core
