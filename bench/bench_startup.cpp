// Whole-process times of the command line: a script that runs one command at a time pays
// the start of the program at every line. Each iteration starts the program, waits for it
// and counts the wall time; `sqlite3 BOOK "select 1"` is the yardstick of a bare start.
//   bench_startup                    --version, the stand-alone run, the demo and 300k books
//   QUORVEL_BENCH_LINES=3m bench_startup   the 3,000,000-line book as well (built once)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the command with its output thrown away; the exit status must be 0.
void run_once(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0] + " " + (argv.size() > 1 ? argv[1] : ""));
}

void process(const std::string& name, std::vector<std::string> argv) {
    run_once(argv);  // warm the page cache and fail early on a bad command
    benchmark::RegisterBenchmark(name.c_str(), [argv](benchmark::State& state) {
        for (auto _ : state) run_once(argv);
    })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20)
        ->Repetitions(bench::repetitions())
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    bench::pin_environment();
    const std::string cli = QUORVEL_CLI_PATH;
    // The demo book and the stand-alone run use a throw-away data folder.
    fs::path dir = fs::temp_directory_path() / ("quorvel-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string book = (dir / "finance.db").string();
    setenv("QUORVEL_FIN_DB", book.c_str(), 1);
    setenv("QUORVEL_FIN_ADMIN_PASSWORD", "bench-only", 1);
    setenv("QUORVEL_KEYRING", "off", 1);
    run_once({cli});
    run_once({cli, "--demo", "demo", "seed"});

    process("sqlite3_select_1", {"sqlite3", book, "select 1"});
    process("version", {cli, "--version"});
    process("standalone_run", {cli});
    process("trial_balance/demo", {cli, "--demo", "report", "trial-balance"});
    std::vector<long> sizes = {300000};
    if (bench::size_from_env(0) >= 3000000) sizes.push_back(3000000);
    for (long lines : sizes) {
        bench::BookInfo info = bench::open_cached_book(lines);
        core::close_db();
        std::string label = lines >= 3000000 ? "3m" : "300k";
        process("sqlite3_select_1/" + label, {"sqlite3", info.path, "select 1"});
        process("trial_balance/" + label, {cli, "--book", info.path, "report", "trial-balance"});
    }
    int rc = bench::run(argc, argv);
    fs::remove_all(dir);
    return rc;
}
