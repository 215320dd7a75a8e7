// The report records of payroll law: a month's NSSF schedule and the year's Local Service Tax
// by council.
#include "reports/report_model_parts.h"
#include "store/store.h"

namespace core::report_parts {

namespace {

ReportColumn col(std::string heading, CellKind kind = CellKind::text) {
    return {std::move(heading), kind};
}

// The month a request asks for: its `to`, a month or a day (empty: this month).
std::string month_of(const ReportRequest& q) {
    std::string t = trim(q.to);
    if (t.empty()) return today().substr(0, 7);
    if (t.size() <= 7) return _check_month(t), t;
    return _check_date(t).substr(0, 7);
}

}  // namespace

Report nssf_schedule_report(const ReportRequest& q) {
    NssfSchedule s = nssf_schedule(month_of(q));
    Report r{"nssf-schedule", "NSSF Schedule", s.month + " · due by " + s.due_date, "NSSF Schedule",
             {col("Member number"), col("Name"), col("Gross pay", CellKind::money),
              col("Employee 5%", CellKind::money), col("Employer 10%", CellKind::money),
              col("Total", CellKind::money)},
             {}, {}, {}};
    ReportSection rows;
    for (const auto& x : s.rows) {
        ReportRow member = row({x.member_no, x.name, x.gross, x.employee,
                                x.employer, x.total});
        // the upload's amounts as exact decimals: "500000", "16666.67"
        member.export_cells = {x.member_no, x.name};
        for (std::size_t c = 2; c < member.cells.size(); ++c)
            member.export_cells.push_back(member.cells[c].as_money().exact_text());
        rows.rows.push_back(std::move(member));
    }
    r.sections.push_back(std::move(rows));
    // the upload is the members' rows alone
    r.totals.push_back(unexported(
        row({"", "Total", s.gross, s.employee, s.employer, s.total},
            RowKind::total, Tone::key)));
    if (s.rows.empty())
        r.notes.push_back({"Payroll for " + s.month + " has not been run.", Tone::bad});
    if (s.missing_numbers > 0)
        r.notes.push_back({std::to_string(s.missing_numbers) +
                               " without an NSSF member number: add it on the staff form.",
                           Tone::bad});
    return r;
}

Report lst_councils_report(const ReportRequest& q) {
    LstByCouncil l = lst_by_council(month_of(q));
    Report r{"lst-councils", "Local Service Tax by Council",
             l.year + " · remit by " + l.due_date, "LST by Council",
             {col("Council"), col("Staff", CellKind::count), col("LST deducted", CellKind::money)},
             {}, {}, {}};
    ReportSection rows;
    for (const auto& x : l.rows) {
        if (x.council.empty()) {
            ReportRow none = row({"No council recorded", x.staff, x.deducted}, RowKind::line,
                                 Tone::bad);
            none.export_cells = {"", x.staff, x.deducted};
            rows.rows.push_back(std::move(none));
            continue;
        }
        rows.rows.push_back(row({x.council, x.staff, x.deducted}));
    }
    r.sections.push_back(std::move(rows));
    r.totals.push_back(
        unexported(row({"Total", Value(), l.total}, RowKind::total, Tone::key)));
    r.notes.push_back({"Deducted by the payroll of " + l.first_month + " to " + l.last_month +
                           "; each council is paid the LST of the staff who live there.",
                       Tone::muted});
    if (!l.rows.empty() && l.rows.back().council.empty())
        r.notes.push_back({"Add the council of residence on the staff form.", Tone::bad});
    return r;
}

}  // namespace core::report_parts
