// The benchmark book generator. Events are generated in date order across five years;
// the mix follows a busy agribusiness: credit sales with VAT and their payments, supplier
// bills, cash income and expenses, transfers, monthly payroll and VAT remittances, weekly
// stock movements, a few corrections that are voided, and yearly budgets.
#include "book_gen.h"
#include "store/store.h"
#include "store/store_sqlite.h"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <unistd.h>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace bench {

namespace {

// A generated figure as the amount the engine takes (the same amount the book always held).
core::Money amt(double v) { return *core::Money::of(v); }

// Bump when the generated book changes, so stale cache files are not reused.
constexpr int GENERATOR_VERSION = 3;

// stock_day picks by position and list length, so a changed list changes the random choice of item
// and calls for a new generator version.
const char* const ITEMS[] = {"Maize", "Beans", "Coffee (kiboko)", "Groundnuts",
                             "Sorghum", "Cassava flour", "Sunflower seed", "Soya beans"};

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    // The state moves by a fixed odd step and wraps modulo 2^64, which is defined for unsigned
    // values; the shifts and multiplications then mix a copy of it.
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero: zero would divide by zero and a negative n would
    // turn into a huge unsigned one.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
    // chance(70) is true for the draws 0 to 69.
    bool chance(int percent) { return below(100) < percent; }
    // A whole-shilling amount between lo and hi thousands.
    double thousands(long lo, long hi) { return 1000.0 * (lo + below(hi - lo + 1)); }
    // The same with shillings and cents below the thousand (receipts, weighed produce).
    double exact(long lo, long hi) { return core::round2(thousands(lo, hi) + below(100000) / 100.0); }

private:
    // Each draw advances this one state, so adding, dropping or moving a draw changes all the
    // events after it.
    std::uint64_t s_;
};

// Reads fixed positions, so month and day need their leading zeros.
sys_days parse_day(const std::string& iso) {
    int y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)),
        d = std::stoi(iso.substr(8, 2));
    return sys_days(year(y) / month(m) / day(d));
}

