// The producing operations of the module, each returning the path written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report_model.h"

namespace pdfs::detail {

// The customer's copy never says "Not yet fiscalised".
std::string invoice_pdf(std::int64_t doc_id, bool customer_copy);
// "" when `progress` answered false (stopped).
std::string report_pdf(const std::string& name, const core::ReportRequest& request,
                       const std::function<bool(double)>& progress);
std::string table_pdf(const std::string& title, const std::string& subtitle,
                      const std::vector<std::string>& headings,
                      const std::vector<std::vector<std::string>>& rows,
                      const std::string& file_name, int align_right_from);
std::string tax_summary_pdf(const std::string& date_from, const std::string& date_to);
std::string payslip_pdf(std::int64_t employee_id, const std::string& period);

}  // namespace pdfs::detail
