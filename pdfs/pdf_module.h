// The PDF module's interface: what the desktop program and the command line call to turn
// a document or a report into a PDF file. The module is a plugin (libquorvel_pdfs.so) that
// a front end loads at run time (see pdf_load.h); it uses the program's own engine (the
// shared quorvel_core library: the same book connection and demo mode) and brings Qt with
// it, so this header includes neither Qt nor any engine internals.
//
// How to call it from a desktop screen (finance/pdf_loader.h):
//     if (app().pdf_available())                    // false: build no PDF button at all
//         auto* b = _flat(bar, "🖨 Print / PDF", [this] {
//             pdfs::produce_and_open(this, [&](pdfs::PdfModule& m) {
//                 return m.report_pdf("income-statement", {from, to}, {}); });  // error box,
//         });                                                    // then opened in the viewer
// or by hand: pdfs::loaded()->tax_summary_pdf(f, t), then pdfs::open_and_tell(this, path).
// Every producing operation returns the path of the file it wrote and throws core::Error
// (std::exception) with a message for the user when it cannot; printing never changes
// the book. Dates are the texts of the screen's From and To fields, passed as typed.
//
// Files go into the "pdf" folder inside the data folder (created with mode 0700), each
// written with mode 0600, named from the document or report and its date; a file still
// open in a viewer is never overwritten in place (a new name is used when the old file
// cannot be replaced).
//
// Compatibility: version() is the first virtual function and stays so; a loader calls it
// before anything else and refuses a module whose version differs from
// PDF_MODULE_VERSION. Any change to this interface raises the version.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pdfs {

inline constexpr int PDF_MODULE_VERSION = 5;

// A report asked for as the screens and the command line type it: dates as given, the
// ledger's account code, the budget's year (empty: the year of `to`), the customer of a
// statement of account.
struct ReportRequest {
    std::string from, to, account, year;
    std::optional<std::int64_t> contact_id = std::nullopt;
};

// Which copy of a document is printed. The business's own copy of an invoice not yet
// fiscalised says "Not yet fiscalised"; the customer's copy (what "Send" attaches) never does.
// A fiscalised invoice or credit note is URA's e-invoice on both.
enum class DocumentCopy { own, customer };

// The name of the module's one exported factory: extern "C" PdfModule* quorvel_pdf_module();
inline constexpr const char* PDF_FACTORY = "quorvel_pdf_module";
// The module's file name, looked for beside the program and in the plugin folder.
inline constexpr const char* PDF_MODULE_FILE = "libquorvel_pdfs.so";
// Environment variable: a path to the module to load, or "off" (also "0", "no",
// "none") to run without it.
inline constexpr const char* PDF_MODULE_ENV = "QUORVEL_PDF_MODULE";

class PdfModule {
public:
    // Must stay the first virtual function (slot 0), see above.
    virtual int version() const = 0;

    // A quotation, invoice, bill or credit or debit note by document id.
    virtual std::string invoice_pdf(std::int64_t doc_id, DocumentCopy copy) = 0;
    // Any report of the engine by its name ("trial-balance", "aged-debtors", "credit-readiness"
    // …: core::report_names()), drawn from the engine's record of it, so every front end prints
    // the same pages. `progress`, when given, is called now and then with the share done (0 to
    // 1) from the thread doing the work; when it answers false the writing stops, nothing is
    // written and "" is returned.
    virtual std::string report_pdf(const std::string& name, const ReportRequest& request,
                                   const std::function<bool(double)>& progress) = 0;
    // A plain table: the title and subtitle above it, one row per entry of `rows`, written
    // to `file_name` (cleaned of path characters) in the pdf folder; columns from index
    // `align_right_from` on are right-aligned (the aged debtors use 2).
    virtual std::string table_pdf(const std::string& title, const std::string& subtitle,
                                  const std::vector<std::string>& headings,
                                  const std::vector<std::vector<std::string>>& rows,
                                  const std::string& file_name, int align_right_from) = 0;
    // The tax summary: report_pdf("tax-summary", …).
    virtual std::string tax_summary_pdf(const std::string& date_from,
                                        const std::string& date_to) = 0;
    // Shows the file in the desktop's default PDF viewer. Returns "" when a viewer took
    // it; otherwise a message for the user saying where the file is saved (front ends
    // with a window show it in an information box; pdfs::open_and_tell does so).
    virtual std::string open_pdf(const std::string& path) = 0;
    // One employee's payslip for a month (YYYY-MM): as posted, or an estimate when the
    // month's payroll has not been run.
    virtual std::string payslip_pdf(std::int64_t employee_id, const std::string& period) = 0;

protected:
    // The module owns its one instance for the life of the process.
    virtual ~PdfModule() = default;
};

}  // namespace pdfs

extern "C" {
using QuorvelPdfFactory = pdfs::PdfModule* (*)();
}