std::string iso(sys_days d) {
    year_month_day ymd(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

core::Id id_of(const char* code) { return core::required_account(code).id; }

// Weights are relative shares; they need not add up to 100.
struct Weighted {
    core::Id id;
    int weight;
};

// Takes each weight off the draw until it falls inside one. With weights 60, 25 and 15, a draw of
// 70 passes the first, becomes 10 and lands in the second.
core::Id pick(Rng& rng, const std::vector<Weighted>& choices) {
    int total = 0;
    for (const auto& c : choices) total += c.weight;
    long r = rng.below(total);
    for (const auto& c : choices) {
        if (r < c.weight) return c.id;
        r -= c.weight;
    }
    return choices.back().id;
}

// What remains due after any part payment, so the late payment settles the document exactly.
struct OpenInvoice {
    core::Id doc;
    double owed;
};

struct Item {
    core::Id id;
    double qty;
};

class Generator {
public:
    Generator(long target, std::uint64_t seed) : target_(target), rng_(seed) {}

    long run() {
        setup();
        const sys_days first = parse_day(FIRST_DAY), last = parse_day(LAST_DAY);
        const long span = (last - first).count();
        while (lines_ < target_) {
            // Multiplies before dividing, as the fraction alone would round to zero. The span is
            // 1809 days, so 150,000 of 300,000 lines gives day 904, 2024-06-23. The count only
            // grows, so event dates never go back.
            sys_days today = first + days(span * lines_ / target_);
            on_new_day(today);
            one_event(today);
        }
        return lines_;
    }

private:
    void setup() {
        // transfer relies on the order here: position 1 must be a cash account other than the
        // bank.
        cash_ = {{id_of("1010"), 60}, {id_of("1000"), 25}, {id_of("1020"), 15}};
        bank_ = id_of("1010");
        income_ = {{id_of("4000"), 40}, {id_of("4010"), 40}, {id_of("4020"), 12},
                   {id_of("4100"), 3},  {id_of("4200"), 5}};
        expense_ = {{id_of("5000"), 10}, {id_of("5010"), 20}, {id_of("5020"), 20},
                    {id_of("5200"), 8},  {id_of("5300"), 15}, {id_of("5400"), 8},
                    {id_of("5500"), 6},  {id_of("5600"), 5},  {id_of("5700"), 4},
                    {id_of("5900"), 4}};
        payable_ = id_of("2000");
        vat_ = id_of("2100");
        // 300,000 lines allow 10,000 open invoices, 30,000 lines allow 1,000.
        open_target_ = std::min(10000L, target_ / 30);
        add_contacts();
        add_staff();
        add_items();
        // Capital and loan come before any event and count two lines each, so the loop starts at
        // four.
        post(core::record_capital(FIRST_DAY, 50'000'000, bank_), 2);
        post(core::record_loan(FIRST_DAY, 20'000'000, bank_), 2);
    }

    void add_contacts() {
        const long customers = 100 + target_ / 3000, suppliers = 40 + target_ / 10000;
        char name[64];
        for (long i = 0; i < customers; ++i) {
            std::snprintf(name, sizeof name, "Customer %05ld", i + 1);
            customers_.push_back(core::add_contact(name, "Customer", "", "", tin(i)));
        }
        for (long i = 0; i < suppliers; ++i) {
            std::snprintf(name, sizeof name, "Supplier %05ld", i + 1);
            // Supplier numbers start at index 50000, far above the customer indexes of the usual
            // book sizes, so the two ranges do not meet.
            suppliers_.push_back(core::add_contact(name, "Supplier", "", "", tin(50000 + i)));
        }
    }

    static std::string tin(long i) { return std::to_string(1000000000L + i * 7919); }

    void add_staff() {
        const long staff = 5 + target_ / 100000;
        for (long e = 0; e < staff; ++e)
            core::add_employee("Staff " + std::to_string(e + 1), e == 0 ? "Manager" : "Farm hand",
                               400'000 + 50'000 * (e % 12));
    }

    void add_items() {
        for (const char* name : ITEMS) items_.push_back({core::add_item(name, "kg", 1500), 0});
    }

    void add_budgets(int year) {
        const std::string y = std::to_string(year);
        for (const auto& w : income_) core::set_budget(w.id, y, amt(30'000'000.0 * w.weight));
        for (const auto& w : expense_) core::set_budget(w.id, y, amt(20'000'000.0 * w.weight));
    }

    // Purchases, drying and grading (production) and sales of produce; no journal lines.
    void stock_day(sys_days d) {
        Item& it = items_[rng_.below(static_cast<long>(items_.size()))];
        const std::string day = iso(d);
        double bought = 100.0 * (1 + rng_.below(20));
        core::record_stock_move(it.id, "Purchase", bought, amt(1000.0 + 10 * rng_.below(100)),
                                "Bought from farmers", day);
        double made = 50.0 * (1 + rng_.below(10));
        core::record_stock_move(it.id, "Production", made, 0, "Dried and graded", day);
        it.qty += bought + made;
        double sold = std::min(it.qty, 100.0 * (1 + rng_.below(25)));
        if (sold > 0) core::record_stock_move(it.id, "Sale", sold, 0, "Delivered", day);
        it.qty -= sold;
    }

    // Monthly payroll and VAT remittance for the month just ended; yearly budgets.
    void on_new_day(sys_days d) {
        // Called before every event, often several times for the same day, so each part below
        // checks for itself whether it is due.
        year_month_day ymd(d);
        int m = static_cast<int>(ymd.year()) * 12 + static_cast<int>(unsigned(ymd.month()));
        if (month_ == 0) month_ = m;
        // A small book can jump over several months between two events; each one skipped is still
        // closed. The month of the last event stays open, as no later date follows it.
        while (month_ < m) {
            close_month(month_);
            ++month_;
        }
        int y = static_cast<int>(ymd.year());
        if (y != budget_year_) add_budgets(budget_year_ = y);
        // The first call qualifies because the field starts at the 1970 epoch.
        if (d >= next_stock_day_) {
            stock_day(d);
            next_stock_day_ = d + days(3);
        }
    }

    void close_month(int ym) {
        // Undoes year * 12 + month. December 2022 is 24276; taking one off first gives 2022 and
        // month 12, where a plain division would give 2023 and month 0.
        int y = (ym - 1) / 12, mo = (ym - 1) % 12 + 1;
        char period[16];
        std::snprintf(period, sizeof period, "%04d-%02d", y, mo);
        payroll(period);
        remit_vat(period);
    }

    void payroll(const std::string& period) {
        // Three lines are counted for each unit of the number run_payroll returns.
        lines_ += 3L * core::run_payroll(period);
    }

    void remit_vat(const std::string& period) {
        double due = core::round2(month_vat_);
        month_vat_ = 0;
        if (due <= 0) return;
        post(core::record_vat_payment(period + "-28", amt(due), bank_), 2);
    }

    void one_event(sys_days d) {
        // One draw splits the events 30% invoices, 15% bills, 20% income, 25% expenses, 5%
        // transfers and 5% manual entries.
        long r = rng_.below(100);
        if (r < 30)
            invoice(d);
        else if (r < 45)
            bill(d);
        else if (r < 65)
            income(d);
        else if (r < 90)
            expense(d);
        else if (r < 95)
            transfer(d);
        else
            manual(d);
    }

    void invoice(sys_days d) {
        double net = rng_.exact(50, 4000);
        double vat = rng_.chance(70) ? core::round2(net * 0.18) : 0;
        const std::string day = iso(d);
        core::Id customer = customers_[rng_.below(static_cast<long>(customers_.size()))];
        core::Id doc = core::create_invoice(day, customer, amt(net), pick(rng_, income_), amt(vat),
                                            iso(d + days(30)), core::next_invoice_number(),
                                            "Produce delivery");
        lines_ += vat != 0 ? 3 : 2;
        month_vat_ += vat;
        double total = core::round2(net + vat);
        if (rng_.chance(50))
            hold_open(doc, total);
        else
            pay(doc, total, d + days(7 + rng_.below(50)));
    }

    // Slow payers: up to open_target_ invoices stay unpaid (a quarter part-paid); the
    // oldest is paid late when the pool is full.
    void hold_open(core::Id doc, double total) {
        if (rng_.chance(25)) {
            double part = core::round2(total / 2);
            pay(doc, part, current_day());
            // The rest is found by subtraction, so both parts add up to the total even when half
            // of it was rounded.
            total = core::round2(total - part);
        }
        pool_.push_back({doc, total});
        if (static_cast<long>(pool_.size()) <= open_target_) return;
        // Copied, because a reference would dangle after pop_front.
        OpenInvoice late = pool_.front();
        pool_.pop_front();
        pay(late.doc, late.owed, current_day());
    }

    void pay(core::Id doc, double amount, sys_days when) {
        core::pay_document(doc, amt(amount), pick(rng_, cash_), clamp(when));
        lines_ += 2;
    }

    void bill(sys_days d) {
        double net = rng_.exact(20, 3000);
        double vat = rng_.chance(50) ? core::round2(net * 0.18) : 0;
        core::Id supplier = suppliers_[rng_.below(static_cast<long>(suppliers_.size()))];
        core::Id doc = core::create_bill(iso(d), supplier, amt(net), pick(rng_, expense_), amt(vat),
                                         iso(d + days(30)), "SB-" + std::to_string(++bills_),
                                         "Supplies");
        lines_ += vat != 0 ? 3 : 2;
        month_vat_ -= vat;
        if (rng_.chance(90)) pay(doc, core::round2(net + vat), d + days(5 + rng_.below(40)));
    }

    void income(sys_days d) {
        double amount = rng_.exact(10, 2000);
        core::Id jid = post(core::record_income(iso(d), amt(amount), pick(rng_, income_),
                                                pick(rng_, cash_), "Cash sale"),
                            2);
        if (rng_.chance(1)) core::void_journal(jid);
    }

    void expense(sys_days d) {
        double amount = rng_.exact(5, 1500);
        core::Id jid = post(core::record_expense(iso(d), amt(amount), pick(rng_, expense_),
                                                 pick(rng_, cash_), "Farm expense"),
                            2);
        if (rng_.chance(1)) core::void_journal(jid);
    }

    void transfer(sys_days d) {
        core::Id from = pick(rng_, cash_), to = pick(rng_, cash_);
        if (from == to) to = from == bank_ ? cash_[1].id : bank_;
        double amount = rng_.thousands(100, 5000);
        post(core::record_transfer(iso(d), amt(amount), from, to), 2);
    }

    // A split expense posted by hand: two costs, part paid from the bank, part on credit.
    void manual(sys_days d) {
        double a = rng_.exact(10, 800), b = rng_.thousands(10, 800);
        double paid = core::round2((a + b) * 0.6);
        post(core::post_journal(iso(d), "Field operations",
                                {{pick(rng_, expense_), amt(a), 0, ""},
                                 {pick(rng_, expense_), amt(b), 0, ""},
                                 {bank_, 0, amt(paid), ""},
                                 {payable_, 0, amt(core::round2(a + b - paid)), ""}}),
             4);
    }

    // Payments are dated weeks after their document, so late ones are held at the last day of the
    // book.
    std::string clamp(sys_days d) const {
        static const sys_days last = parse_day(LAST_DAY);
        return iso(d > last ? last : d);
    }

    // Same formula as in run, but lines_ may already include the present event, so the result can
    // be a little later than its day.
    sys_days current_day() const {
        const sys_days first = parse_day(FIRST_DAY), last = parse_day(LAST_DAY);
        return first + days((last - first).count() * lines_ / target_);
    }

    // The engine call has already run as the argument; this only adds the line count the caller
    // states and hands the id on. A wrong count would shift every later date.
    core::Id post(core::Id jid, long lines) {
        lines_ += lines;
        return jid;
    }

    long target_;
    Rng rng_;
    long lines_ = 0;
    int month_ = 0;
    int budget_year_ = 0;
    long bills_ = 0;
    sys_days next_stock_day_{};
    std::vector<Item> items_;
    long open_target_ = 0;
    double month_vat_ = 0;
    std::vector<Weighted> cash_, income_, expense_;
    core::Id bank_ = 0, payable_ = 0, vat_ = 0;
    std::vector<core::Id> customers_, suppliers_;
    std::deque<OpenInvoice> pool_;
};

// A variable set to nothing counts as unset.
std::string env_or(const char* name, const std::string& def) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : def;
}

void select_book(const std::string& path) {
    // The old connection goes first, then the path is changed, then init_db opens the book at the
    // new path.
    core::close_db();
    setenv("QUORVEL_FIN_DB", path.c_str(), 1);
    core::init_db();
}

void build_book(const std::string& path, long target_lines) {
    // a private name while building: two programs building the same book do not collide
    std::string part = path + ".part" + std::to_string(getpid());
    fs::remove(part);
    select_book(part);
    // A large page cache for the build only; the benchmarks run with the default.
    core::sql::script("PRAGMA cache_size = -262144");
    generate_book(target_lines);
    // Closed before the rename, so the final name only appears once generation has finished. An
    // exception earlier leaves that name absent and the next start builds again.
    core::close_db();
    fs::rename(part, path);
}

}  // namespace

