// Invoices (a tax invoice when the business is VAT-registered), quotations, supplier bills,
// credit and debit notes as printed documents: their lines, VAT by category, the total in words.
#include "efris_block.h"
#include "quorvel.h"
#include "pdf_parts.h"
#include "render.h"

namespace pdfs::detail {

namespace {

// One label and value row for the particulars table. Only the value is escaped; the label goes in
// as markup, so pass fixed text.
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

// The large form heads invoices and quotations as the issuer; the small one stands under "RECORDED
// BY" on a bill, where the supplier takes the head.
QString business_lines(const Business& b, bool big) {
    QString h = big ? "<div style='font-size:16pt; font-weight:bold; color:#0e3d4d'>" + esc(b.name) +
                          "</div>"
                    : "<div style='font-size:11pt; font-weight:bold'>" + esc(b.name) + "</div>";
    if (!b.address.empty()) h += "<div>" + esc(b.address) + "</div>";
    if (!b.phone.empty()) h += "<div>Tel: " + esc(b.phone) + "</div>";
    if (!b.tin.empty()) h += "<div>TIN: " + esc(b.tin) + "</div>";
    return h;
}

QString category_label(const std::string& category, double rate) {
    if (category == "standard" || category == "deemed") {
        QString r = QString::number(rate * 100, 'g', 4) + "%";
        return category == "standard" ? "Standard " + r : "Deemed " + r;
    }
    return category == "zero-rated" ? QString("Zero-rated")
           : category == "exempt"   ? QString("Exempt")
                                    : esc(category);
}

QString money_cell(core::Money m) { return esc(m.grouped()); }

// The lines as a table: description, quantity, unit, unit price, discount, VAT category and
// amount (VAT included when the prices are).
QString line_table(const core::PrintedDocument& p) {
    const bool gross = p.document.prices_include_vat;
    const QString cell = "style='border-bottom:1px solid #dde4e6'";
    const QString num = "align='right' " + cell;
    QString h = "<table width='100%' cellspacing='0' cellpadding='5' style='border-collapse:collapse'>";
    h += "<tr style='background-color:#0e3d4d; color:#ffffff'><th align='left'>Description</th>"
         "<th align='right'>Qty</th><th align='left'>Unit</th><th align='right'>Unit price</th>"
         "<th align='right'>Discount</th><th align='left'>VAT</th><th align='right'>Amount</th></tr>";
    for (const auto& l : p.lines)
        h += "<tr><td " + cell + ">" + esc(l.description) + "</td><td " + num + ">" +
             esc(core::qty_text(l.qty)) + "</td><td " + cell + ">" + esc(l.unit) + "</td><td " +
             num + ">" + money_cell(l.unit_price) + "</td><td " + num + ">" +
             (l.discount.is_zero() ? QString() : money_cell(l.discount)) + "</td><td " + cell +
             ">" + category_label(l.vat_category, l.vat_rate) + "</td><td " + num + ">" +
             money_cell(gross ? l.gross : l.net) + "</td></tr>";
    h += "</table>";
    if (gross) h += "<div style='color:#6b7d84; font-size:8pt'>Prices include VAT.</div>";
    return h;
}

// VAT by category: the net of each category's lines and its VAT.
QString vat_table(const core::PrintedDocument& p) {
    QString h = "<table cellspacing='4' cellpadding='2'><tr style='color:#6b7d84'>"
                "<th align='left'>VAT category</th><th align='right'>Net</th>"
                "<th align='right'>VAT</th></tr>";
    for (const auto& c : p.by_category)
        h += "<tr><td>" + category_label(c.category, c.rate) + "</td><td align='right'>" +
             money_cell(c.net) + "</td><td align='right'>" + money_cell(c.vat) + "</td></tr>";
    h += "</table>";
    if (!p.deemed_vat.is_zero())
        h += "<div style='color:#6b7d84; font-size:8pt'>Deemed VAT of " + money_cell(p.deemed_vat) +
             " is shown, not charged.</div>";
    return h;
}

QString terms_text(const core::Document& d, const Business& b) {
    if (d.terms_days)
        return *d.terms_days == 0 ? QString("Due on receipt") : QString("Net %1 days").arg(*d.terms_days);
    return esc(b.payment_terms);
}

}  // namespace

std::string invoice_pdf(std::int64_t doc_id, bool customer_copy) {
    auto found = core::document_for_print(doc_id);
    if (!found) throw core::Error("Document not found.");
    const core::PrintedDocument& printed = *found;
    if (prints_as_e_invoice(printed)) return e_invoice_pdf(printed, business());
    const core::Document& d = printed.document;
    const std::string type = d.doctype;
    const bool invoice = type == "Invoice", bill = type == "Bill", quote = type == "Quote";
    const bool credit = type == "Credit note", debit = type == "Debit note";
    const bool note = credit || debit;
    if (!invoice && !bill && !quote && !note) throw core::Error("Document not found.");
    Business b = business();
    const std::string title = invoice ? (core::vat_registered() ? "TAX INVOICE" : "INVOICE")
                              : bill   ? "SUPPLIER BILL"
                              : quote  ? "QUOTATION"
                              : credit ? "CREDIT NOTE"
                                       : "DEBIT NOTE";
    const std::string number = d.number;

    QString h;
    // Head: the business on the left (for a bill: whose books it is recorded in), the
    // document's title and particulars on the right.
    h += "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top' width='55%'>";
    h += bill ? party("SUPPLIER", printed) : business_lines(b, true);
    h += "</td><td valign='top' align='right'>";
    h += "<div style='font-size:20pt; font-weight:bold; color:" +
         QString(bill ? "#c0392b" : "#10657a") + "'>" + QString::fromStdString(title) + "</div>";
    h += "<table cellspacing='0' cellpadding='2'>";
    h += field(bill ? "Supplier's bill no." : quote ? "Quotation no." : invoice ? "Invoice no." : "Note no.",
               number.empty() ? "-" : number);
    h += field("Date", d.doc_date);
    if (note) {
        h += field(credit ? "Credits invoice" : "Against bill",
                   printed.credits_number.empty() ? "-" : printed.credits_number);
        h += field("Reason", d.reason == "Other" && !d.reason_text.empty() ? d.reason_text : d.reason);
    }
    if (!d.due_date.empty()) h += field(quote ? "Valid until" : "Due date", d.due_date);
    QString terms = terms_text(d, b);
    if ((invoice || bill) && !terms.isEmpty())
        h += "<tr><td style='color:#6b7d84; padding-right:12px'>Terms</td><td align='right'><b>" +
             terms + "</b></td></tr>";
    if (!quote) h += field("Status", d.status);
    h += "</table></td></tr></table><hr>";

    h += "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top' width='55%'>";
    const QString to = debit ? "TO" : "BILL TO";
    if (bill) {
        h += "<div style='color:#6b7d84; font-weight:bold; font-size:9pt'>RECORDED BY</div>";
        h += business_lines(b, false);
    } else if (!d.contact_id) {
        h += "<div style='color:#6b7d84; font-weight:bold; font-size:9pt'>" + to +
             "</div><div style='font-size:11pt; font-weight:bold'>Cash customer</div>";
    } else {
        h += party(to, printed);
    }
    // a foreign document's amounts are in its currency, its rate beside them
    const std::string currency = d.currency.empty() ? b.currency : d.currency;
    QString in_currency = "Amounts in " + esc(currency);
    if (!d.currency.empty())
        in_currency += "<br>Rate " + esc(core::rate_text_of(d.fx_rate)) + " " + esc(b.currency) +
                       " for 1 " + esc(d.currency);
    h += "</td><td valign='top' align='right' style='color:#6b7d84'>" + in_currency +
         "</td></tr></table><br>";

    h += line_table(printed);
    const core::Money total = d.total, vat = d.vat, paid = d.paid;
    h += "<table width='100%' cellspacing='0' cellpadding='4'><tr><td valign='top' width='55%'>" +
         vat_table(printed) + "</td><td valign='top'><table width='100%' cellspacing='0' cellpadding='3'>";
    auto total_row = [&](const QString& label, core::Money v, bool strong) {
        QString s = strong ? "font-weight:bold; font-size:11pt;" : "";
        h += "<tr><td style='" + s + "'>" + label + "</td><td align='right' style='" + s + "'>" +
             money_cell(v) + "</td></tr>";
    };
    total_row("Subtotal (before VAT)", total - vat, false);
    total_row("VAT", vat, false);
    total_row("Total", total, true);
    if (note) {
        total_row("Taken off the balance", d.credited, false);
        total_row("Refunded", paid, false);
        total_row("Left to refund", (total - paid - d.credited).cents(), true);
    } else if (!quote) {
        total_row("Amount paid", paid, false);
        if (!d.credited.is_zero()) total_row("Credited", d.credited, false);
        total_row("Balance due", (total - paid - d.credited).cents(), true);
    }
    // on a tax invoice in a foreign currency the VAT is stated in shillings too
    if (!d.currency.empty() && !vat.is_zero())
        h += "<tr><td colspan='2' style='color:#6b7d84; font-size:8pt'>VAT in " + esc(b.currency) + " at rate " +
             esc(core::rate_text_of(d.fx_rate)) + ": " + esc(core::money(d.base_vat)) + "</td></tr>";
    h += "</table></td></tr></table>";
    h += "<p><i>" + esc(core::amount_in_words(total, currency)) + "</i></p>";
    if (invoice || bill) {
        QString list;
        for (const auto& n : core::credit_notes_of(doc_id))
            if (n.status != "Void")
                list += esc(n.number) + " of " + esc(n.doc_date) + ": " +
                        esc(core::money_in(n.total, n.currency)) + "<br>";
        if (!list.isEmpty())
            h += "<p><b>" + QString(invoice ? "Credit notes" : "Debit notes") + "</b><br>" + list + "</p>";
    }

    // A fiscalised invoice is printed as URA's e-invoice above; this one is not, which the
    // business's own copy says and the customer's never does.
    if (invoice && !customer_copy)
        h += "<p><b>EFRIS</b><br><span style='color:#c0392b'>Not yet fiscalised</span></p>";
    if (bill) {
        h += "<p style='color:#6b7d84'>A bill received from the supplier above and recorded in the "
             "books of " + esc(b.name) + ". It is not a document issued by " + esc(b.name) +
             ".</p>";
    } else {
        QString pay;
        if (!b.bank_name.empty()) pay += "Bank: " + esc(b.bank_name) + "<br>";
        if (!b.bank_account.empty()) pay += "Account: " + esc(b.bank_account) + "<br>";
        if (!b.mobile_money.empty()) pay += "Mobile money: " + esc(b.mobile_money) + "<br>";
        if (!b.payment_terms.empty()) pay += "Terms: " + esc(b.payment_terms) + "<br>";
        if (!pay.isEmpty() && !note) h += "<p><b>Payment details</b><br>" + pay + "</p>";
        h += "<p align='center' style='color:#10657a'>" + esc(b.footer) + "</p>";
    }
    h += "<p style='color:#6b7d84; font-size:8pt'>Produced " + esc(core::today()) + " by " +
         core::APP_NAME + ".</p>";

    std::string kind = invoice ? "Invoice" : bill ? "Bill" : quote ? "Quotation"
                     : credit  ? "Credit_note" : "Debit_note";
    std::string name = kind + "_" + (number.empty() ? std::to_string(doc_id) : number) + "_" +
                       d.doc_date;
    return write_pdf(name, title + " " + number, h, {}, true);
}

}  // namespace pdfs::detail
