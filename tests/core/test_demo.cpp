#include <map>

#include "book_fixture.h"

using namespace core;
using testing_support::BookTest;

class Demo : public BookTest {
protected:
    std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->i("n");
    }
    // Every row of every table, as text, to tell whether anything changed.
    std::string snapshot() {
        std::string out;
        for (const auto& t : q("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
            for (const auto& r : q("SELECT * FROM " + t.s("name") + " ORDER BY rowid")) {
                out += t.s("name") + ":";
                for (const auto& v : r.values()) out += v.as_text() + "|";
                out += "\n";
            }
        return out;
    }
};

TEST_F(Demo, SeedsTheSampleCompanyWithItsTrialBalance) {
    seed_demo_company();

    EXPECT_EQ(count("journal"), 9);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal WHERE created_by <> ''")->i("n"), 0);
    auto tb = trial_balance();
    std::map<std::string, std::pair<double, double>> got;
    for (const auto& r : tb.rows)
        if (r.debit != 0 || r.credit != 0) got[r.code] = {r.debit, r.credit};
    std::map<std::string, std::pair<double, double>> want = {
        {"1010", {8400000, 0}}, {"1000", {2350000, 0}}, {"1020", {1900000, 0}},
        {"1100", {1540000, 0}}, {"5010", {2000000, 0}}, {"5200", {400000, 0}},
        {"5300", {250000, 0}},  {"3000", {0, 8000000}}, {"4010", {0, 7500000}},
        {"2000", {0, 800000}},  {"2100", {0, 540000}},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(tb.total_debit, 16840000);
    EXPECT_EQ(tb.total_credit, 16840000);
    EXPECT_EQ(net_income(), 4850000);

    auto stock = stock_valuation();
    ASSERT_EQ(stock.rows.size(), 2u);
    EXPECT_EQ(stock.rows[0].name, "Beans");
    EXPECT_EQ(stock.rows[0].qty, 150);
    EXPECT_EQ(stock.rows[0].value, 375000);
    EXPECT_EQ(stock.rows[1].name, "Maize flour");
    EXPECT_EQ(stock.rows[1].qty, 240);
    EXPECT_EQ(stock.rows[1].value, 480000);
    auto moves = q("SELECT item_name, kind, qty, note, move_date FROM stock_moves ORDER BY id");
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[1].s("kind"), "Production");
    EXPECT_EQ(moves[1].s("note"), "Milling batch");
    EXPECT_EQ(moves[2].s("kind"), "Sale");
    EXPECT_EQ(moves[2].s("note"), "");
    for (const auto& m : moves) EXPECT_EQ(m.s("move_date"), "2026-06-15");

    auto invoice = q1("SELECT * FROM documents WHERE doctype = 'Invoice'");
    EXPECT_EQ(invoice->s("number"), "INV-0001");
    EXPECT_EQ(invoice->s("status"), "Part");
    EXPECT_EQ(invoice->d("paid"), 2000000);
    EXPECT_EQ(invoice->d("total"), 3540000);
    EXPECT_EQ(q1("SELECT status FROM efris_queue")->s("status"), "Pending");
    EXPECT_EQ(next_invoice_number(), "INV-0002");  // the demo's next invoice is not a repeat
    auto bill = q1("SELECT * FROM documents WHERE doctype = 'Bill'");
    EXPECT_EQ(bill->s("number"), "B-101");
    EXPECT_EQ(bill->s("memo"), "Fertilizer restock");

    EXPECT_EQ(count("contacts"), 2);
    EXPECT_EQ(q1("SELECT tin FROM contacts WHERE name = 'Kampala Grain Millers'")->s("tin"),
              "1000567890");
    auto staff = q("SELECT * FROM employees ORDER BY id");
    ASSERT_EQ(staff.size(), 2u);
    EXPECT_EQ(staff[0].s("nssf_no"), "NSSF-4451");
    EXPECT_EQ(staff[1].d("gross_salary"), 500000);
    auto asset = q1("SELECT * FROM assets");
    EXPECT_EQ(asset->s("name"), "Milling machine");
    EXPECT_EQ(asset->d("cost"), 12000000);
    EXPECT_EQ(asset->d("accum_dep"), 0);
    EXPECT_EQ(get_setting("company_name"), "Demo — Green Valley Agribusiness Ltd");
    EXPECT_EQ(get_setting("tin"), "1000123456");
    EXPECT_EQ(get_setting("phone"), "0700 000 000");
}

TEST_F(Demo, SecondSeedingChangesNothing) {
    seed_demo_company();
    const std::string once = snapshot();
    seed_demo_company();
    EXPECT_EQ(snapshot(), once);
}

TEST_F(Demo, BookWithAnyEntryIsLeftAlone) {
    Id jid = record_income("2026-01-01", 10, acc("4010"), acc("1000"));
    void_journal(jid);
    const std::string before = snapshot();
    seed_demo_company();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Demo, FailedStepKeepsTheEarlierOnes) {
    ex("DELETE FROM accounts WHERE code = '5300'");
    EXPECT_THROW(seed_demo_company(), Error);
    EXPECT_EQ(count("journal"), 5);
    EXPECT_EQ(count("contacts"), 0);
    seed_demo_company();  // the journal has entries now: nothing more is added
    EXPECT_EQ(count("journal"), 5);
}

TEST_F(Demo, OpeningTheDemoNeverTouchesTheRealBook) {
    record_income("2026-01-01", 10, acc("4010"), acc("1000"), "real sale");
    set_setting("company_name", "Real Farm");
    const std::string real = snapshot();
    set_demo(true);
    seed_demo_company();
    EXPECT_EQ(count("journal"), 9);
    set_demo(false);
    EXPECT_EQ(snapshot(), real);
}
