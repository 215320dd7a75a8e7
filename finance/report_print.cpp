#include "report_print.h"

#include <QMessageBox>

#include "background.h"
#include "pdf_loader.h"

namespace report_print {

bool available() {
    return pdfs::loaded() != nullptr;
}

std::string write(QWidget* parent, const std::string& name, const core::ReportRequest& r) {
    auto* m = pdfs::loaded();
    if (!m) return "";
    pdfs::ReportRequest request{r.from, r.to, r.account, r.year, r.contact_id};
    try {
        auto path = background::run<std::string>(
            parent, {"Writing the PDF…", true}, [m, name, request](const background::Stop& stop) {
                std::string written =
                    m->report_pdf(name, request, [&stop](double) { return !stop.requested(); });
                stop.check();  // stopped before the first page was done
                return written;
            });
        return path.value_or("");
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, core::APP_NAME, QString::fromUtf8(e.what()));
        return "";
    }
}

void report(QWidget* parent, const std::string& name, const core::ReportRequest& request) {
    std::string path = write(parent, name, request);
    if (!path.empty()) pdfs::open_and_tell(parent, path);
}

}  // namespace report_print
