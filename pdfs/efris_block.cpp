// The e-invoice as URA lays it out: A the seller, B URA's information (document type, issue
// date and time, device, fiscal document number, verification code), C the buyer, D the
// goods, E the tax by category, F the summary, then the QR code and the closing line.
#include "efris_block.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace pdfs::detail {

namespace {

const QString GREY = "#6b7d84", DARK = "#0e3d4d";

QString money_cell(core::Money m) { return esc(m.grouped()); }
QString text_or_dash(const std::string& s) { return s.empty() ? QString("-") : esc(s); }

// URA's tax letters of the categories printed against each line.
QString tax_letter(const std::string& category) {
    if (category == "standard") return "A";
    if (category == "zero-rated") return "B";
    if (category == "exempt") return "C";
    if (category == "deemed") return "D";
    return esc(category);
}

QString tax_category(const std::string& category, double rate) {
    const QString pct = QString::number(rate * 100, 'g', 4) + "%";
    if (category == "standard") return "A: Standard (" + pct + ")";
    if (category == "zero-rated") return "B: Zero-rated (0%)";
    if (category == "exempt") return "C: Exempt (-)";
    if (category == "deemed") return "D: Deemed (" + pct + ")";
    return esc(category);
}

QString section(const QString& letter, const QString& heading) {
    return "<table width='100%' cellspacing='0' cellpadding='2' style='margin-top:6px'><tr><td bgcolor='" +
           DARK + "' style='color:#ffffff; font-weight:bold'>Section " + letter + ": " + heading +
           "</td></tr></table>";
}

// Label/value rows of a section.
QString rows(const std::vector<std::pair<QString, QString>>& pairs) {
    QString h = "<table width='100%' cellspacing='0' cellpadding='1'>";
    for (const auto& [label, value] : pairs)
        h += "<tr><td style='color:" + GREY + "; padding-right:8px; white-space:nowrap'>" + label + "</td><td><b>" +
             value + "</b></td></tr>";
    return h + "</table>";
}

// A line's VAT-inclusive figures as URA's goods table shows them: the unit price, the total
// before its discount and the discount, so that total less discount is the line's gross.
struct GoodsRow {
    core::Money unit_price, total, discount;
};
GoodsRow goods_row(const core::DocumentLine& l, bool prices_include_vat) {
    const bool charged = l.vat_category == "standard";
    auto gross = [&](core::Money m) {
        return prices_include_vat || !charged ? m : m.times(1 + l.vat_rate).cents();
    };
    GoodsRow r{gross(l.unit_price), {}, gross(l.discount)};
    r.total = l.gross + r.discount;
    return r;
}

// Two blocks side by side, the left one `left_share` percent wide.
QString side_by_side(const QString& left, const QString& right, int left_share = 47) {
    return "<table width='100%' cellspacing='0' cellpadding='0'><tr><td valign='top' width='" +
           QString::number(left_share) + "%'>" +
           left + "</td><td width='3%'></td><td valign='top'>" + right + "</td></tr></table>";
}

QString goods_table(const core::PrintedDocument& p, int& items) {
    const QString cell = "style='border-bottom:1px solid #dde4e6'";
    const QString num = "align='right' " + cell;
    QString h = "<table width='100%' cellspacing='0' cellpadding='2' style='border-collapse:collapse'>"
                "<tr style='color:" + GREY + "'><th align='left'>No.</th><th align='left'>Item</th>"
                "<th align='right'>Qty</th><th align='left'>Unit</th><th align='right'>Unit price</th>"
                "<th align='right'>Total</th><th align='center'>Tax</th></tr>";
    items = 0;
    for (const auto& l : p.lines) {
        GoodsRow r = goods_row(l, p.document.prices_include_vat);
        ++items;
        h += "<tr><td " + cell + ">" + QString::number(items) + "</td><td " + cell + ">" +
             esc(l.description) + "</td><td " + num + ">" + esc(core::qty_text(l.qty)) + "</td><td " +
             cell + ">" + esc(l.unit) + "</td><td " + num + ">" + money_cell(r.unit_price) +
             "</td><td " + num + ">" + money_cell(r.total) + "</td><td align='center' " + cell +
             ">" + tax_letter(l.vat_category) + "</td></tr>";
        if (!r.discount.is_zero())
            h += "<tr><td " + cell + "></td><td " + cell + ">" + esc(l.description) +
                 " (discount)</td><td " + cell + "></td><td " + cell + "></td><td " + cell +
                 "></td><td " + num + ">" + money_cell(-r.discount) + "</td><td align='center' " +
                 cell + ">" + tax_letter(l.vat_category) + "</td></tr>";
    }
    return h + "</table>";
}

QString tax_table(const core::PrintedDocument& p) {
    QString h = "<table width='100%' cellspacing='0' cellpadding='2'><tr style='color:" + GREY +
                "'><th align='left'>Tax category</th><th align='right'>Net amount</th>"
                "<th align='right'>Tax amount</th><th align='right'>Gross amount</th></tr>";
    for (const auto& c : p.by_category) {
        // deemed VAT is shown, not charged: the gross is the net
        core::Money gross = c.category == "deemed" ? c.net : c.net + c.vat;
        h += "<tr><td>" + tax_category(c.category, c.rate) + "</td><td align='right'>" +
             money_cell(c.net) + "</td><td align='right'>" + money_cell(c.vat) +
             "</td><td align='right'>" + money_cell(gross) + "</td></tr>";
    }
    return h + "</table>";
}

// How the document is being paid, in URA's words: on credit until a payment is recorded.
QString payment_mode(const core::Document& d) {
    return d.paid > core::Money() ? QString("Cash") : QString("Credit");
}

}  // namespace

