// Shared set-up of the benchmark programs: the cached book, the repetition count and a
// registration helper that reports the median and each report's peak heap use.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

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
    // wall time, and the CPU time of every thread: the reports read on several at once
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Repetitions(repetitions())
        ->ReportAggregatesOnly(true);
}

// What a child process took: wall and CPU seconds, its peak resident memory, its exit code
// (-1 when it did not end by itself).
struct ProcessUse {
    double wall = 0, cpu = 0, peak_mb = 0;
    int exit = -1;
};
// Starts `command` with this environment (its standard output to /dev/null when `quiet`) and
// waits for it; ends the benchmark when it cannot start.
inline ProcessUse run_process(std::vector<std::string> command, bool quiet = false) {
    std::vector<char*> args;
    for (auto& a : command) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (quiet) posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    posix_spawn_file_actions_destroy(&files);
    ProcessUse out;
    out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
              static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    out.peak_mb = static_cast<double>(use.ru_maxrss) / 1024.0;
    out.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

inline int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
