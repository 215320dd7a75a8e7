// Each report beside the plain SQL that reads the same lines (a GROUP BY of the lines the
// report sums, or for the ledger the query that returns its rows in its order), on a cached
// book of QUORVEL_BENCH_LINES journal lines (default 300k). Both run on the book's own
// connection, turn about, inside one read scope each; the figures are the CPU time of the
// whole process (every reader thread included) per call, and their ratio.
#include <time.h>

#include <cstdio>

#include "bench_common.h"
#include "store/store.h"

namespace {

constexpr const char* YEAR = "2025";
constexpr const char* YEAR_FROM = "2025-01-01";
constexpr const char* YEAR_TO = "2025-12-31";

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Statement {
    std::string sql;
    core::Params params;
    int columns = 3;
};
using Yardstick = std::vector<Statement>;

// Every line of the book, summed per account.
Statement all_lines() {
    return {"SELECT account_id, SUM(debit), SUM(credit) FROM journal_lines GROUP BY account_id", {}};
}
// The lines of the entries dated within the period, summed per account.
Statement period_lines(const std::string& from, const std::string& to) {
    return {"SELECT l.account_id, SUM(l.debit), SUM(l.credit) FROM journal j "
            "JOIN journal_lines l ON l.journal_id = j.id "
            "WHERE j.entry_date >= ? AND j.entry_date <= ? GROUP BY l.account_id",
            {from, to}};
}
// One account's lines with their entries' text, in date order (the whole book without bounds).
Statement ledger_rows(core::Id account, const std::string& from, const std::string& to) {
    Statement s{"SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit "
                "FROM journal_lines l JOIN journal j ON j.id = l.journal_id WHERE l.account_id = ?",
                {account}, 6};
    if (!from.empty()) {
        s.sql += " AND j.entry_date >= ? AND j.entry_date <= ?";
        s.params.emplace_back(from);
        s.params.emplace_back(to);
    }
    s.sql += " ORDER BY j.entry_date, j.id, l.id";
    return s;
}
// What is still owed on the open documents of a kind, per contact.
Statement owed(const std::string& doctype) {
    return {"SELECT contact_id, SUM(total - paid) FROM documents WHERE doctype = ? AND "
            "status NOT IN ('Paid', 'Void') GROUP BY contact_id",
            {doctype}, 2};
}

// Reads every row and every column of the statements, as a caller of the plain SQL would.
void run_plain(const Yardstick& y) {
    core::ReadScope scope;
    std::int64_t seen = 0;
    for (const auto& s : y)
        core::store().scan(s.sql, s.params, [&](const core::Cursor& r) {
            for (int c = 0; c < s.columns; ++c) seen += r.value(c).is_null() ? 0 : 1;
        });
    benchmark::DoNotOptimize(seen);
}

template <class Fn>
void beside(const std::string& name, Fn fn, Yardstick y) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, y](benchmark::State& state) {
        double report_cpu = 0, plain_cpu = 0;
        for (auto _ : state) {
            double t0 = process_cpu_ms();
            auto result = fn();
            benchmark::DoNotOptimize(result);
            report_cpu += process_cpu_ms() - t0;
            state.PauseTiming();
            t0 = process_cpu_ms();
            run_plain(y);
            plain_cpu += process_cpu_ms() - t0;
            state.ResumeTiming();
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["cpu_ms"] = report_cpu / n;
        state.counters["sql_cpu_ms"] = plain_cpu / n;
        state.counters["ratio"] = plain_cpu > 0 ? report_cpu / plain_cpu : 0;
    });
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Repetitions(bench::repetitions())
        ->ReportAggregatesOnly(true);
}

void register_pairs(const bench::BookInfo& book) {
    const core::Id cash = book.busiest_cash;
    const std::string fy = std::string(bench::CLOCK_NOW).substr(0, 4) + "-01-01";
    const std::string today = std::string(bench::CLOCK_NOW).substr(0, 10);
    beside("trial_balance", [] { return core::trial_balance(); }, {all_lines()});
    beside("income_statement/year", [] { return core::income_statement(YEAR_FROM, YEAR_TO); },
           {period_lines(YEAR_FROM, YEAR_TO)});
    beside("income_statement/all", [] { return core::income_statement("", ""); }, {all_lines()});
    beside("balance_sheet", [] { return core::balance_sheet(); }, {all_lines()});
    beside("cash_flow/year", [] { return core::cash_flow(YEAR_FROM, YEAR_TO); },
           {period_lines(YEAR_FROM, YEAR_TO)});
    beside("general_ledger/busiest_cash/year",
           [cash] { return core::general_ledger(cash, YEAR_FROM, YEAR_TO); },
           {ledger_rows(cash, YEAR_FROM, YEAR_TO)});
    beside("general_ledger/busiest_cash/all", [cash] { return core::general_ledger(cash, "", ""); },
           {ledger_rows(cash, "", "")});
    beside("dashboard", [] { return core::dashboard(); }, {all_lines(), period_lines(fy, today)});
    beside("financial_ratios/year", [] { return core::financial_ratios(YEAR_FROM, YEAR_TO); },
           {all_lines(), period_lines(YEAR_FROM, YEAR_TO)});
    beside("budget_vs_actual/year", [] { return core::budget_vs_actual(YEAR); },
           {period_lines(YEAR_FROM, YEAR_TO)});
    beside("aged_documents/invoices", [] { return core::aged_documents("Invoice"); },
           {owed("Invoice")});
    beside("vat_return/year", [] { return core::vat_return(YEAR_FROM, YEAR_TO); },
           {period_lines(YEAR_FROM, YEAR_TO)});
    beside("applicable_taxes/year", [] { return core::applicable_taxes(YEAR_FROM, YEAR_TO); },
           {period_lines(YEAR_FROM, YEAR_TO)});
}

}  // namespace

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::printf("book %s: %ld lines\n", book.path.c_str(), book.lines);
    register_pairs(book);
    return bench::run(argc, argv);
}
