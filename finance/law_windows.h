// Windows of payroll and tax law: the VAT return by URA's lines, the PAYE amendment of months
// run under a table not in force, the NSSF schedule with its CSV and PDF, and Local Service Tax.
#pragma once

#include <string>

class QWidget;

namespace law_windows {
// Tool windows of `owner`, placed where `user` last left them.
void open_vat_return(QWidget* owner, const std::string& user, const std::string& from,
                     const std::string& to);
// The amendment; those who may record (`role`) recompute a month there.
void open_paye_amendment(QWidget* owner, const std::string& user, const std::string& role);
void open_nssf_schedule(QWidget* owner, const std::string& user,
                        const std::string& month);
// Local Service Tax: how it is taken (set here by those who may record, as `role`), and
// what the year's payroll deducted by council, with its CSV and PDF.
void open_lst(QWidget* owner, const std::string& user, const std::string& role);
}  // namespace law_windows
