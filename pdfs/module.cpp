// The module's one instance and its exported factory.
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "pdf_module.h"
#include "pdf_parts.h"
#include "quorvel.h"
#include "render.h"

namespace pdfs {

namespace {

class Module final : public PdfModule {
public:
    int version() const override { return PDF_MODULE_VERSION; }
    std::string invoice_pdf(std::int64_t doc_id, DocumentCopy copy) override {
        return detail::invoice_pdf(doc_id, copy == DocumentCopy::customer);
    }
    std::string report_pdf(const std::string& name, const ReportRequest& r,
                           const std::function<bool(double)>& progress) override {
        return detail::report_pdf(name, {r.from, r.to, r.account, r.year, r.contact_id}, progress);
    }
    std::string table_pdf(const std::string& title, const std::string& subtitle,
                          const std::vector<std::string>& headings,
                          const std::vector<std::vector<std::string>>& rows,
                          const std::string& file_name, int align_right_from) override {
        return detail::table_pdf(title, subtitle, headings, rows, file_name, align_right_from);
    }
    std::string tax_summary_pdf(const std::string& f, const std::string& t) override {
        return detail::tax_summary_pdf(f, t);
    }
    std::string payslip_pdf(std::int64_t id, const std::string& period) override {
        return detail::payslip_pdf(id, period);
    }
    std::string open_pdf(const std::string& path) override {
        const std::string where = "The PDF is saved at " + path + ".";
        QFileInfo info(QString::fromStdString(path));
        if (!info.isFile()) return "The PDF " + path + " is not there any more.";
        detail::ensure_gui();
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) return "";
        return "No program could open the PDF. " + where;
    }
};

}  // namespace

}  // namespace pdfs

// C linkage keeps the exported name unmangled, so dlsym() finds it under PDF_FACTORY. Each call
// returns the same instance, created on the first one; callers must not delete it.
extern "C" pdfs::PdfModule* quorvel_pdf_module() {
    static pdfs::Module module;
    return &module;
}
