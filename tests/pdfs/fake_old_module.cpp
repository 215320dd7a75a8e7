// A module built against another version of the interface: loaders must refuse it.
#include "pdf_module.h"

namespace {
class Old final : public pdfs::PdfModule {
public:
    int version() const override { return pdfs::PDF_MODULE_VERSION + 1; }
    std::string invoice_pdf(std::int64_t, pdfs::DocumentCopy) override { return {}; }
    std::string report_pdf(const std::string&, const pdfs::ReportRequest&,
                           const std::function<bool(double)>&) override {
        return {};
    }
    std::string table_pdf(const std::string&, const std::string&, const std::vector<std::string>&,
                          const std::vector<std::vector<std::string>>&, const std::string&,
                          int) override {
        return {};
    }
    std::string tax_summary_pdf(const std::string&, const std::string&) override { return {}; }
    std::string open_pdf(const std::string&) override { return {}; }
    std::string payslip_pdf(std::int64_t, const std::string&) override { return {}; }
};
}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by this plain name in the
// built library.
extern "C" pdfs::PdfModule* quorvel_pdf_module() {
    // The object is static: the caller gets a borrowed pointer and must not delete it.
    static Old m;
    return &m;
}
