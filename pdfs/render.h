// What every PDF of the module shares: the business block, HTML pieces, and writing an
// HTML page set as an A4 PDF into the data folder's pdf folder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report_model.h"

namespace pdfs::detail {

// The business settings printed on every document.
struct Business {
    std::string name;  // company_name, else "Your business"
    std::string address;
    std::string phone;
    std::string tin;
    std::string currency;
    std::string bank_name;
    std::string bank_account;
    std::string mobile_money;  // the mobile-money number payments may go to
    std::string payment_terms;
    std::string footer;  // invoice_footer, else "Thank you for your business."
};
Business business();

// Text for HTML: escaped, without emoji (a PDF shows words, not pictures).
QString esc(const std::string& text);
std::string without_emoji(const std::string& text);
// Money text without the currency symbol.
QString amt(double v);
QString amt(core::Money v);

// The head of a report: business block, title, period, "Amounts in ..." and the date
// produced.
QString report_head(const Business& b, const std::string& title, const std::string& period);
// The period line of a report as the caller gave it.
std::string period_text(const std::string& date_from, const std::string& date_to);
std::string as_at_text(const std::string& as_at);
// A section caption and a label/amount row of a statement table.
QString caption(const QString& text);
QString line_row(const QString& label, const QString& value, bool bold = false, int indent = 0,
                 const QString& colour = QString());
QString open_table();

// Keeps letters, digits, '.', '-' and '_' (others become '_'); never empty, never a path.
std::string clean_file_name(const std::string& name);
// The pdf folder inside the data folder, created (mode 0700) when missing.
std::string pdf_folder();
// Lays the HTML out on A4 pages with margins and page numbers (when more than one page)
// and writes the PDF as `file_name` in the pdf folder, mode 0600; when that file cannot be
// replaced (open elsewhere) a numbered new name is used. Returns the path written.
// `images` are the pictures the HTML shows by name (<img src='name'>).
struct NamedImage {
    QString name;
    QImage image;
};
// `number_every_page`: "Page k of N" on a single page too (documents sent to customers).
std::string write_pdf(const std::string& file_name, const std::string& title,
                      const QString& html, const std::vector<NamedImage>& images = {},
                      bool number_every_page = false);

// Writes finished PDF bytes as `file_name` in the pdf folder, as write_pdf does.
std::string save_pdf(const std::string& file_name, const QByteArray& bytes);

// What a report's pages show besides its record: a line under the head, pictures after a
// section (-1: after the totals), each with its caption below it.
struct ReportImage {
    QImage image;
    QString caption;
    int after_section = -1;
};
struct ReportExtras {
    QString intro;
    std::vector<ReportImage> images;
};
// The record on A4 pages (see render_report.cpp); nothing when `progress` said stop.
std::optional<QByteArray> render_report(const core::Report& r, const ReportExtras& extras,
                                        const std::function<bool(double)>& progress);
// The file name of a report: its export name and its dates ("Balance_Sheet_2026-06-30.pdf").
std::string report_file_name(const core::Report& r);

// A QGuiApplication exists (created offscreen when the caller has none).
void ensure_gui();

}  // namespace pdfs::detail
