// Money's arithmetic, rounding and text, case by case, and refusals at the edge of its range.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "book_fixture.h"
#include "error_text.h"
#include "quorvel.h"

using namespace core;
using testing_support::error_of;

namespace {

Money u(std::int64_t units) { return Money::from_units(units); }
Money m(const char* text) { return *Money::parse(text); }

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

TEST(Money, ProductsAndQuotientsRoundOnceHalfAwayFromZeroToTheUnit) {
    struct Case {
        const char* what;
        Money amount;
        double factor;
        bool divide;
        Money expected;
    };
    const Case cases[] = {
        {"half a unit up", u(1), 0.5, false, u(1)},
        {"half a unit down on the negative side", u(-1), 0.5, false, u(-1)},
        {"below half a unit", u(1), 0.4999, false, u(0)},
        {"18% of an odd amount", m("12345.25"), 0.18, false, m("2222.145")},
        {"18% of one shilling-and-a-unit", m("0.0001"), 0.18, false, u(0)},
        {"a decimal rate is exact, not its binary neighbour", m("1000"), 0.1, false, m("100")},
        {"negative rate", m("100"), -0.05, false, m("-5")},
        {"FX: 125.37 dollars at 3,712.45", m("125.37"), 3712.45, false, m("465429.8565")},
        {"FX: 0.01 euro at 4,100.333", m("0.01"), 4100.333, false, m("41.0033")},
        // 3333.3333 × 2.5 = 8333.33325: the half unit goes away from zero
        {"2.5 kg at 3,333.3333", m("3333.3333"), 2.5, false, m("8333.3333")},
        {"a third of 100", m("100"), 3, true, m("33.3333")},
        {"two thirds of 100 (…6667 rounds up)", m("200"), 3, true, m("66.6667")},
        {"a negative half unit in a quotient", u(-1), 2, true, u(-1)},
        {"monthly depreciation: 5,000,000 over 60", m("5000000"), 60, true, m("83333.3333")},
        {"the largest amount times one", m("9999999999999.99"), 1, false, m("9999999999999.99")},
        {"the largest amount times 18%", m("9999999999999.99"), 0.18, false,
         m("1799999999999.9982")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Money got = c.divide ? c.amount.divided(c.factor) : c.amount.times(c.factor);
        EXPECT_EQ(got, c.expected) << got.exact_text();
    }
}

TEST(Money, WeightedAveragesRoundOnce) {
    // rounding 12000.5 × 0.00001 first would lose the half shilling
    EXPECT_EQ(Money::average(m("12000.5"), 0, m("12000.5"), 0.00001), m("12000.5"));
    // (31 × 0 + 1 × 1) / 32 = 0.03125
    EXPECT_EQ(Money::average(m("0"), 31, m("1"), 1), m("0.0313"));
    EXPECT_EQ(error_of([] { (void)Money::average(m("1"), 1, m("1"), -1); }),
              "An amount cannot be divided by zero.");
}

TEST(Money, CentsRoundHalfAwayFromZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234.005", "1234.01"}, {"-1234.005", "-1234.01"}, {"1234.0049", "1234"},
        {"2222.145", "2222.15"}, {"0.0050", "0.01"},        {"-0.0049", "0"},
        {"7", "7"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(m(in).cents(), m(out)) << in;
}

TEST(Money, AdditionIsExactWhereDoublesDrift) {
    EXPECT_EQ(m("0.1") + m("0.2"), m("0.3"));
    // one unit on three trillion: a double has no room for it
    EXPECT_EQ(m("3000000000000") + u(1) - m("3000000000000"), u(1));
    EXPECT_EQ(-m("12.5"), m("-12.5"));
    EXPECT_LT(m("-0.0001"), Money());
    EXPECT_EQ(m("-3.25").abs(), m("3.25"));
}

TEST(Money, OverflowIsRefusedNeverWrapped) {
    const std::string too_large = "The amount is too large: ";
    EXPECT_EQ(error_of([] { (void)(u(MAX) + u(1)); }).rfind(too_large, 0), 0u);
    EXPECT_EQ(error_of([] { (void)(u(MIN) - u(1)); }).rfind(too_large, 0), 0u);
    EXPECT_EQ(error_of([] { (void)-u(MIN); }).rfind(too_large, 0), 0u);
    EXPECT_EQ(error_of([] { (void)m("9999999999999.99").times(1e6); }).rfind(too_large, 0), 0u);
    EXPECT_EQ(error_of([] { (void)Money::whole(MAX / 1000); }).rfind(too_large, 0), 0u);
    EXPECT_EQ(error_of([] { (void)m("1").divided(0); }), "An amount cannot be divided by zero.");
    EXPECT_EQ(error_of([] { (void)m("1").times(std::numeric_limits<double>::quiet_NaN()); }),
              "The rate is not a usable number.");
    // what just fits is exact: the sum, and the top amount rounded to the cent
    EXPECT_EQ((u(MAX - 1) + u(1)).units(), MAX);
    EXPECT_EQ(u(MAX - 10).cents().units(), MAX - 7);
}

TEST(Money, TextIsTodaysMoneyText) {
    struct Case {
        const char* amount;
        const char* fixed2;
        const char* grouped;
        const char* shown;  // money() without the currency
    };
    const Case cases[] = {
        {"0", "0.00", "0.00", "0"},
        {"1234.5", "1234.50", "1,234.50", "1,234.50"},
        // half a cent shows as it is posted: away from zero
        {"1234.005", "1234.01", "1,234.01", "1,234.01"},
        {"-1234.005", "-1234.01", "-1,234.01", "-1,234.01"},
        {"1234.015", "1234.02", "1,234.02", "1,234.02"},
        {"-0.004", "0.00", "0.00", "0"},
        {"-1234567.891", "-1234567.89", "-1,234,567.89", "-1,234,567.89"},
        {"3000000000000", "3000000000000.00", "3,000,000,000,000.00", "3,000,000,000,000"},
        {"9999999999999.99", "9999999999999.99", "9,999,999,999,999.99", "9,999,999,999,999.99"},
        {"99.996", "100.00", "100.00", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(m(c.amount).fixed2(), c.fixed2);
        EXPECT_EQ(m(c.amount).grouped(), c.grouped);
        EXPECT_EQ(money(m(c.amount), false), c.shown);
        EXPECT_EQ(money(Value(m(c.amount)), false), c.shown);
    }
    EXPECT_EQ(m("1234.005").exact_text(), "1234.005");
    EXPECT_EQ(m("-0.3").exact_text(), "-0.3");
    EXPECT_EQ(Value(m("12")).as_text(), "12");
}

TEST(Money, ParsingReadsPlainDecimalsOnly) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12", 120000},       {" +12.5 ", 125000},   {"-0.0001", -1},   {".5", 5000},
        {"5.", 50000},        {"1.23456", {}},       {"1e3", {}},       {"1,000", {}},
        {"", {}},             {"-", {}},             {".", {}},         {"12..5", {}},
        {"922337203685477.5807", MAX},               {"922337203685477.5808", {}},
    };
    for (const auto& [text, units] : cases) {
        auto got = Money::parse(text);
        ASSERT_EQ(got.has_value(), units.has_value()) << text;
        if (got) {
            EXPECT_EQ(got->units(), *units) << text;
        }
    }
}

// What a user types into an amount field: commas and blanks allowed, decimals beyond the
// fourth rounded once on the text itself (never through a double), anything else refused.
TEST(Money, TypedAmountsReadExactlyWithExtraDecimalsRounded) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {" 1,234,567.5 ", 12345675000},  {"-2,500", -25000000},
        {"1234.00005", 12340001},        {"1234.000049999", 12340000},
        {"-0.00005", -1},                {"0.123456789", 1235},
        {"9999999999999.99", 99999999999999900},
        {"922337203685477.58069", MAX},  {"922337203685477.58075", {}},
        {"1e3", {}},                     {"50k", {}},
        {"1.2345x", {}},                 {"1.23456x", {}},
        {"", {}},                        {"+-5", {}},
    };
    for (const auto& [text, units] : cases) {
        auto got = parse_amount(text);
        ASSERT_EQ(got.has_value(), units.has_value()) << text;
        if (got) {
            EXPECT_EQ(got->units(), *units) << text;
        }
    }
}

