// What is sent to URA: an invoice (T109) built from its lines, by VAT category, buyer type
// and payment, and a credit note (T110) against the original's URA numbers.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "online/efris_direct.h"
#include "store/store.h"

namespace core::efris {

namespace {

// One row of goodsDetails: a line, or the discount row that follows a discounted line.
struct GoodsRow {
    Id line_id = 0;
    std::string item, item_code, qty, unit, unit_price;
    Money total, tax;
    std::string tax_rate, category, discount_flag = "2", deemed_flag = "2", goods_category;
    int order = -1;  // a credit note's row: its line's number on the invoice
};

std::string decimal(double x, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, x);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string category_code(const std::string& vat_category) {
    if (vat_category == "zero-rated") return "02";
    if (vat_category == "exempt") return "03";
    if (vat_category == "deemed") return "04";
    return "01";
}

std::string rate_text(const DocumentLine& l) {
    if (l.vat_category == "exempt") return "-";
    if (l.vat_category == "zero-rated") return "0";
    return decimal(l.vat_rate, 4);
}

// A price such that qty × price, cut to the cent as URA does, gives `gross` exactly.
std::string unit_price_for(Money gross, double qty, Money given) {
    auto cut = [&](long double price) {
        return static_cast<long long>(std::floor(static_cast<long double>(qty) * price * 100 + 1e-9L));
    };
    const long long cents = gross.cents().units() / 100;
    long double g = given.cents().units() / 10000.0L;
    if (qty > 0 && cut(g) == cents) return given.cents().fixed2();
    if (qty <= 0) return gross.cents().fixed2();
    long double p = std::ceil(static_cast<long double>(cents) / 100.0L / qty * 1e8L) / 1e8L;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8Lf", p);
    std::string s = buf;
    while (s.size() > s.find('.') + 3 && s.back() == '0') s.pop_back();
    return s;
}

struct ItemCodes {
    std::string goods_code, category_id, unit_code, name;
};

ItemCodes item_codes(const OptId& item_id) {
    if (!item_id) return {};
    auto r = q1("SELECT i.name, COALESCE(e.goods_code, '') AS goods_code, "
                "COALESCE(e.category_id, '') AS category_id, COALESCE(e.unit_code, '') AS unit_code "
                "FROM items i LEFT JOIN efris_items e ON e.item_id = i.id WHERE i.id = ?",
                {*item_id});
    if (!r) return {};
    return {r->s("goods_code"), r->s("category_id"), r->s("unit_code"), r->s("name")};
}

// The lines as URA's goods rows, numbered from "0"; a discounted line is followed by its
// discount row. Deemed VAT is shown on its row as URA's deemed category carries it.
std::vector<GoodsRow> goods_rows(const std::vector<DocumentLine>& lines, bool prices_include_vat) {
    const std::string default_category = get_setting("efris_goods_category", "");
    std::vector<GoodsRow> rows;
    for (const DocumentLine& l : lines) {
        ItemCodes codes = item_codes(l.item_id);
        GoodsRow r;
        r.line_id = l.id;
        r.item = l.description.empty() ? codes.name : l.description;
        r.item_code = !codes.goods_code.empty() ? codes.goods_code : !codes.name.empty() ? codes.name : r.item;
        r.qty = decimal(l.qty, 8);
        r.unit = !codes.unit_code.empty() ? codes.unit_code : l.unit;
        r.tax_rate = rate_text(l);
        r.category = category_code(l.vat_category);
        r.deemed_flag = l.vat_category == "deemed" ? "1" : "2";
        r.goods_category = !codes.category_id.empty() ? codes.category_id : default_category;
        if (r.goods_category.empty())
            throw Error("Line " + std::to_string(l.position) + " (" + r.item +
                        ") has no URA commodity category: set the item's EFRIS goods details or "
                        "the EFRIS settings' default commodity category.");
        const Money gross = l.gross + (l.vat_category == "deemed" ? l.vat : Money());
        const bool taxed = l.vat_category == "standard" || l.vat_category == "deemed";
        if (l.discount.is_zero()) {
            r.total = gross;
            r.tax = l.vat;
            Money incl = prices_include_vat ? l.unit_price : (l.unit_price + (taxed ? l.unit_price.times(l.vat_rate) : Money()));
            r.unit_price = unit_price_for(gross, l.qty, incl);
            rows.push_back(r);
            continue;
        }
        // before the discount: the full amount and its tax, then the discount row takes off
        // the difference, so that the two rows sum to the line
        Money amount = l.unit_price.times(l.qty).cents();
        Money full_tax, full_gross;
        if (prices_include_vat) {
            full_gross = amount;
            full_tax = taxed ? amount.times(l.vat_rate / (1 + l.vat_rate)).cents() : Money();
        } else {
            full_tax = taxed ? amount.times(l.vat_rate).cents() : Money();
            full_gross = amount + full_tax;
        }
        r.total = full_gross;
        r.tax = full_tax;
        r.discount_flag = "1";
        Money incl = prices_include_vat ? l.unit_price : full_gross.divided(l.qty);
        r.unit_price = unit_price_for(full_gross, l.qty, incl);
        rows.push_back(r);
        GoodsRow d = r;
        d.item = r.item + " (discount)";
        d.qty = "";
        d.unit_price = "";
        d.total = gross - full_gross;
        d.tax = l.vat - full_tax;
        d.discount_flag = "0";
        rows.push_back(d);
    }
    return rows;
}

ojson goods_json(const GoodsRow& r, int order) {
    return ojson{{"item", r.item},
                 {"itemCode", r.item_code},
                 {"qty", r.qty},
                 {"unitOfMeasure", r.unit},
                 {"unitPrice", r.unit_price},
                 {"total", amount(r.total)},
                 {"taxRate", r.tax_rate},
                 {"tax", amount(r.tax)},
                 {"discountTotal", r.discount_flag == "0" ? amount(r.total) : ""},
                 {"discountTaxRate", r.discount_flag == "0" ? r.tax_rate : ""},
                 {"orderNumber", std::to_string(order)},
                 {"discountFlag", r.discount_flag},
                 {"deemedFlag", r.deemed_flag},
                 {"exciseFlag", "2"},
                 {"categoryId", ""},
                 {"categoryName", ""},
                 {"goodsCategoryId", r.goods_category},
                 {"goodsCategoryName", ""},
                 {"exciseRate", ""},
                 {"exciseRule", ""},
                 {"exciseTax", ""},
                 {"pack", ""},
                 {"stick", ""},
                 {"exciseUnit", ""},
                 {"exciseCurrency", ""},
                 {"exciseRateName", ""}};
}

struct Totals {
    ojson goods = ojson::array(), taxes = ojson::array();
    Money net, tax, gross;
    int items = 0;
};

// goodsDetails, taxDetails by category (in URA's code order) and the sums.
Totals totals_of(const std::vector<GoodsRow>& rows, bool with_taxes) {
    Totals t;
    struct Sum {
        std::string rate;
        Money net, tax, gross;
    };
    std::map<std::string, Sum> by_category;
    int order = 0;
    for (const GoodsRow& r : rows) {
        t.goods.push_back(goods_json(r, r.order >= 0 ? r.order : order));
        ++order;
        Sum& s = by_category[r.category];
        s.rate = r.tax_rate;
        s.net += r.total - r.tax;
        s.tax += r.tax;
        s.gross += r.total;
        t.net += r.total - r.tax;
        t.tax += r.tax;
        t.gross += r.total;
        if (r.discount_flag != "0") ++t.items;
    }
    if (with_taxes)
        for (const auto& [code, s] : by_category)
            t.taxes.push_back(ojson{{"taxCategoryCode", code},
                                    {"netAmount", amount(s.net)},
                                    {"taxRate", s.rate},
                                    {"taxAmount", amount(s.tax)},
                                    {"grossAmount", amount(s.gross)},
                                    {"exciseUnit", ""},
                                    {"exciseCurrency", ""},
                                    {"taxRateName", ""}});
    return t;
}

ojson summary_json(const Totals& t, const std::string& remarks) {
    return {{"netAmount", amount(t.net)},     {"taxAmount", amount(t.tax)},
            {"grossAmount", amount(t.gross)}, {"itemCount", std::to_string(t.items)},
            {"modeCode", "1"},                {"remarks", remarks},
            {"qrCode", ""}};
}

// How the invoice was paid: what its recorded payments brought into each kind of cash
// account, the rest on credit.
ojson pay_way(Id doc_id, Money gross) {
    auto rows = q("SELECT a.name, SUM(l.debit) AS paid FROM journal j "
                  "JOIN journal_lines l ON l.journal_id = j.id JOIN accounts a ON a.id = l.account_id "
                  "WHERE j.document_id = ? AND j.source = 'Payment' AND COALESCE(j.voided, 0) = 0 "
                  "AND a.is_cash <> 0 GROUP BY a.name ORDER BY a.name",
                  {doc_id});
    std::map<std::string, Money> by_mode;
    Money paid;
    for (const auto& r : rows) {
        std::string name = r.s("name");
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string mode = name.find("mobile") != std::string::npos || name.find("momo") != std::string::npos
                               ? "105"
                           : name.find("bank") != std::string::npos ? "107"
                                                                    : "102";
        Money m = std::min(r.m("paid"), gross - paid);
        if (!(m > Money())) continue;
        by_mode[mode] += m;
        paid += m;
    }
    if (gross - paid > Money()) by_mode["101"] += gross - paid;
    ojson out = ojson::array();
    char letter = 'a';
    for (const auto& [mode, m] : by_mode)
        out.push_back(ojson{{"paymentMode", mode}, {"paymentAmount", amount(m)},
                            {"orderNumber", std::string(1, letter++)}});
    return out;
}

std::string issued_time(const Row& doc) {
    std::string created = doc.s("created_at");
    std::string time = created.size() >= 19 ? created.substr(11, 8) : "00:00:00";
    return doc.s("doc_date") + " " + time;
}

std::string seller_email() {
    std::string email = trim(get_setting("efris_email", ""));
    if (email.size() < 6 || email.size() > 50)
        throw Error("URA needs the seller's e-mail address (6 to 50 characters): enter it in "
                    "the EFRIS settings.");
    return email;
}

std::string operator_of(const Row& doc) {
    auto j = q1("SELECT created_by FROM journal WHERE id = ?", {doc["journal_id"]});
    std::string by = j ? trim(j->s("created_by")) : "";
    return by.empty() ? "admin" : by;
}

Row document_row(Id doc_id) {
    auto doc = q1("SELECT d.*, c.name AS buyer_name, c.tin AS buyer_tin, c.address AS buyer_address, "
                  "c.email AS buyer_email, c.phone AS buyer_phone, "
                  "COALESCE(b.passport_no, '') AS passport_no "
                  "FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id "
                  "LEFT JOIN efris_buyers b ON b.contact_id = d.contact_id WHERE d.id = ?",
                  {doc_id});
    if (!doc) throw Error("Document " + std::to_string(doc_id) + " does not exist.");
    return *doc;
}

ojson buyer(const Row& doc) {
    OptId contact = doc["contact_id"].opt_int();
    std::string type = contact ? efris_buyer_type(*contact) : "B2C";
    static const std::map<std::string, std::string> CODES = {
        {"B2B", "0"}, {"B2C", "1"}, {"foreigner", "2"}, {"B2G", "3"}};
    std::string name = trim(doc.s("buyer_name"));
    std::string tin = trim(doc.s("buyer_tin"));
    if ((type == "B2B" || type == "B2G") && tin.empty())
        throw Error("URA needs the TIN of the business buyer " + name + ": enter it on the customer.");
    return ojson{{"buyerTin", type == "B2C" || type == "foreigner" ? "" : tin},
                 {"buyerNinBrn", ""},
                 {"buyerPassportNum", type == "foreigner" ? doc.s("passport_no") : ""},
                 {"buyerLegalName", name.empty() ? "Walk-in Customer" : name},
                 {"buyerBusinessName", name.empty() ? "Walk-in Customer" : name},
                 {"buyerAddress", doc.s("buyer_address")},
                 {"buyerEmail", doc.s("buyer_email")},
                 {"buyerMobilePhone", doc.s("buyer_phone")},
                 {"buyerLinePhone", ""},
                 {"buyerPlaceOfBusi", ""},
                 {"buyerType", CODES.at(type)},
                 {"buyerCitizenship", ""},
                 {"buyerSector", ""},
                 {"buyerReferenceNo", ""}};
}

}  // namespace

std::string amount(Money m) { return m.cents().fixed2(); }

std::string reason_code(const std::string& reason) {
    for (size_t i = 0; i < CREDIT_REASONS.size(); ++i)
        if (CREDIT_REASONS[i] == reason) return std::to_string(101 + i);
    return "105";
}

Payload invoice_payload(Id doc_id, const Settings& settings, const std::string& issued_at) {
    Row doc = document_row(doc_id);
    if (doc.s("doctype") != "Invoice") throw Error("Only invoices are uploaded with T109.");
    if (doc.s("status") == "Void") throw Error("Invoice " + doc.s("number") + " is void: it is not fiscalised.");
    const bool vat_seller = vat_registered();
    std::vector<DocumentLine> lines = document_lines(doc_id);
    Totals t = totals_of(goods_rows(lines, doc.i("prices_include_vat") != 0), vat_seller);
    std::string company = trim(get_setting("company_name", ""));
    if (company.empty()) throw Error("URA needs the business's legal name: enter it in the business settings.");
    Payload p;
    p.reference = doc.s("number");
    p.issued_at = issued_at.empty() ? issued_time(doc) : issued_at;
    ojson& b = p.body;
    b["sellerDetails"] = {{"tin", settings.tin},
                          {"ninBrn", settings.brn},
                          {"legalName", company},
                          {"businessName", company},
                          {"address", get_setting("address", "")},
                          {"mobilePhone", get_setting("phone", "")},
                          {"linePhone", ""},
                          {"emailAddress", seller_email()},
                          {"placeOfBusiness", get_setting("address", "")},
                          {"referenceNo", p.reference},
                          {"branchId", ""},
                          {"isCheckReferenceNo", "1"}};
    b["basicInformation"] = {{"invoiceNo", ""},
                             {"antifakeCode", ""},
                             {"deviceNo", settings.device_no},
                             {"issuedDate", p.issued_at},
                             {"operator", operator_of(doc)},
                             {"currency", base_currency()},
                             {"oriInvoiceId", ""},
                             {"invoiceType", "1"},
                             {"invoiceKind", vat_seller ? "1" : "2"},
                             {"dataSource", "103"},
                             {"invoiceIndustryCode", "101"},
                             {"isBatch", "0"}};
    b["buyerDetails"] = buyer(doc);
    b["goodsDetails"] = t.goods;
    b["taxDetails"] = t.taxes;
    b["summary"] = summary_json(t, doc.s("memo"));
    b["payWay"] = pay_way(doc_id, t.gross);
    b["extend"] = ojson::object();
    return p;
}

Payload credit_note_payload(Id note_id, const Settings&, const std::string& ori_invoice_id,
                            const std::string& ori_invoice_no) {
    Row note = document_row(note_id);
    if (note.s("doctype") != "Credit note") throw Error("Only credit notes are applied for with T110.");
    if (ori_invoice_id.empty() || ori_invoice_no.empty())
        throw Error("The invoice this note credits is not fiscalised with URA yet: fiscalise it first.");
    Id original = note.i("credits_doc_id");
    Row orig = document_row(original);
    // the original's rows, to give each credited line its order number, price and codes there
    std::vector<GoodsRow> orig_rows = goods_rows(document_lines(original), orig.i("prices_include_vat") != 0);
    std::map<Id, std::pair<int, GoodsRow>> by_line;
    for (size_t i = 0; i < orig_rows.size(); ++i)
        if (orig_rows[i].discount_flag != "0") by_line.emplace(orig_rows[i].line_id, std::pair{static_cast<int>(i), orig_rows[i]});
    std::vector<GoodsRow> rows;
    for (const DocumentLine& l : document_lines(note_id)) {
        auto it = l.credits_line_id ? by_line.find(*l.credits_line_id) : by_line.end();
        if (it == by_line.end()) throw Error("A line of the credit note credits no line of the invoice.");
        GoodsRow r = it->second.second;
        r.order = it->second.first;
        r.qty = decimal(-l.qty, 8);
        r.total = -(l.gross + (l.vat_category == "deemed" ? l.vat : Money()));
        r.tax = -l.vat;
        r.discount_flag = "2";
        rows.push_back(r);
    }
    Totals t = totals_of(rows, true);
    Payload p;
    p.reference = note.s("number");
    p.issued_at = issued_time(note);
    std::string reason = note.s("reason");
    std::string words = reason == "Other" ? trim(note.s("reason_text")) : reason;
    std::string contact = trim(note.s("buyer_name"));
    ojson& b = p.body;
    b["oriInvoiceId"] = ori_invoice_id;
    b["oriInvoiceNo"] = ori_invoice_no;
    b["reasonCode"] = reason_code(reason);
    b["reason"] = words;
    b["applicationTime"] = request_time();
    b["invoiceApplyCategoryCode"] = "101";
    b["currency"] = base_currency();
    b["contactName"] = contact.empty() ? "Walk-in Customer" : contact;
    b["contactMobileNum"] = note.s("buyer_phone");
    b["contactEmail"] = note.s("buyer_email");
    b["source"] = "103";
    b["remarks"] = note.s("memo");
    b["sellersReferenceNo"] = p.reference;
    b["goodsDetails"] = t.goods;
    b["taxDetails"] = t.taxes;
    b["summary"] = summary_json(t, note.s("memo"));
    b["payWay"] = ojson::array({ojson{{"paymentMode", "101"}, {"paymentAmount", amount(t.gross)}, {"orderNumber", "a"}}});
    b["buyerDetails"] = buyer(note);
    b["importServicesSeller"] = ojson::object();
    b["basicInformation"] = {{"operator", operator_of(note)}, {"invoiceKind", "1"},
                             {"invoiceIndustryCode", "101"}, {"branchId", ""}};
    return p;
}

}  // namespace core::efris
