// The monthly VAT return as URA's form lays it out: sales (C1-C10), purchases (D11-D22) and
// the input tax allowed (F29-F34), with the apportionment of input tax for a business whose
// sales are partly exempt. Documents carry no VAT category yet: an invoice or bill with VAT
// counts as standard-rated, one without as exempt, and the return says so.
#include <cstdio>

#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

using tables::Cents;

struct Side {
    Cents with_vat_net = 0, vat = 0, without_vat_net = 0;
};

Side documents_of(const std::string& doctype, const std::string& from, const std::string& to) {
    Side s;
    // a foreign document counts at the base amounts its entry booked
    for (const auto& r : q("SELECT COALESCE(base_total, total) AS total, COALESCE(base_vat, vat) AS vat "
                           "FROM documents WHERE doctype = ? "
                           "AND status <> 'Void' AND (? = '' OR doc_date >= ?) "
                           "AND (? = '' OR doc_date <= ?)",
                           {doctype, from, from, to, to})) {
        Cents total = tables::to_cents(r.m("total").to_double()), vat = tables::to_cents(r.m("vat").to_double());
        if (vat != 0) {
            s.with_vat_net += total - vat;
            s.vat += vat;
        } else {
            s.without_vat_net += total;
        }
    }
    return s;
}

}  // namespace

UraVatReturn ura_vat_return(const std::string& date_from, const std::string& date_to) {
    _check_date(date_from);
    _check_date(date_to);
    if (date_from > date_to) throw Error("The period ends before it starts.");
    Side sales = documents_of("Invoice", date_from, date_to);
    Side buys = documents_of("Bill", date_from, date_to);
    UraVatReturn r;
    r.date_from = date_from;
    r.date_to = date_to;
    r.due_date = _fifteenth_after(date_to.substr(0, 7));
    r.categories_inferred = true;
    r.note = "Documents carry no VAT category: those with VAT are counted as standard-rated, "
             "those without as exempt.";
    Cents taxable = sales.with_vat_net, exempt = sales.without_vat_net;
    Cents output = sales.vat, d20 = buys.vat, f29 = 0, f30 = 0;
    // input tax used for both kinds of sale is allowed in the share of taxable sales
    Cents total_sales = taxable + exempt;
    Cents f31 = total_sales == 0 ? d20 - f30
                                 : static_cast<Cents>(tables::divide_round(
                                       __int128(d20 - f30) * taxable, total_sales));
    Cents f32 = f29 + f31, f33 = 0, f34 = f32 + f33;
    auto line = [&r](const char* code, const char* label, Cents amount, Cents vat) {
        std::string c = code;
        bool tax_only = c == "C8" || c == "C9" || c == "C10" || c[0] == 'F' || c >= "D20";
        r.lines.push_back({c, label, tables::of_cents(amount), tables::of_cents(vat), tax_only});
    };
    line("C1", "Zero-rated local sales", 0, 0);
    line("C2", "Zero-rated exports", 0, 0);
    line("C3", "Exempt local sales", exempt, 0);
    line("C4", "Standard-rated sales, VAT charged", taxable, output);
    line("C5", "Standard-rated sales, deemed", 0, 0);
    line("C6", "Capital goods sold, VAT charged", 0, 0);
    line("C7", "Capital goods sold, deemed", 0, 0);
    line("C8", "Output tax (C4 + C6)", 0, output);
    line("C9", "Other output tax (imported services, adjustments)", 0, 0);
    line("C10", "Total output tax (C8 + C9)", 0, output);
    line("D11", "Zero-rated local purchases", 0, 0);
    line("D12", "Zero-rated purchases for export", 0, 0);
    line("D13", "Standard-rated local purchases, VAT incurred", buys.with_vat_net, buys.vat);
    line("D14", "Standard-rated local purchases, deemed", 0, 0);
    line("D15", "Imported goods, VAT incurred", 0, 0);
    line("D16", "Imported goods, VAT deferred", 0, 0);
    line("D17", "Administrative expenses", 0, 0);
    line("D18", "Capital goods bought, VAT incurred", 0, 0);
    line("D19", "Capital goods bought, deemed", 0, 0);
    line("D20", "Input tax (D13 + D15 + D17 + D18)", 0, d20);
    line("D21", "Input tax adjustments", 0, 0);
    line("D22", "Total input tax", 0, d20);
    line("F29", "Input tax on taxable sales only (allowed)", 0, f29);
    line("F30", "Input tax on exempt sales only (not allowed)", 0, f30);
    line("F31", "Input tax apportioned: (D20 − F30) × taxable ÷ total sales", 0, f31);
    line("F32", "F29 + F31", 0, f32);
    line("F33", "Adjustments", 0, f33);
    line("F34", "Total input tax allowed", 0, f34);
    r.output_tax = tables::of_cents(output);
    r.input_tax_allowed = tables::of_cents(f34);
    r.input_tax_disallowed = tables::of_cents(d20 - f34);
    r.net_payable = tables::of_cents(output - f34);
    return r;
}

}  // namespace core
