#include "report_print.h"

#include <QMessageBox>

// The PDF module's loader, when this program is built with it.
#if __has_include("pdf_loader.h")
#include "pdf_loader.h"
#define QUORVEL_HAS_PDF 1
#else
#define QUORVEL_HAS_PDF 0
#endif

namespace report_print {

#if QUORVEL_HAS_PDF

bool available() {
    return pdfs::loaded() != nullptr;
}

void statement(QWidget* parent, reports_ui::Statement kind, const reports_ui::Period& p) {
    using reports_ui::Statement;
    pdfs::produce_and_open(parent, [&](pdfs::PdfModule& pdf) {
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

#else  // built without the PDF module: no print buttons

bool available() {
    return false;
}
void statement(QWidget*, reports_ui::Statement, const reports_ui::Period&) {}
void aged_debtors(QWidget*, const std::string&, const std::vector<std::vector<std::string>>&) {}
void credit_readiness(QWidget*, const reports_ui::Period&) {}

#endif

}  // namespace report_print
