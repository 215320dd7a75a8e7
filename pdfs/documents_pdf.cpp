// Invoices, quotations and supplier bills as printed documents.
#include "quorvel.h"
#include "pdf_parts.h"
#include "render.h"

namespace pdfs::detail {

namespace {

QString field(const QString& label, const std::string& value) {
    return "<tr><td style='color:#6b7d84; padding-right:12px'>" + label +
           "</td><td align='right'><b>" + esc(value) + "</b></td></tr>";
}

QString party(const QString& heading, const core::PrintedDocument& d) {
    QString h = "<div style='color:#6b7d84; font-weight:bold; font-size:9pt'>" + heading + "</div>";
    std::string name = d.document.contact_name;
    h += "<div style='font-size:11pt; font-weight:bold'>" + (name.empty() ? QString("-") : esc(name)) +
         "</div>";
    if (!d.contact_tin.empty()) h += "<div>TIN: " + esc(d.contact_tin) + "</div>";
    if (!d.contact_address.empty()) h += "<div>" + esc(d.contact_address) + "</div>";
    if (!d.contact_phone.empty()) h += "<div>Tel: " + esc(d.contact_phone) + "</div>";
    return h;
}

QString business_lines(const Business& b, bool big) {
    QString h = big ? "<div style='font-size:16pt; font-weight:bold; color:#0e3d4d'>" + esc(b.name) +
                          "</div>"
                    : "<div style='font-size:11pt; font-weight:bold'>" + esc(b.name) + "</div>";
    if (!b.address.empty()) h += "<div>" + esc(b.address) + "</div>";
    if (!b.phone.empty()) h += "<div>Tel: " + esc(b.phone) + "</div>";
    if (!b.tin.empty()) h += "<div>TIN: " + esc(b.tin) + "</div>";
    return h;
}

}  // namespace

std::string invoice_pdf(std::int64_t doc_id) {
    auto found = core::document_for_print(doc_id);
    if (!found) throw core::Error("Document not found.");
    const core::PrintedDocument& printed = *found;
    const core::Document& d = printed.document;
    const std::string type = d.doctype;
    const bool invoice = type == "Invoice", bill = type == "Bill", quote = type == "Quote";
    if (!invoice && !bill && !quote) throw core::Error("Document not found.");
    Business b = business();
    const std::string title = invoice ? "INVOICE" : bill ? "SUPPLIER BILL" : "QUOTATION";
    const std::string number = d.number;
    const double total = d.total, vat = d.vat, paid = d.paid;
    const double net = core::round2(total - vat);

    QString h;
    // Head: the business on the left (for a bill: whose books it is recorded in), the
    // document's title and particulars on the right.
    h += "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top' width='55%'>";
    if (bill) {
        h += party("SUPPLIER", printed);
    } else {
        h += business_lines(b, true);
    }
    h += "</td><td valign='top' align='right'>";
    h += "<div style='font-size:20pt; font-weight:bold; color:" +
         QString(bill ? "#c0392b" : "#10657a") + "'>" + QString::fromStdString(title) + "</div>";
    h += "<table cellspacing='0' cellpadding='2'>";
    h += field(bill ? "Supplier's bill no." : quote ? "Quotation no." : "Invoice no.",
               number.empty() ? "-" : number);
    h += field("Date", d.doc_date);
    if (!d.due_date.empty()) h += field(quote ? "Valid until" : "Due date", d.due_date);
    if (!quote) h += field("Status", d.status);
    h += "</table></td></tr></table><hr>";

    h += "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top' width='55%'>";
    if (bill) {
        h += "<div style='color:#6b7d84; font-weight:bold; font-size:9pt'>RECORDED BY</div>";
        h += business_lines(b, false);
    } else {
        h += party("BILL TO", printed);
    }
    h += "</td><td valign='top' align='right' style='color:#6b7d84'>Amounts in " +
         esc(b.currency) + "</td></tr></table><br>";

    // The line and the totals.
    std::string desc = d.memo;
    if (desc.empty()) desc = invoice ? "Invoice" : bill ? "Bill" : "Quotation";
    h += "<table width='100%' cellspacing='0' cellpadding='6' style='border-collapse:collapse'>";
    h += "<tr style='background-color:#0e3d4d; color:#ffffff'><th align='left'>Description</th>"
         "<th align='right'>Amount</th></tr>";
    h += "<tr><td style='border-bottom:1px solid #dde4e6'>" + esc(desc) +
         "</td><td align='right' style='border-bottom:1px solid #dde4e6'>" + amt(net) + "</td></tr>";
    h += "</table>";
    h += "<table width='100%' cellspacing='0' cellpadding='4'>";
    auto total_row = [&](const QString& label, double v, bool strong) {
        QString s = strong ? "font-weight:bold; font-size:11pt;" : "";
        h += "<tr><td width='60%'></td><td style='" + s + "'>" + label + "</td><td align='right' style='" +
             s + "'>" + amt(v) + "</td></tr>";
    };
    total_row("Subtotal (before VAT)", net, false);
    total_row("VAT", vat, false);
    total_row("Total", total, true);
    if (!quote) {
        total_row("Paid", paid, false);
        total_row("Balance due", core::round2(total - paid), true);
    }
    h += "</table>";

    if (invoice) {
        h += "<p><b>EFRIS</b><br>";
        std::string fiscal = printed.fiscal_no.value_or(""),
                    code = printed.verification_code.value_or("");
        if (!fiscal.empty()) {
            h += "Fiscal document number: " + esc(fiscal);
            if (!code.empty()) h += "<br>Verification code: " + esc(code);
        } else {
            h += "<span style='color:#c0392b'>Not yet fiscalised</span>";
        }
        h += "</p>";
    }
    if (bill) {
        h += "<p style='color:#6b7d84'>A bill received from the supplier above and recorded in the "
             "books of " + esc(b.name) + ". It is not a document issued by " + esc(b.name) +
             ".</p>";
    } else {
        QString pay;
        if (!b.bank_name.empty()) pay += "Bank: " + esc(b.bank_name) + "<br>";
        if (!b.bank_account.empty()) pay += "Account: " + esc(b.bank_account) + "<br>";
        if (!b.payment_terms.empty()) pay += "Terms: " + esc(b.payment_terms) + "<br>";
        if (!pay.isEmpty()) h += "<p><b>Payment details</b><br>" + pay + "</p>";
        h += "<p align='center' style='color:#10657a'>" + esc(b.footer) + "</p>";
    }
    h += "<p style='color:#6b7d84; font-size:8pt'>Produced " + esc(core::today()) + " by " +
         core::APP_NAME + ".</p>";

    std::string kind = invoice ? "Invoice" : bill ? "Bill" : "Quotation";
    std::string name = kind + "_" + (number.empty() ? std::to_string(doc_id) : number) + "_" +
                       d.doc_date;
    return write_pdf(name, title + " " + number, h);
}

}  // namespace pdfs::detail
