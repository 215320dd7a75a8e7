// Mobile-money statements of 100,000 rows (QUORVEL_BENCH_STATEMENT_ROWS changes the number)
// posted to the mobile-money account of a fresh copy of the cached 30k-line book: first once as a
// user would, the built `quorvel` as its own process (wall time, CPU time and peak resident
// memory printed), then in process (the median over the repetitions and the peak heap use).
// The statements are an Airtel CSV export (credits and debits with fees) and an MTN XLSX float
// statement (signed amounts with fees, taxes and commissions, dates as serial numbers, every
// text a shared string), each with a running balance and one row every five minutes; they are
// written once into the cache folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "xlsx_writer.h"

namespace fs = std::filesystem;

namespace {

long rows_wanted() {
    const char* v = std::getenv("QUORVEL_BENCH_STATEMENT_ROWS");
    long n = v && *v ? std::atol(v) : 100000;
    return n > 0 ? n : 100000;
}

// Cents as "1,234.50".
std::string grouped(long long cents) {
    std::string whole = std::to_string(cents / 100), out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    const int c = static_cast<int>(cents % 100);
    return out + '.' + static_cast<char>('0' + c / 10) + static_cast<char>('0' + c % 10);
}

// "DD-MM-YY hh:mm AM" of the minute `m` after 2025-09-01 00:00.
std::string when(long m) {
    using namespace std::chrono;
    const year_month_day d{sys_days{2025y / September / 1} + days{m / (24 * 60)}};
    const long minute = m % (24 * 60);
    const int hour = static_cast<int>(minute / 60), min = static_cast<int>(minute % 60);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02d %02d:%02d %s", static_cast<unsigned>(d.day()),
                  static_cast<unsigned>(d.month()), static_cast<int>(d.year()) % 100, hour % 12 == 0 ? 12 : hour % 12,
                  min, hour < 12 ? "AM" : "PM");
    return buf;
}

std::string statement_csv(const std::string& dir, long rows) {
    const std::string path = dir + "/airtel-statement-v1-" + std::to_string(rows) + ".csv";
    if (fs::exists(path)) return path;
    std::ofstream out(path + ".part", std::ios::binary);
    out << "\xEF\xBB\xBF" "Customer Name,JANE FARMS\r\nMobile Number,752000111\r\n"
        << "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\r\n";
    long long balance = 100000000;  // 1,000,000.00 opening
    for (long i = 0; i < rows; ++i) {
        const bool credit = i % 3 != 2;
        const long long amount = credit ? 1000000 + (i % 7) * 2500 : 1500000 + (i % 11) * 1000;
        const long long fee = credit ? 0 : 50000;
        const bool failed = i % 97 == 0;
        if (!failed) balance += credit ? amount : -amount - fee;
        const std::string phone = std::to_string(700000000 + (i * 7919) % 99999999);
        out << (137100000000LL + i) << ',' << when(i * 5) << ",\""
            << (credit ? "Received From " : "Sent Money to ") << phone << " , FARMER " << (i % 500) << "\","
            << (failed ? "Failed" : "Success") << ",\"" << grouped(amount) << "\"," << (credit ? "Credit" : "Debit")
            << ',' << grouped(fee) << ",\"" << grouped(balance) << "\"\r\n";
    }
    out.close();
    fs::rename(path + ".part", path);
    return path;
}