TEST(Money, LiteralsAndJsonNumbersAreTheAmountWritten) {
    EXPECT_EQ(1234.005_m, m("1234.005"));
    EXPECT_EQ(-250000_m, m("-250000"));
    EXPECT_EQ(error_of([] { (void)operator""_m("1.23456"); }), "Not an amount: 1.23456");
    nlohmann::ordered_json j = {{"a", 1234.005_m}, {"b", m("9999999999999.99")}, {"c", m("3000000000000")}};
    EXPECT_EQ(j.dump(), R"({"a":1234.005,"b":9999999999999.99,"c":3000000000000.0})");
}

TEST(Money, DoublesAndStoredValuesReadToTheNearestUnit) {
    // how an old book's REAL column and a typed double become money
    EXPECT_EQ(Money::of(1234.005), m("1234.005"));
    EXPECT_EQ(Money::of(0.1 + 0.2), m("0.3"));
    EXPECT_EQ(Money::of(-0.00005), u(-1));
    EXPECT_EQ(Money::of(3e12), m("3000000000000"));
    EXPECT_FALSE(Money::of(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Money::of(1e15));
    EXPECT_EQ(Value(std::int64_t{12340050}).as_money(), m("1234.005"));
    EXPECT_EQ(Value(1234.005).as_money(), m("1234.005"));
    EXPECT_EQ(Value("0.3").as_money(), m("0.3"));
    EXPECT_EQ(Value().as_money(), Money());
    EXPECT_DOUBLE_EQ(Value(m("1234.5")).as_double(), 1234.5);
}

}  // namespace

