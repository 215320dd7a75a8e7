// A realistic book for the benchmarks: five years of an agribusiness's records, built
// through the engine's own operations from a fixed seed, so every build is identical.
#pragma once

#include <cstdint>
#include <string>

#include "quorvel.h"

namespace bench {

// The book's span and the benchmarks' "now": the whole book lies before the clock.
inline constexpr const char* FIRST_DAY = "2022-01-01";
inline constexpr const char* LAST_DAY = "2026-12-15";
inline constexpr const char* CLOCK_NOW = "2026-12-20T09:00:00";
inline constexpr std::uint64_t DEFAULT_SEED = 20261220;

struct BookInfo {
    std::string path;
    long lines = 0;           // journal lines in the book
    long open_invoices = 0;   // invoices with something still owed
    core::Id busiest_cash = 0;  // the cash account with the most lines
};

// Pins time zone, locale and the engine's clock at CLOCK_NOW.
void pin_environment();

// Book size in journal lines from QUORVEL_BENCH_LINES ("30k", "300k", "3m" or a number),
// else `fallback`.
long size_from_env(long fallback);

// Folder of the cached books: QUORVEL_BENCH_CACHE, else $XDG_CACHE_HOME/quorvel-bench,
// else ~/.cache/quorvel-bench.
std::string cache_dir();

// Fills the selected, freshly initialised book with about `target_lines` journal lines,
// all in one atomic scope; returns the lines posted.
long generate_book(long target_lines, std::uint64_t seed = DEFAULT_SEED);

// Opens the cached book of that size, building it first when it is missing.
BookInfo open_cached_book(long target_lines);

// A transactions file of `rows` rows in `dir` ("import-<rows>.csv"), written once and the same
// every time: dates over 2026, the seeded income and expense codes, the three cash accounts,
// every seventh amount with thousands separators, every memo different (no row repeats
// another, so a duplicate-checked import checks and posts every row). Returns its path.
std::string import_csv(const std::string& dir, long rows);

// Facts about the open book that the benchmarks pick their arguments from.
BookInfo describe_open_book();

}  // namespace bench
