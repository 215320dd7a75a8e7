// Writing report PDFs through the PDF module on a cached book of QUORVEL_BENCH_LINES journal
// lines (default 300k): the wall time of each report's PDF, its pages and the process's peak
// resident memory after it (each report in a child process of its own, so every figure is
// that report's own peak). Usage: bench_pdf [report …] (default: the aged debtors, the trial
// balance, the credit-readiness summary and the year's general ledger of the busiest account).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "pdf_load.h"

int main(int argc, char** argv) {
    auto book = bench::open_cached_book(bench::size_from_env(300000));
    std::string code;
    for (const auto& a : core::accounts(false))
        if (a.i("id") == book.busiest_cash) code = a.s("code");
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty()) names = {"aged-debtors", "trial-balance", "credit-readiness", "ledger"};
    std::printf("book %s: %ld lines, %ld open invoices\n", book.path.c_str(), book.lines,
                book.open_invoices);
    std::printf("%-18s %10s %8s %12s\n", "report", "seconds", "pages", "peak RSS MB");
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
            auto start = std::chrono::steady_clock::now();
            std::string path = loaded.module->report_pdf(name, r, {});
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string cmd = "pdfinfo '" + path + "' | awk '/^Pages:/ {print $2}'";
            FILE* p = popen(cmd.c_str(), "r");
            int pages = 0;
            if (p && std::fscanf(p, "%d", &pages) != 1) pages = 0;
            if (p) pclose(p);
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            std::printf("%-18s %10.2f %8d %12.1f\n", name.c_str(), s, pages, u.ru_maxrss / 1024.0);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