std::string statement_xlsx(const std::string& dir, long rows) {
    const std::string path = dir + "/mtn-statement-v1-" + std::to_string(rows) + ".xlsx";
    if (fs::exists(path)) return path;
    std::vector<std::vector<std::string>> sheet = {
        {"Date / Time", "Transaction ID", "Transaction Type", "Amount", "From Account", "To Account", "Fee", "TAX",
         "Commision Amount", "Commision Receiving No.", "Commision Balance", "Float Balance", "Status"}};
    sheet.reserve(static_cast<std::size_t>(rows) + 1);
    long long balance = 1000000, commission = 0;  // whole shillings
    auto number = [](long long v) { return "=" + std::to_string(v); };
    for (long i = 0; i < rows; ++i) {
        const bool credit = i % 3 != 2, failed = i % 97 == 0, agent = i % 5 == 0;
        const long long amount = credit ? 10000 + (i % 7) * 25 : 15000 + (i % 11) * 10;
        const long long fee = credit ? 0 : 500, tax = credit ? 0 : amount / 200, earned = agent && !failed ? 100 : 0;
        if (!failed) balance += credit ? amount : -amount - fee - tax;
        commission += earned;
        char when[32];
        std::snprintf(when, sizeof when, "@%.10f", 45901.0 + static_cast<double>(i * 5) / 1440.0);
        const std::string shop = "256700000001", other = std::to_string(256700000000LL + (i * 7919) % 99999999);
        sheet.push_back({when, "MP" + std::to_string(9100000000LL + i), credit ? "TRANSFER" : "BILL PAYMENT",
                         number(credit ? amount : -amount), credit ? other : shop, credit ? shop : other, number(fee),
                         number(tax), earned ? number(earned) : "", earned ? shop : "", earned ? number(commission) : "",
                         number(balance), failed ? "Failed" : "Successful"});
    }
    testing_support::write_xlsx(path + ".part", sheet);
    fs::rename(path + ".part", path);
    return path;
}

// The built program posts the statement, as a user's command would.
void whole_process(const std::string& book, const std::string& csv, long rows) {
    const std::string copy = bench::cache_dir() + "/statement-run.db";
    fs::copy_file(book, copy, fs::copy_options::overwrite_existing);
    setenv("QUORVEL_FIN_PASSWORD", "bench", 1);
    setenv("QUORVEL_TODAY", "2026-12-20T09:00:00", 1);
    std::vector<std::string> command = {QUORVEL_CLI_PATH, "--book", copy, "--user", "admin", "import",
                                        "transactions", csv, "--account", "1020"};
    const bench::ProcessUse use = bench::run_process(command, true);
    fs::remove(copy);
    std::printf("statement of %ld rows, whole process: %.2f s wall, %.2f s CPU, peak %.1f MB resident, exit %d\n",
                rows, use.wall, use.cpu, use.peak_mb, use.exit);
    if (use.exit != 0) std::exit(1);
}

void BM_import_statement(benchmark::State& state, std::string base, std::string path, std::string layout,
                         long rows) {
    const std::string copy = fs::path(base).parent_path() / "statement-run.db";
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        core::close_db();
        fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
        setenv("QUORVEL_FIN_DB", copy.c_str(), 1);
        core::init_db();
        const core::Id cash = core::account_by_code("1020")->id, in = core::account_by_code("4200")->id,
                       out = core::account_by_code("5900")->id;
        state.ResumeTiming();
        bench::HeapMeter meter;
        auto report = core::import_statement_transactions(path, layout, cash, in, out);
        peak = std::max(peak, meter.peak_bytes());
        if (report.posted + static_cast<long>(report.skipped.size()) != rows)
            state.SkipWithError("rows went missing");
    }
    state.counters["heap_MB"] = static_cast<double>(peak) / (1 << 20);
    core::close_db();
    fs::remove(copy);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = rows_wanted();
    auto book = bench::open_cached_book(bench::size_from_env(30000));
    core::close_db();
    const std::pair<std::string, std::string> statements[] = {
        {statement_csv(bench::cache_dir(), rows), "airtel-money"},
        {statement_xlsx(bench::cache_dir(), rows), "mtn-momo"}};
    std::printf("book %s: %ld lines\n", book.path.c_str(), book.lines);
    for (const auto& [path, layout] : statements) {
        std::printf("%s statement %s (%.1f MB)\n", layout.c_str(), path.c_str(),
                    static_cast<double>(fs::file_size(path)) / (1 << 20));
        whole_process(book.path, path, rows);
        benchmark::RegisterBenchmark(("import_statement_transactions/" + layout + "/" + std::to_string(rows)).c_str(),
                                     BM_import_statement, book.path, path, layout, rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(bench::repetitions())
            ->ReportAggregatesOnly(true);
    }
    return bench::run(argc, argv);
}