void pin_environment() {
    setenv("TZ", "Africa/Kampala", 1);
    // Makes the C library read the new TZ, which mktime below depends on.
    tzset();
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    setenv("QUORVEL_FIN_ADMIN_PASSWORD", "bench", 1);
    std::tm tm{};
    std::istringstream in(CLOCK_NOW);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    // Leaves it to mktime to work out daylight saving for the zone.
    tm.tm_isdst = -1;
    auto tp = system_clock::from_time_t(std::mktime(&tm));
    core::set_clock([tp] { return tp; });
}

long size_from_env(long fallback) {
    std::string v = env_or("QUORVEL_BENCH_LINES", "");
    if (v.empty()) return fallback;
    long mult = 1;
    char last = static_cast<char>(std::tolower(static_cast<unsigned char>(v.back())));
    if (last == 'k') mult = 1000;
    if (last == 'm') mult = 1000000;
    if (mult != 1) v.pop_back();
    // "300k" gives 300 * 1000. Text without leading digits makes stol throw.
    long n = std::stol(v) * mult;
    if (n <= 0) throw std::runtime_error("QUORVEL_BENCH_LINES must be above zero");
    return n;
}

std::string cache_dir() {
    std::string dir = env_or("QUORVEL_BENCH_CACHE", "");
    if (dir.empty()) {
        std::string base = env_or("XDG_CACHE_HOME", env_or("HOME", "/tmp") + "/.cache");
        dir = base + "/quorvel-bench";
    }
    fs::create_directories(dir);
    return dir;
}

