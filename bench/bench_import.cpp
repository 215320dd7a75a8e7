// import_transactions_csv of 100,000 rows (incomes and expenses, some with grouped
// amounts) into a fresh copy of the cached 30k-line book for every run.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

// Times a CSV import of fixed size against a book that is in the same state on each run. The CSV
// is written once into the cache folder and reused. Each iteration copies the base book, points
// the engine at the copy and imports the file, with only the import on the clock. The base book is
// only copied, so the rows of one run never reach the next.
constexpr long ROWS = 100000;

void BM_import_transactions_csv(benchmark::State& state, std::string base, std::string csv) {
    const std::string copy = fs::path(base).parent_path() / "import-run.db";
    for (auto _ : state) {
        state.PauseTiming();
        // Closed before its file is overwritten by the next copy.
        core::close_db();
        fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
        setenv("QUORVEL_FIN_DB", copy.c_str(), 1);
        core::init_db();
        state.ResumeTiming();
        auto [posted, skipped] = core::import_transactions_csv(csv);
        // A partial import would look fast, so it is reported as an error instead of a time.
        if (posted != ROWS || !skipped.empty()) state.SkipWithError("rows were skipped");
    }
    core::close_db();
    fs::remove(copy);
}

}  // namespace

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(30000));
    core::close_db();
    std::string csv = bench::import_csv(bench::cache_dir(), ROWS);
    std::printf("book %s: %ld lines; file %s\n", book.path.c_str(), book.lines, csv.c_str());
    benchmark::RegisterBenchmark("import_transactions_csv/100000", BM_import_transactions_csv,
                                 book.path, csv)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(bench::repetitions())
        ->ReportAggregatesOnly(true);
    return bench::run(argc, argv);
}
