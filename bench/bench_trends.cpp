// The trend chart's figures: monthly income, expenses and closing cash over the last twelve
// months of a cached book of QUORVEL_BENCH_LINES journal lines (default 300k), warm cache, and
// over the book's whole five years.
#include <cstdio>

#include "bench_common.h"

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::printf("book %s: %ld lines\n", book.path.c_str(), book.lines);
    bench::report("monthly_totals/12_months", [] { return core::monthly_totals("2026-01", "2026-12"); });
    bench::report("monthly_totals/60_months", [] { return core::monthly_totals("2022-01", "2026-12"); });
    return bench::run(argc, argv);
}