bool prints_as_e_invoice(const core::PrintedDocument& p) {
    const std::string& type = p.document.doctype;
    return (type == "Invoice" || type == "Credit note") && !core::trim(p.fiscal_no.value_or("")).empty();
}

QImage qr_image(const std::string& text, int scale) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) throw core::Error("The QR code cannot hold " + std::to_string(text.size()) + " characters.");
    const int quiet = 4, side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    return image;
}

namespace {

QString seller_section(const core::PrintedDocument& p, const Business& b) {
    return section("A", "Seller's details") +
           rows({{"TIN", text_or_dash(b.tin)},
                 {"Legal name", esc(b.name)},
                 {"Address", text_or_dash(b.address)},
                 {"Phone", text_or_dash(b.phone)},
                 {"Seller's reference number", text_or_dash(p.document.number)}});
}

QString ura_section(const core::PrintedDocument& p, const QString& type) {
    const core::Document& d = p.document;
    const std::string& at = p.efris_issued_at;  // "YYYY-MM-DD HH:MM:SS"
    std::vector<std::pair<QString, QString>> ura = {
        {"Document type", type},
        {"Issued date", text_or_dash(at.size() >= 10 ? at.substr(0, 10) : d.doc_date)},
        {"Time", text_or_dash(at.size() > 11 ? at.substr(11) : std::string())},
        {"Device number", text_or_dash(p.efris_device_no)},
        {"Fiscal document number", text_or_dash(core::trim(p.fiscal_no.value_or("")))},
        {"Verification code", text_or_dash(core::trim(p.verification_code.value_or("")))}};
    if (d.doctype == "Credit note") {
        // the invoice credited, by its own number and URA's
        QString credited = text_or_dash(p.credits_number);
        auto original = d.credits_doc_id ? core::document_for_print(*d.credits_doc_id) : std::nullopt;
        if (original && !core::trim(original->fiscal_no.value_or("")).empty())
            credited += " (FDN " + esc(core::trim(*original->fiscal_no)) + ")";
        ura.push_back({"Credits invoice", credited});
        ura.push_back({"Reason", esc(d.reason == "Other" && !d.reason_text.empty() ? d.reason_text : d.reason)});
    }
    return section("B", "URA information") + rows(ura);
}

QString buyer_section(const core::PrintedDocument& p) {
    const std::string& name = p.document.contact_name;
    std::vector<std::pair<QString, QString>> buyer = {{"Name", name.empty() ? QString("Walk-in customer") : esc(name)}};
    if (!p.contact_tin.empty()) buyer.push_back({"TIN", esc(p.contact_tin)});
    if (!p.contact_address.empty()) buyer.push_back({"Address", esc(p.contact_address)});
    if (!p.contact_phone.empty()) buyer.push_back({"Phone", esc(p.contact_phone)});
    if (!p.contact_email.empty()) buyer.push_back({"Email", esc(p.contact_email)});
    return section("C", "Buyer's details") + rows(buyer);
}

QString summary_section(const core::PrintedDocument& p, const Business& b, int items) {
    const core::Document& d = p.document;
    const core::Money total = d.total, vat = d.vat;
    return section("F", "Summary") +
           rows({{"Net amount", money_cell(total - vat)},
                 {"Tax amount", money_cell(vat)},
                 {"Gross amount", money_cell(total)},
                 {"Payment mode", payment_mode(d)},
                 {"Currency", esc(b.currency)},
                 {"Number of items", QString::number(items)},
                 {"Mode", p.efris_offline ? QString("Offline") : QString("Online")},
                 {"Remarks", text_or_dash(d.memo)}}) +
           "<div style='color:" + GREY + "'>Gross amount in words</div><div><b>" +
           esc(core::amount_in_words(total)) + "</b></div>";
}

}  // namespace

