// The producing operations of the module, each returning the path written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfs::detail {

std::string invoice_pdf(std::int64_t doc_id);
std::string income_statement_pdf(const std::string& date_from, const std::string& date_to);
std::string balance_sheet_pdf(const std::string& as_at);
std::string cash_flow_pdf(const std::string& date_from, const std::string& date_to);
std::string trial_balance_pdf(const std::string& as_at);
std::string table_pdf(const std::string& title, const std::string& subtitle,
                      const std::vector<std::string>& headings,
                      const std::vector<std::vector<std::string>>& rows,
                      const std::string& file_name, int align_right_from);
std::string bankability_pdf(const std::string& date_from, const std::string& date_to);
std::string tax_summary_pdf(const std::string& date_from, const std::string& date_to);
std::string payslip_pdf(std::int64_t employee_id, const std::string& period);

}  // namespace pdfs::detail
