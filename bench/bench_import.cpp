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

// The same file every time: dates over 2026, the seeded income and expense codes, the
// three cash accounts, every seventh amount with thousands separators.
std::string write_csv(const std::string& dir) {
    std::string path = dir + "/import-100000.csv";
    // Reused as it stands, so a change to the rows below needs a new file name or the old file
    // deleted.
    if (fs::exists(path)) return path;
    const char* income[] = {"4000", "4010", "4020", "4200"};
    const char* expense[] = {"5010", "5020", "5300", "5400", "5600"};
    const char* cash[] = {"1010", "1000", "1020", ""};
    // Written under a temporary name and renamed when closed, so an interrupted run leaves no
    // half-written file under the name tested above.
    std::ofstream out(path + ".part", std::ios::binary);
    out << "date,kind,amount,account_code,cash_code,memo\r\n";
    for (long i = 0; i < ROWS; ++i) {
        bool in = i % 5 < 2;
        // Whole thousands from 5,000 to 1,504,000, which lets the quoted form append ",000" to the
        // thousands: row 0 gives "5,000".
        long amount = 1000 * (5 + (i * 7919) % 1500);
        char date[16];
        // Days stop at 28, so every month has them: row 30 is 2026-07-03.
        std::snprintf(date, sizeof date, "2026-%02ld-%02ld", 1 + i % 12, 1 + i % 28);
        out << date << ',' << (in ? "income" : "Expense") << ',';
        if (i % 7 == 0)
            out << '"' << amount / 1000 << ",000\"";
        else
            out << amount;
        out << ',' << (in ? income[i % 4] : expense[i % 5]) << ',' << cash[i % 4] << ','
            << (in ? "Market sale " : "Field cost ") << i << "\r\n";
    }
    out.close();
    fs::rename(path + ".part", path);
    return path;
}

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
    std::string csv = write_csv(bench::cache_dir());
    std::printf("book %s: %ld lines; file %s\n", book.path.c_str(), book.lines, csv.c_str());
    benchmark::RegisterBenchmark("import_transactions_csv/100000", BM_import_transactions_csv,
                                 book.path, csv)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(bench::repetitions())
        ->ReportAggregatesOnly(true);
    return bench::run(argc, argv);
}