std::string e_invoice_pdf(const core::PrintedDocument& p, const Business& b) {
    const core::Document& d = p.document;
    const bool credit = d.doctype == "Credit note";
    const bool tax_invoice = core::vat_registered();
    const std::string title = credit ? "e-CREDIT NOTE" : tax_invoice ? "e-INVOICE/TAX INVOICE" : "e-INVOICE";
    const QString type = credit ? "Credit note" : tax_invoice ? "Tax invoice" : "Invoice";

    QString h = "<table width='100%' cellspacing='0' cellpadding='0'><tr><td><span style='font-size:15pt; "
                "font-weight:bold; color:" + DARK + "'>" + esc(b.name) + "</span></td><td align='right'>"
                "<span style='font-size:14pt; font-weight:bold; color:#10657a'>" +
                QString::fromStdString(title) + "</span></td></tr></table>";
    h += side_by_side(seller_section(p, b), ura_section(p, type), 48);
    h += buyer_section(p);
    int items = 0;
    h += section("D", "Goods & services details") + goods_table(p, items);
    h += section("E", "Tax details") + tax_table(p);
    if (!p.deemed_vat.is_zero())
        h += "<div style='color:" + GREY + "; font-size:8pt'>Deemed VAT of " + money_cell(p.deemed_vat) +
             " is shown, not charged.</div>";

    // The summary beside the QR code, as a phone held over the page finds it.
    std::vector<NamedImage> images;
    QString qr;
    if (!p.efris_qr.empty()) {
        images.push_back({"efris-qr", qr_image(p.efris_qr)});
        qr = "<p align='center'><img src='efris-qr' width='170' height='170'><br>"
             "<span style='color:" + GREY + "; font-size:8pt'>Scan to check with URA</span></p>";
    }
    h += side_by_side(summary_section(p, b, items), qr, 60);
    h += "<p align='center'><b>*** END OF " + QString::fromStdString(title) + " ***</b></p>";
    h += "<p align='center' style='color:#10657a'>" + esc(b.footer) + "</p>";
    h += "<p style='color:" + GREY + "; font-size:8pt'>Produced " + esc(core::today()) + " by " +
         core::APP_NAME + ".</p>";

    std::string name = std::string(credit ? "Credit_note" : "Invoice") + "_" +
                       (d.number.empty() ? std::to_string(d.id) : d.number) + "_" + d.doc_date;
    return write_pdf(name, title + " " + d.number, h, images, true);
}

}  // namespace pdfs::detail
