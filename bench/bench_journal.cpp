// Posting speed: one durable commit per entry, and 10,000 entries inside one scope. A new book
// file of its own, or the book QUORVEL_BENCH_BOOK names (a file or a server address; the
// entries stay in it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "quorvel.h"

namespace {

struct Book {
    std::filesystem::path dir;
    core::Id cash = 0, sales = 0;
    Book() {
        if (const char* given = std::getenv("QUORVEL_BENCH_BOOK"); given && *given) {
            setenv("QUORVEL_FIN_DB", given, 1);
        } else {
            dir = std::filesystem::temp_directory_path() / "quorvel-bench-journal";
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            setenv("QUORVEL_FIN_DB", (dir / "finance.db").c_str(), 1);
        }
        setenv("QUORVEL_FIN_ADMIN_PASSWORD", "bench", 1);
        core::init_db();
        cash = core::account_by_code("1000")->id;
        sales = core::account_by_code("4000")->id;
    }
    ~Book() {
        core::close_db();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    core::Id post(double amount) {
        return core::post_journal("2026-01-15", "bench", {{cash, *core::Money::of(amount), 0, ""}, {sales, 0, *core::Money::of(amount), ""}});
    }
};

Book& book() {
    static Book b;
    return b;
}

void BM_post_journal_committed(benchmark::State& state) {
    auto& b = book();
    for (auto _ : state) benchmark::DoNotOptimize(b.post(1000));
}
BENCHMARK(BM_post_journal_committed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_post_journal_10000_in_one_scope(benchmark::State& state) {
    auto& b = book();
    // One iteration is the whole scope, so the reported time covers 10,000 entries.
    for (auto _ : state)
        core::tx([&] {
            for (int i = 0; i < 10000; ++i) b.post(1000 + i);
        });
}
BENCHMARK(BM_post_journal_10000_in_one_scope)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
