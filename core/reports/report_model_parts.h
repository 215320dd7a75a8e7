// Shared steps of the report records (engine-internal).
#pragma once

#include "quorvel.h"
#include "report_model.h"

namespace core::report_parts {

// "2026-01-01 to 2026-06-30", "Up to …", "From …", "All dates".
std::string period_text(const std::string& from, const std::string& to);
// The as-at date of a request's `to`: today when empty.
std::string as_at(const std::string& to);
ReportRow row(std::vector<Value> cells, RowKind kind = RowKind::line, Tone tone = Tone::plain);
ReportRow unexported(ReportRow r);

Report budget_report(const ReportRequest& q);
Report aged_report(const std::string& doctype, const ReportRequest& q);
Report ratios_report(const ReportRequest& q);
Report trends_report(const ReportRequest& q);
Report credit_readiness_report(const ReportRequest& q);
Report taxes_report(const ReportRequest& q);
Report tax_summary_report(const ReportRequest& q);
Report vat_report(const ReportRequest& q);
Report dashboard_report(const ReportRequest& q);
Report stock_report(const ReportRequest& q);
Report production_report(const ReportRequest& q);
Report nssf_schedule_report(const ReportRequest& q);  // the month of `to` (a month or a day)
Report lst_councils_report(const ReportRequest& q);   // the financial year holding `to`
// A customer's account (`contact_id`) from `from` to `to`, the balance before `from` first.
Report customer_statement_report(const ReportRequest& q);

}  // namespace core::report_parts
