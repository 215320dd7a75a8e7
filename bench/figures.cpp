// Prints every figure of the benchmarked reports on a cached book, doubles in round-trip
// form, so a faster implementation can be checked to give the same output byte for byte:
//   QUORVEL_BENCH_LINES=300k quorvel_bench_figures > before.json   (change, rebuild)
//   QUORVEL_BENCH_LINES=300k quorvel_bench_figures | cmp - before.json
#include <iostream>

#include "book_gen.h"
#include "reports/report_json.h"

namespace {

using core::ojson;

// Flattens the aging result into JSON by hand: rows keep the order the engine gave them, so a
// change in sorting shows up as a difference too. The buckets become a plain array whose positions
// run from current to over 90 days.
ojson aging_json(const core::Aging& a) {
    ojson rows = ojson::array();
    for (const auto& r : a.rows)
        rows.push_back({{"number", r.number}, {"name", r.name}, {"date", r.date},
                        {"days", r.days}, {"owed", r.owed}, {"bucket", r.bucket}});
    return {{"rows", rows},
            {"buckets", {a.buckets.current, a.buckets.d31_60, a.buckets.d61_90, a.buckets.d90p}},
            {"total", a.total}};
}

ojson taxes_json(const std::vector<core::ApplicableTax>& taxes) {
    // Starts as an array, so a result without taxes still prints as [] and not null.
    ojson out = ojson::array();
    for (const auto& t : taxes) {
        ojson row = ojson::object();
        row["name"] = t.name;
        row["basis"] = t.basis;
        row["amount"] = t.amount;
        out.push_back(row);
    }
    return out;
}

}  // namespace

int main() {
    // The default is 30,000 lines, smaller than for the report benchmarks; both outputs to be
    // compared must come from the same size.
    auto book = bench::open_cached_book(bench::size_from_env(30000));
    // Fixed dates keep the output independent of the day it is run.
    const char *from = "2025-01-01", *to = "2025-12-31";
    ojson out;
    out["trial_balance"] = core::trial_balance();
    out["income_statement_year"] = core::income_statement(from, to);
    out["income_statement_all"] = core::income_statement("", "");
    out["balance_sheet"] = core::balance_sheet();
    out["balance_sheet_2024"] = core::balance_sheet("2024-12-31");
    out["cash_flow_year"] = core::cash_flow(from, to);
    out["cash_flow_all"] = core::cash_flow("", "2026-12-31");
    out["general_ledger_year"] = core::general_ledger(book.busiest_cash, from, to);
    out["dashboard"] = core::dashboard();
    out["recent_journals"] = core::recent_journals(200);
    out["financial_ratios"] = core::financial_ratios(from, to);
    out["budget_vs_actual"] = core::budget_vs_actual("2025");
    out["aged_invoices"] = aging_json(core::aged_documents("Invoice"));
    out["aged_bills"] = aging_json(core::aged_documents("Bill"));
    auto vat = core::vat_return(from, to);
    // Three plain numbers become an array, so their order here is part of the output.
    out["vat_return"] = {vat.output_vat, vat.input_vat, vat.net_payable};
    out["applicable_taxes"] = taxes_json(core::applicable_taxes(from, to));
    // An indent of one puts each value on its own line, which lets a line-based diff point at the
    // figure that changed.
    std::cout << out.dump(1) << "\n";
}
