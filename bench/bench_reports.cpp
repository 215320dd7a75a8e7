// The statements, ledger, dashboard, aging and tax figures on a cached book of
// QUORVEL_BENCH_LINES journal lines (default 300k), warm cache, in process.
#include <cstdio>

#include "bench_common.h"

namespace {

// Registers one timed benchmark per report, then runs them all on a single cached book.
// Registration only stores the callables; the reports themselves run inside bench::run, so the
// book opened in main must stay connected until then. The yearly reports share one calendar year
// that lies wholly inside the generated book and before its pinned clock.
constexpr const char* YEAR = "2025";
constexpr const char* YEAR_FROM = "2025-01-01";
constexpr const char* YEAR_TO = "2025-12-31";

void register_reports(const bench::BookInfo& book) {
    using bench::report;
    report("trial_balance", [] { return core::trial_balance(); });
    report("income_statement/year", [] { return core::income_statement(YEAR_FROM, YEAR_TO); });
    report("income_statement/all", [] { return core::income_statement("", ""); });
    report("balance_sheet", [] { return core::balance_sheet(); });
    report("cash_flow/year", [] { return core::cash_flow(YEAR_FROM, YEAR_TO); });
    report("general_ledger/busiest_cash/year", [id = book.busiest_cash] {
        return core::general_ledger(id, YEAR_FROM, YEAR_TO);
    });
    report("general_ledger/busiest_cash/all",
           [id = book.busiest_cash] { return core::general_ledger(id, "", ""); });
    report("dashboard", [] { return core::dashboard(); });
    report("recent_journals/200", [] { return core::recent_journals(200); });
    report("financial_ratios/year", [] { return core::financial_ratios(YEAR_FROM, YEAR_TO); });
    report("budget_vs_actual/year", [] { return core::budget_vs_actual(YEAR); });
    report("aged_documents/invoices", [] { return core::aged_documents("Invoice"); });
    report("vat_return/year", [] { return core::vat_return(YEAR_FROM, YEAR_TO); });
    report("applicable_taxes/year", [] { return core::applicable_taxes(YEAR_FROM, YEAR_TO); });
    // The records every front end renders: the same sums, assembled once.
    report("record/trial_balance", [] { return core::make_report("trial-balance", {}); });
    report("record/income_statement/year",
           [] { return core::make_report("income-statement", {YEAR_FROM, YEAR_TO, "", ""}); });
    report("record/cash_flow/year",
           [] { return core::make_report("cash-flow", {YEAR_FROM, YEAR_TO, "", ""}); });
    std::string code;
    for (const auto& a : core::accounts(false))
        if (a.id == book.busiest_cash) code = a.code;
    report("record/general_ledger/busiest_cash/year",
           [code] { return core::make_report("ledger", {YEAR_FROM, YEAR_TO, code, ""}); });
    report("record/aged_debtors", [] { return core::make_report("aged-debtors", {}); });
    report("record/credit_readiness/year",
           [] { return core::make_report("credit-readiness", {YEAR_FROM, YEAR_TO, "", ""}); });
}

}  // namespace

int main(int argc, char** argv) {
    // Also pins the time zone and the engine's clock, so it comes before the reports run.
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::printf("book %s: %ld lines, %ld open invoices\n", book.path.c_str(), book.lines,
                book.open_invoices);
    register_reports(book);
    return bench::run(argc, argv);
}
