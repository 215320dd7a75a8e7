// PDF output through the PDF module, loaded at run time: the command line itself links
// neither the module nor Qt, and says so plainly when the module is not installed.
#include <iostream>
#include <map>

#include "app.h"
#include "programs.h"

namespace cli {

namespace {

pdfs::PdfModule& module() { return pdf_module(); }

int saved(const std::string& path) {
    std::cout << "Saved: " << path << "\n";
    return 0;
}

// The document with that number: an invoice first, else a quotation, a bill or a note.
core::Id document_numbered(const std::string& number) {
    std::string wanted = core::trim(number);
    for (const char* type : {"Invoice", "Quote", "Bill", "Credit note", "Debit note"}) {
        std::vector<core::Document> hits;
        for (auto& d : core::open_documents(type))
            if (d.number == wanted) hits.push_back(std::move(d));
        if (hits.size() == 1) return hits.front().id;
        if (hits.size() > 1) {
            // a book written before numbers were unique may hold several: say which they are
            std::string which;
            for (const auto& d : hits)
                which += "\n  document " + std::to_string(d.id) + " of " + d.doc_date +
                         ", " + (d.contact_name.empty() ? "no contact" : d.contact_name) +
                         ", " + core::money(d.total);
            throw core::Error("Several documents of type " + std::string(type) + " are numbered " +
                              wanted + "; choose one with --document ID:" + which);
        }
    }
    throw core::Error("No invoice, quotation, bill or credit or debit note is numbered " + wanted + ".");
}

struct PdfReportArgs {
    std::string name, from, to, account, year, customer;
    // the desktop's defaults: the financial-year start to today
    pdfs::ReportRequest request() const {
        pdfs::ReportRequest q{from.empty() ? core::fy_start() : from, to.empty() ? core::today() : to,
                              account, year, std::nullopt};
        if (!customer.empty())
            q.contact_id = named(core::contacts(std::nullopt, false), &core::Contact::name, customer, "contact").id;
        return q;
    }
};

std::string report_pdf(const PdfReportArgs& a) {
    // "taxes" has always printed the tax summary
    std::string path = module().report_pdf(a.name == "taxes" ? "tax-summary" : a.name, a.request(), {});
    if (path.empty()) throw core::Error("The PDF was not written.");
    return path;
}

}  // namespace

void add_pdf_commands(CLI::App& app) {
    auto* pdf = app.add_subcommand("pdf", "Write a document or a report as a PDF file");
    pdf->require_subcommand(1);

    auto number = std::make_shared<std::string>();
    auto id = std::make_shared<core::Id>(0);
    auto copy = std::make_shared<pdfs::DocumentCopy>(pdfs::DocumentCopy::own);
    auto* invoice = pdf->add_subcommand("invoice", "An invoice, quotation, bill or credit or debit note by its number");
    auto* by_number = invoice->add_option("NUMBER", *number, "The document number");
    auto* by_id = invoice->add_option("--document", *id,
                                      "The document by its id instead (when numbers repeat)");
    by_number->excludes(by_id);
    invoice
        ->add_option("--copy", *copy,
                     "own: the business's copy, saying when an invoice is not yet fiscalised (the "
                     "default); customer: the copy for the customer, which never does")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, pdfs::DocumentCopy>{{"own", pdfs::DocumentCopy::own},
                                                      {"customer", pdfs::DocumentCopy::customer}}));
    on_run(invoice, [number, id, copy] {
        if (!*id && number->empty()) throw UsageError("Name the document: NUMBER or --document ID.");
        return saved(module().invoice_pdf(*id ? *id : document_numbered(*number), *copy));
    });

    auto a = std::make_shared<PdfReportArgs>();
    const auto& names = core::report_names();
    auto* report = pdf->add_subcommand("report", "A report: " + CLI::detail::join(names, ", "));
    report->add_option("NAME", a->name, "The report")->required()->check(CLI::IsMember(names));
    report->add_option("--from", a->from, "Period start (the financial-year start)")
        ->check(iso_date());
    report->add_option("--to", a->to, "Period end or date of the balances (today)")
        ->check(iso_date());
    report->add_option("--account", a->account, "Account code (ledger)");
    report->add_option("--customer", a->customer, "The customer's name (customer-statement)");
    report->add_option("--year", a->year, "Budget year (the year of --to)");
    on_run(report, [a] {
        if (!a->from.empty() && !a->to.empty() && a->from > a->to)
            throw UsageError("--from " + a->from + " is after --to " + a->to + ".");
        if (a->name == "ledger" && a->account.empty())
            throw UsageError("The ledger needs --account CODE.");
        if (a->name == "customer-statement" && a->customer.empty())
            throw UsageError("The customer-statement needs --customer NAME.");
        return saved(report_pdf(*a));
    });

    auto month = std::make_shared<std::string>();
    auto* nssf = pdf->add_subcommand("nssf", "The NSSF schedule of a payroll month");
    nssf->add_option("MONTH", *month, "YYYY-MM")->required();
    on_run(nssf, [month] {
        PdfReportArgs a;
        a.name = "nssf-schedule";
        a.to = *month;
        return saved(report_pdf(a));
    });

    auto* aged = pdf->add_subcommand("aged-debtors", "The aged debtors, as at today");
    on_run(aged, [] {
        PdfReportArgs a;
        a.name = "aged-debtors";
        return saved(report_pdf(a));
    });
}

}  // namespace cli
