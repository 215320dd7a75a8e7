// Writing report PDFs through the PDF module on a cached book of QUORVEL_BENCH_LINES journal
// lines (default 300k): the wall time of each report's PDF, its pages, the peak heap of the
// call (heap_meter.h: the program's allocations and SQLite's) and the process's resident memory
// (peak, then the book's mapped file pages and the private memory at the end), each report in
// a child process of its own so that every figure is that report's own. Usage: bench_pdf [report …] (default: the aged debtors, the trial
// balance, the credit-readiness summary and the year's general ledger of the busiest account).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"
#include "heap_meter.h"
#include "pdf_load.h"

namespace {

// VmHWM, RssFile and RssAnon of this process in MB.
std::map<std::string, double> memory() {
    std::map<std::string, double> out;
    std::ifstream in("/proc/self/status");
    std::string key;
    double kb = 0;
    while (in >> key) {
        if (key == "VmHWM:" || key == "RssFile:" || key == "RssAnon:") {
            in >> kb;
            key.pop_back();  // the colon
            out[key] = kb / 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::string code;
    for (const auto& a : core::accounts(false))
        if (a.id == book.busiest_cash) code = a.code;
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty()) names = {"aged-debtors", "trial-balance", "credit-readiness", "ledger"};
    std::printf("book %s: %ld lines, %ld open invoices\n", book.path.c_str(), book.lines,
                book.open_invoices);
    std::printf("%-18s %8s %6s %8s %8s %8s %8s\n", "report", "seconds", "pages", "heap MB",
                "RSS MB", "file MB", "anon MB");
    for (const auto& name : names) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            auto loaded = pdfs::load_module(QUORVEL_PDF_MODULE_PATH);
            if (!loaded.module) {
                std::fprintf(stderr, "%s\n", loaded.why.c_str());
                _exit(2);
            }
            pdfs::ReportRequest r{"2025-01-01", "2025-12-31", name == "ledger" ? code : "", ""};
            if (name == "aged-debtors") r = {"", "", "", ""};
            bench::HeapMeter heap;
            auto start = std::chrono::steady_clock::now();
            std::string path = loaded.module->report_pdf(name, r, {});
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double heap_mb = static_cast<double>(heap.peak_bytes()) / (1024 * 1024);
            std::string cmd = "pdfinfo '" + path + "' | awk '/^Pages:/ {print $2}'";
            FILE* p = popen(cmd.c_str(), "r");
            int pages = 0;
            if (p && std::fscanf(p, "%d", &pages) != 1) pages = 0;
            if (p) pclose(p);
            auto mem = memory();
            std::printf("%-18s %8.2f %6d %8.1f %8.1f %8.1f %8.1f\n", name.c_str(), s, pages, heap_mb,
                        mem["VmHWM"], mem["RssFile"], mem["RssAnon"]);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
