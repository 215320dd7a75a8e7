// A second program writing to the same book, for the tests that run real processes side by
// side: `book_child MODE BOOK SECONDS [SEED]` (QUORVEL_FIN_DB is set to BOOK).
//
//   churn    posts, voids and imports pairs of entries whose effects cancel on the figures
//            the parent checks (see ChurnPair), until SECONDS have passed;
//   post     posts income and invoices in a loop, printing "done <journal id> <number>" once
//            each has committed, for the parent to kill at any moment;
//   writers  posts as fast as it can for SECONDS; prints "posted N busy B failed F".
//
// It prints "ready" once the book is open, and every line is flushed at once.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "churn.h"
#include "store/store.h"

using namespace core;
using namespace testing_support;
using Steady = std::chrono::steady_clock;

namespace {

Id code(const std::string& c) { return required_account(c).id; }

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Another writer kept the book: a book file's lock, or a server's writes that kept winning.
bool busy(const std::exception& e) {
    const std::string what = e.what();
    return what.find("Another program is writing") != std::string::npos ||
           what.find("Another workstation changed the book") != std::string::npos;
}

int churn(double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cents(1, 99999);
    std::vector<std::pair<Id, Id>> posted;
    const std::string csv = std::string(std::getenv("QUORVEL_FIN_DB")) + ".churn.csv";
    auto end = Steady::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (Steady::now() < end) {
        double x = cents(rng) / 100.0;
        int what = static_cast<int>(rounds++ % 4);
        try {
            if (what == 3 && posted.size() > 2) {  // void an earlier pair, both at once
                auto [a, b] = posted[rng() % posted.size()];
                tx([&] {
                    if (q1("SELECT voided FROM journal WHERE id = ?", {a})->i("voided") == 0) {
                        void_journal(a);
                        void_journal(b);
                    }
                });
            } else if (what == 2) {  // an import of the pair's two rows, one scope
                std::ofstream(csv) << churn_csv(x);
                import_transactions_csv(csv);
            } else {
                posted.push_back(tx([&] { return post_churn_pair(x); }));
            }
        } catch (const std::exception& e) {
            if (!busy(e)) {
                say(std::string("error ") + e.what());
                return 1;
            }
        }
    }
    say("rounds " + std::to_string(rounds));
    return 0;
}

int post_loop(unsigned seed) {
    std::mt19937 rng(seed);
    Id bank = code("1010"), sales = code("4000"), services = code("4010");
    for (long n = 0;; ++n) {
        Money x = Money::from_units(static_cast<std::int64_t>(rng() % 100000 + 1) * 100);
        if (n % 2 == 0) {
            Id j = record_income("2026-05-01", x, sales, bank, "kill test");
            say("done " + std::to_string(j) + " -");
        } else {
            Id doc = tx([&] {  // the number and the invoice commit together
                return create_invoice("2026-05-02", std::nullopt, x, services, x.times(0.18).cents(),
                                      "", next_invoice_number());
            });
            auto row = q1("SELECT number, journal_id FROM documents WHERE id = ?", {doc});
            say("done " + std::to_string(row->i("journal_id")) + " " + row->s("number"));
        }
    }
}

int writers(double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    Id bank = code("1010"), cash = code("1000"), sales = code("4000"), rent = code("5300");
    long posted = 0, refused = 0, failed = 0;
    auto end = Steady::now() + std::chrono::duration<double>(seconds);
    for (long n = 0; Steady::now() < end; ++n) {
        Money x = Money::from_units(static_cast<std::int64_t>(rng() % 100000 + 1) * 100);
        try {
            switch (n % 4) {
                case 0: record_income("2026-05-01", x, sales, bank, "writer"); break;
                case 1: record_expense("2026-05-01", x, rent, cash, "writer"); break;
                case 2:
                    tx([&] {
                        return create_invoice("2026-05-02", std::nullopt, x, sales, 0, "",
                                              next_invoice_number());
                    });
                    break;
                default:
                    post_journal("2026-05-03", "writer", {{bank, x, 0, ""}, {cash, 0, x, ""}});
            }
            ++posted;
        } catch (const std::exception& e) {
            if (busy(e)) {
                ++refused;
            } else {
                ++failed;
                say(std::string("error ") + e.what());
            }
        }
    }
    say("posted " + std::to_string(posted) + " busy " + std::to_string(refused) + " failed " +
        std::to_string(failed));
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: book_child churn|post|writers BOOK SECONDS [SEED]\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    setenv("QUORVEL_FIN_DB", argv[2], 1);
    setenv("TZ", "Africa/Kampala", 1);
    double seconds = std::atof(argv[3]);
    unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1u;
    try {
        connect();
        say("ready");
        if (mode == "churn") return churn(seconds, seed);
        if (mode == "post") return post_loop(seed);
        if (mode == "writers") return writers(seconds, seed);
    } catch (const std::exception& e) {
        say(std::string("error ") + e.what());
        return 1;
    }
    return 2;
}
