// Shared set-up of the benchmark programs: the cached book, the repetition count and a
// registration helper that reports the median and each report's peak heap use.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "book_gen.h"
#include "heap_meter.h"

namespace bench {

// Repetitions per benchmark (QUORVEL_BENCH_REPS, default 7); the median is reported.
inline int repetitions() {
    const char* v = std::getenv("QUORVEL_BENCH_REPS");
    int n = v && *v ? std::atoi(v) : 7;
    return n > 0 ? n : 7;
}

// Registers `fn` (called once per iteration, its result kept alive until the next) with
// the median over the repetitions and a "heap_MB" counter: the peak memory of one call,
// its result included, above what was in use before.
template <class Fn>
benchmark::internal::Benchmark* report(const std::string& name, Fn fn) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) {
        HeapMeter meter;
        for (auto _ : state) {
            auto result = fn();
            benchmark::DoNotOptimize(result);
            benchmark::ClobberMemory();
        }
        state.counters["heap_MB"] = static_cast<double>(meter.peak_bytes()) / (1 << 20);
    });
    // wall time: the dashboard reads on several threads at once
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions())
        ->ReportAggregatesOnly(true);
}

inline int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