// ---------------------------------------------------------------- against an integer tally

class MoneyProperty : public testing_support::BookTest {};

// Thousands of random entries (amounts of four decimals up to ten billion, a few voided, over
// two years) and a plain tally of their units in 64-bit integers: every figure of the trial
// balance and the income statement is the tally, to the cent.
TEST_F(MoneyProperty, ReportsAreTheIntegerSumsOfRandomEntries) {
    std::mt19937_64 random(20270102);
    const std::vector<std::string> codes = {"1000", "1010", "1100", "2000", "2100", "3000",
                                            "4000", "4010", "5010", "5300"};
    struct Posted {
        std::string date;
        std::vector<std::pair<std::string, std::int64_t>> lines;  // code, debit (+) or credit (-)
        bool voided = false;
    };
    std::vector<Posted> posted;
    auto amount = [&] {
        std::int64_t scale = std::array<std::int64_t, 4>{100, 1000000, 10000000000, 100000000000000}[random() % 4];
        return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(scale)) + 100;
    };
    tx([&] {
        for (int e = 0; e < 3000; ++e) {
            Posted p;
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2025 + static_cast<int>(random() % 2),
                          1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
            p.date = date;
            JournalLines lines;
            std::int64_t sum = 0;
            std::size_t debit_account = random() % codes.size();
            for (int k = 0, n = 1 + static_cast<int>(random() % 3); k < n; ++k) {
                std::int64_t u = amount();
                sum += u;
                p.lines.push_back({codes[debit_account], u});
                lines.push_back({acc(codes[debit_account]), Money::from_units(u), 0, ""});
            }
            std::size_t credit_account = (debit_account + 1 + random() % (codes.size() - 1)) % codes.size();
            p.lines.push_back({codes[credit_account], -sum});
            lines.push_back({acc(codes[credit_account]), 0, Money::from_units(sum), ""});
            Id id = post_journal(p.date, "random", lines);
            if (random() % 20 == 0) {
                void_journal(id);
                p.voided = true;
            }
            posted.push_back(p);
        }
    });
    auto shown = [](std::int64_t units) { return Money::from_units(units).cents().to_double(); };
    auto tally = [&](const std::string& from, const std::string& to) {
        std::map<std::string, std::int64_t> net;  // debit − credit per account
        for (const auto& p : posted)
            if (!p.voided && (from.empty() || p.date >= from) && (to.empty() || p.date <= to))
                for (const auto& [code, u] : p.lines) net[code] += u;
        return net;
    };
    for (const char* as_of : {"2025-06-30", "2025-12-31", ""}) {
        SCOPED_TRACE(as_of);
        auto net = tally("", as_of);
        TrialBalance tb = trial_balance(as_of);
        std::int64_t debits = 0, credits = 0;
        std::size_t rows = 0;
        for (const auto& r : tb.rows) {
            std::int64_t n = net[r.code];
            EXPECT_EQ(r.debit, n > 0 ? Money::from_units(n) : Money()) << r.code;
            EXPECT_EQ(r.credit, n < 0 ? Money::from_units(-n) : Money()) << r.code;
        }
        for (const auto& [code, n] : net) {
            if (n >= -50 && n <= 50) continue;
            ++rows;
            (n > 0 ? debits : credits) += n > 0 ? n : -n;
        }
        EXPECT_EQ(tb.rows.size(), rows);
        EXPECT_EQ(tb.total_debit, shown(debits));
        EXPECT_EQ(tb.total_credit, shown(credits));
    }
    for (auto [from, to] : {std::pair{"2025-01-01", "2025-12-31"}, {"2025-03-01", "2026-08-31"}}) {
        SCOPED_TRACE(from);
        auto net = tally(from, to);
        std::int64_t income = -net["4000"] - net["4010"], expense = net["5010"] + net["5300"];
        IncomeStatement st = income_statement(from, to);
        EXPECT_EQ(st.total_income, shown(income));
        EXPECT_EQ(st.total_expense, shown(expense));
        EXPECT_EQ(st.net_profit, shown(income - expense));
    }
}
