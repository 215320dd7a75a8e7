/*
 * Turns each print request into one call on the PDF module. The functions pass
 * pdfs::produce_and_open a small function that picks the PDF call and returns its string result,
 * so what happens to that result is left to one place. These small functions hold their arguments
 * by reference, so they rely on being run before the print call returns.
 */
#include "report_print.h"

#include "pdf_loader.h"

namespace report_print {

bool available() {
    return pdfs::loaded() != nullptr;
}

void statement(QWidget* parent, reports_ui::Statement kind, const reports_ui::Period& p) {
    using reports_ui::Statement;
    pdfs::produce_and_open(parent, [&](pdfs::PdfModule& pdf) {
        // The balance sheet and the trial balance are as at one day, so they take just p.to; none
        // makes no PDF and ends in the empty string below.
        switch (kind) {
            case Statement::income: return pdf.income_statement_pdf(p.from, p.to);
            case Statement::balance: return pdf.balance_sheet_pdf(p.to);
            case Statement::cash_flow: return pdf.cash_flow_pdf(p.from, p.to);
            case Statement::trial_balance: return pdf.trial_balance_pdf(p.to);
            case Statement::none: break;
        }
        return std::string();
    });
}

void aged_debtors(QWidget* parent, const std::string& as_at,
                  const std::vector<std::vector<std::string>>& rows) {
    pdfs::produce_and_open(parent, [&](pdfs::PdfModule& pdf) {
        return pdf.table_pdf("Aged Debtors", "As at " + as_at,
                             {"Number", "Customer", "Date", "Days", "Owed"}, rows,
                             "Aged_Debtors.pdf", 2);
    });
}

void credit_readiness(QWidget* parent, const reports_ui::Period& p) {
    pdfs::produce_and_open(parent,
                           [&](pdfs::PdfModule& pdf) { return pdf.bankability_pdf(p.from, p.to); });
}


}  // namespace report_print
