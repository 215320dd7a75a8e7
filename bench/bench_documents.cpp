// Recording one invoice, one bill and one void, each a durable commit, on a copy of the cached
// book of QUORVEL_BENCH_LINES journal lines (default 300k): their look-ups (the number
// already used, the entry's documents and reversal) must cost the same on any size of book.
#include <cstdio>
#include <filesystem>

#include "bench_common.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

core::Id code(const char* c) { return core::required_account(c).id; }

void BM_invoice(benchmark::State& state) {
    const core::Id sales = code("4010");
    for (auto _ : state) core::create_invoice("2026-12-18", std::nullopt, 125000, sales, 22500);
}

void BM_bill(benchmark::State& state) {
    const core::Id cost = code("5010");
    static long n = 0;  // a new number for every bill of every repetition
    for (auto _ : state)
        core::create_bill("2026-12-18", std::nullopt, 80000, cost, 14400, "", "B-" + std::to_string(++n));
}

void BM_void(benchmark::State& state) {
    const core::Id cost = code("5300"), cash = code("1010");
    for (auto _ : state) {
        state.PauseTiming();
        core::Id entry = core::record_expense("2026-12-18", 5000, cost, cash, "to void");
        state.ResumeTiming();
        core::void_journal(entry);
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    core::close_db();
    const std::string copy = bench::cache_dir() + "/documents-run.db";
    fs::copy_file(book.path, copy, fs::copy_options::overwrite_existing);
    setenv("QUORVEL_FIN_DB", copy.c_str(), 1);
    core::init_db();
    std::printf("book %s: %ld lines\n", book.path.c_str(), book.lines);
    for (auto* b : {benchmark::RegisterBenchmark("create_invoice", BM_invoice),
                    benchmark::RegisterBenchmark("create_bill", BM_bill),
                    benchmark::RegisterBenchmark("void_journal", BM_void)})
        b->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(bench::repetitions())->ReportAggregatesOnly(true);
    int rc = bench::run(argc, argv);
    core::close_db();
    fs::remove(copy);
    return rc;
}