long generate_book(long target_lines, std::uint64_t seed) {
    return core::tx([&] { return Generator(target_lines, seed).run(); });
}

BookInfo open_cached_book(long target_lines) {
    // Pinned before building as well as opening, so generation runs under the same clock as the
    // benchmarks.
    pin_environment();
    // Version and size are both in the name, so "300k" and "300000" share one file and a version
    // bump leads to a new one.
    std::string path = cache_dir() + "/book-v" + std::to_string(GENERATOR_VERSION) + "-" +
                       std::to_string(target_lines) + ".db";
    if (!fs::exists(path)) build_book(path, target_lines);
    // Needed after a build too, since build_book closes its connection.
    select_book(path);
    return describe_open_book();
}

BookInfo describe_open_book() {
    BookInfo info;
    info.path = core::db_path();
    info.lines = core::q1("SELECT COUNT(*) AS n FROM journal_lines")->i("n");
    info.open_invoices =
        core::q1("SELECT COUNT(*) AS n FROM documents WHERE doctype = 'Invoice' "
                 "AND status NOT IN ('Paid', 'Void', 'Converted') AND total - paid > 0.005")
            ->i("n");
    auto busiest = core::q1(
        "SELECT l.account_id AS id, COUNT(*) AS n FROM journal_lines l "
        "JOIN accounts a ON a.id = l.account_id WHERE a.is_cash = 1 "
        "GROUP BY l.account_id ORDER BY n DESC, l.account_id LIMIT 1");
    info.busiest_cash = busiest ? busiest->i("id") : core::required_account("1010").id;
    return info;
}

