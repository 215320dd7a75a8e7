// Opening an existing book and initialising it again, on the cached book of
// QUORVEL_BENCH_LINES journal lines (default 300k).
#include <cstdio>

#include "bench_common.h"
#include "store/store.h"

namespace {

// A fresh connection and its first read: what every start and book switch pays.
void BM_open_book(benchmark::State& state) {
    for (auto _ : state) {
        core::close_db();
        core::connect();
        benchmark::DoNotOptimize(core::q1("SELECT COUNT(*) AS n FROM accounts"));
    }
}

// Schema check, seeding checks and later columns on a book that has them all.
void BM_init_db_existing(benchmark::State& state) {
    core::connect();
    for (auto _ : state) core::init_db();
}

}  // namespace

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::printf("book %s: %ld lines\n", book.path.c_str(), book.lines);
    for (auto* b : {benchmark::RegisterBenchmark("open_book", BM_open_book),
                    benchmark::RegisterBenchmark("init_db/existing", BM_init_db_existing)})
        b->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions())->ReportAggregatesOnly(true);
    return bench::run(argc, argv);
}
