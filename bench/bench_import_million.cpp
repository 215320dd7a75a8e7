// Whole-process time of a large duplicate-checked import: the built `quorvel` imports a file
// of 1,000,000 income and expense rows (QUORVEL_BENCH_IMPORT_ROWS changes the number) into a
// fresh copy of the cached 30k-line book, as a user's script would, and the wall and CPU time
// of the process are printed. One run per start (it takes seconds to minutes); with
// `--allow-duplicates` as the first argument the check is left out, for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const bool unchecked = argc > 1 && std::string(argv[1]) == "--allow-duplicates";
    long rows = 1000000;
    if (const char* v = std::getenv("QUORVEL_BENCH_IMPORT_ROWS"); v && *v) rows = std::atol(v);
    auto book = bench::open_cached_book(30000);
    core::close_db();
    const std::string csv = bench::import_csv(bench::cache_dir(), rows);
    const std::string copy = bench::cache_dir() + "/import-million-run.db";
    fs::copy_file(book.path, copy, fs::copy_options::overwrite_existing);
    setenv("QUORVEL_FIN_PASSWORD", "bench", 1);
    setenv("QUORVEL_TODAY", "2026-12-20T09:00:00", 1);
    std::vector<std::string> command = {QUORVEL_CLI_PATH, "--book", copy, "--user", "admin",
                                        "import", "transactions", csv};
    if (unchecked) command.push_back("--allow-duplicates");
    const bench::ProcessUse use = bench::run_process(command);
    fs::remove(copy);
    std::printf("import of %ld rows%s: %.1f s wall, %.1f s CPU, exit %d\n", rows,
                unchecked ? " (--allow-duplicates)" : "", use.wall, use.cpu, use.exit);
    return use.exit == 0 ? 0 : 1;
}