std::string import_csv(const std::string& dir, long rows) {
    std::string path = dir + "/import-" + std::to_string(rows) + ".csv";
    if (fs::exists(path)) return path;
    const char* income[] = {"4000", "4010", "4020", "4200"};
    const char* expense[] = {"5010", "5020", "5300", "5400", "5600"};
    const char* cash[] = {"1010", "1000", "1020", ""};
    std::ofstream out(path + ".part", std::ios::binary);
    out << "date,kind,amount,account_code,cash_code,memo\r\n";
    for (long i = 0; i < rows; ++i) {
        bool in = i % 5 < 2;
        long amount = 1000 * (5 + (i * 7919) % 1500);
        char date[16];
        std::snprintf(date, sizeof date, "2026-%02ld-%02ld", 1 + i % 12, 1 + i % 28);
        out << date << ',' << (in ? "income" : "Expense") << ',';
        if (i % 7 == 0)
            out << '"' << amount / 1000 << ",000\"";
        else
            out << amount;
        out << ',' << (in ? income[i % 4] : expense[i % 5]) << ',' << cash[i % 4] << ','
            << (in ? "Market sale " : "Field cost ") << i << "\r\n";
    }
    out.close();
    fs::rename(path + ".part", path);
    return path;
}


}  // namespace bench
