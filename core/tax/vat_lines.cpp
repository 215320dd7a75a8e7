// The monthly VAT return as URA's form lays it out: sales (C1-C10), purchases (D11-D22) and
// the input tax allowed (F29-F34), with the apportionment of input tax for a business whose
// sales are partly exempt. Each document line counts by its VAT category and its account:
// a line on a fixed-asset account is capital goods; a purchase for an operating expense is
// an administrative expense, any other purchase a local purchase. Credit notes take their
// lines off the sales, debit notes off the purchases. Documents recorded with one amount
// carry one line, standard-rated when VAT was charged and exempt when none was.
#include <cstdio>
#include <map>

#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

using tables::Cents;

struct Sums {
    Cents net = 0, vat = 0;
};

// The period's document lines summed by (side, category, kind): side "sale" or "purchase";
// kind "capital", "admin" (purchases only) or "goods".
using Buckets = std::map<std::string, Sums>;

std::string bucket(const std::string& side, const std::string& category, const std::string& kind) {
    return side + "/" + category + "/" + kind;
}

Buckets lines_of(const std::string& from, const std::string& to) {
    Buckets b;
    // a foreign document's lines count at the base amounts its entry booked
    for (const auto& r : q("SELECT d.doctype, l.vat_category, COALESCE(l.base_net, l.net) AS net, "
                           "COALESCE(l.base_vat, l.vat) AS vat, "
                           "COALESCE(a.subtype, '') AS subtype, COALESCE(a.type, '') AS type "
                           "FROM document_lines l JOIN documents d ON d.id = l.document_id "
                           "LEFT JOIN accounts a ON a.id = l.account_id "
                           "WHERE d.doctype IN ('Invoice', 'Bill', 'Credit note', 'Debit note') "
                           "AND d.status IS NOT 'Void' AND (? = '' OR d.doc_date >= ?) "
                           "AND (? = '' OR d.doc_date <= ?)",
                           {from, from, to, to})) {
        const std::string type = r.s("doctype");
        const bool sale = type == "Invoice" || type == "Credit note";
        const bool note = type == "Credit note" || type == "Debit note";
        std::string kind = "goods";
        if (r.s("subtype") == "Fixed Asset") kind = "capital";
        else if (!sale && r.s("type") == "Expense" && r.s("subtype") != "Cost of Sales") kind = "admin";
        Sums& s = b[bucket(sale ? "sale" : "purchase", r.s("vat_category"), kind)];
        Cents net = tables::to_cents(r.m("net")), vat = tables::to_cents(r.m("vat"));
        s.net += note ? -net : net;
        s.vat += note ? -vat : vat;
    }
    return b;
}

}  // namespace

UraVatReturn ura_vat_return(const std::string& date_from, const std::string& date_to) {
    _check_date(date_from);
    _check_date(date_to);
    if (date_from > date_to) throw Error("The period ends before it starts.");
    Buckets b = lines_of(date_from, date_to);
    auto sum = [&b](const char* side, std::initializer_list<const char*> categories,
                    std::initializer_list<const char*> kinds) {
        Sums t;
        for (const char* c : categories)
            for (const char* k : kinds) {
                auto it = b.find(bucket(side, c, k));
                if (it == b.end()) continue;
                t.net += it->second.net;
                t.vat += it->second.vat;
            }
        return t;
    };
    UraVatReturn r;
    r.date_from = date_from;
    r.date_to = date_to;
    r.due_date = _fifteenth_after(date_to.substr(0, 7));
    r.note = "Zero-rated sales are counted as local sales: the book does not record which are exports. "
             "Documents recorded with one amount count as standard-rated where VAT was charged and "
             "exempt where none was.";
    const Sums c1 = sum("sale", {"zero-rated"}, {"goods", "capital"});
    const Sums c3 = sum("sale", {"exempt"}, {"goods", "capital"});
    const Sums c4 = sum("sale", {"standard"}, {"goods"});
    const Sums c5 = sum("sale", {"deemed"}, {"goods"});
    const Sums c6 = sum("sale", {"standard"}, {"capital"});
    const Sums c7 = sum("sale", {"deemed"}, {"capital"});
    const Sums d11 = sum("purchase", {"zero-rated"}, {"goods", "admin", "capital"});
    const Sums d13 = sum("purchase", {"standard"}, {"goods"});
    const Sums d14 = sum("purchase", {"deemed"}, {"goods", "admin"});
    const Sums d17 = sum("purchase", {"standard"}, {"admin"});
    const Sums d18 = sum("purchase", {"standard"}, {"capital"});
    const Sums d19 = sum("purchase", {"deemed"}, {"capital"});
    const Cents output = c4.vat + c6.vat;
    const Cents d20 = d13.vat + d17.vat + d18.vat, d22 = d20;
    const Cents f29 = 0, f30 = 0;
    // input tax used for both kinds of sale is allowed in the share of taxable sales
    // (zero-rated and deemed supplies are taxable supplies)
    const Cents taxable = c1.net + c4.net + c5.net + c6.net + c7.net, exempt = c3.net;
    const Cents total_sales = taxable + exempt;
    Cents f31 = total_sales == 0 || exempt == 0
                    ? d20 - f30
                    : static_cast<Cents>(tables::divide_round(__int128(d20 - f30) * taxable, total_sales));
    Cents f32 = f29 + f31, f33 = 0, f34 = f32 + f33;
    auto line = [&r](const char* code, const char* label, Cents amount, Cents vat) {
        std::string c = code;
        bool tax_only = c == "C8" || c == "C9" || c == "C10" || c[0] == 'F' || c >= "D20";
        r.lines.push_back({c, label, tables::of_cents(amount), tables::of_cents(vat), tax_only});
    };
    line("C1", "Zero-rated local sales", c1.net, 0);
    line("C2", "Zero-rated exports", 0, 0);
    line("C3", "Exempt local sales", c3.net, 0);
    line("C4", "Standard-rated sales, VAT charged", c4.net, c4.vat);
    line("C5", "Standard-rated sales, deemed", c5.net, c5.vat);
    line("C6", "Capital goods sold, VAT charged", c6.net, c6.vat);
    line("C7", "Capital goods sold, deemed", c7.net, c7.vat);
    line("C8", "Output tax (C4 + C6)", 0, output);
    line("C9", "Other output tax (imported services, adjustments)", 0, 0);
    line("C10", "Total output tax (C8 + C9)", 0, output);
    line("D11", "Zero-rated local purchases", d11.net, 0);
    line("D12", "Zero-rated purchases for export", 0, 0);
    line("D13", "Standard-rated local purchases, VAT incurred", d13.net, d13.vat);
    line("D14", "Standard-rated local purchases, deemed", d14.net, d14.vat);
    line("D15", "Imported goods, VAT incurred", 0, 0);
    line("D16", "Imported goods, VAT deferred", 0, 0);
    line("D17", "Administrative expenses", d17.net, d17.vat);
    line("D18", "Capital goods bought, VAT incurred", d18.net, d18.vat);
    line("D19", "Capital goods bought, deemed", d19.net, d19.vat);
    line("D20", "Input tax (D13 + D15 + D17 + D18)", 0, d20);
    line("D21", "Input tax adjustments", 0, 0);
    line("D22", "Total input tax", 0, d22);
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
