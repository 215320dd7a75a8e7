#include <filesystem>
#include <map>

#include "book_fixture.h"
#include "exchange/csv.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;

class Demo : public BookTest {
protected:
    // The table name is pasted into the SQL, since a name cannot be a bound parameter; callers
    // pass literals. COUNT(*) returns one row even for an empty table, so the result can be
    // dereferenced without a check.
    std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->i("n");
    }
    // Every row of every table, as text, to tell whether anything changed.
    std::string snapshot() {
        // Tables are visited by name and rows by rowid, so two snapshots of the same data give the
        // same text and a plain string comparison is enough.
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
    std::map<std::string, std::pair<Money, Money>> got;
    for (const auto& r : tb.rows)
        if (r.debit != 0 || r.credit != 0) got[r.code] = {r.debit, r.credit};
    std::map<std::string, std::pair<Money, Money>> want = {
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
    EXPECT_EQ(invoice->m("paid").to_double(), 2000000);
    EXPECT_EQ(invoice->m("total").to_double(), 3540000);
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
    EXPECT_EQ(staff[1].m("gross_salary").to_double(), 500000);
    auto asset = q1("SELECT * FROM assets");
    EXPECT_EQ(asset->s("name"), "Milling machine");
    EXPECT_EQ(asset->m("cost").to_double(), 12000000);
    EXPECT_EQ(asset->m("accum_dep").to_double(), 0);
    EXPECT_EQ(get_setting("company_name"), "Demo — Green Valley Agribusiness Ltd");
    EXPECT_EQ(get_setting("tin"), "1000123456");
    EXPECT_EQ(get_setting("phone"), "0700 000 000");
}

// Each seeded record, field by field: every name, date, amount and text of the sample.
TEST_F(Demo, HoldsExactlyTheSampleRecords) {
    seed_demo_company();
    auto dump = [](const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& r : q(sql)) {
            std::string line;
            for (const auto& v : r.values()) line += (line.empty() ? "" : "|") + csv::value_text(v);
            out.push_back(line);
        }
        return out;
    };
    using Lines = std::vector<std::string>;
    // amounts are stored as units (1/10,000): each is shown here in currency units
    EXPECT_EQ(dump("SELECT j.entry_date, j.memo, j.source, COALESCE(j.contact_id, ''), "
                   "COALESCE(j.currency, ''), d.code, l.debit / 10000.0, c.code, k.credit / 10000.0 "
                   "FROM journal j "
                   "JOIN journal_lines l ON l.journal_id = j.id AND l.debit > 0 "
                   "JOIN accounts d ON d.id = l.account_id "
                   "JOIN journal_lines k ON k.journal_id = j.id AND k.credit > 0 "
                   "JOIN accounts c ON c.id = k.account_id "
                   "WHERE j.source IN ('Capital', 'Income', 'Expense') ORDER BY j.id"),
              (Lines{
                  "2026-01-05|Owner starting capital|Capital|||1010|8000000.0|3000|8000000.0",
                  "2026-01-10|Seeds & fertilizer|Expense||UGX|5010|1200000.0|1010|1200000.0",
                  "2026-02-01|Store rent Q1|Expense||UGX|5200|400000.0|1010|400000.0",
                  "2026-02-20|Maize sales — market day|Income||UGX|1000|2600000.0|4010|2600000.0",
                  "2026-03-05|Beans sales via MoMo|Income||UGX|1020|1900000.0|4010|1900000.0",
                  "2026-03-06|Transport to Kampala|Expense||UGX|5300|250000.0|1000|250000.0",
              }))
        << "the six opening entries";
    EXPECT_EQ(dump("SELECT name, kind, phone, COALESCE(email, ''), COALESCE(tin, ''), active "
                   "FROM contacts ORDER BY id"),
              (Lines{"Kampala Grain Millers|Customer|0772 111 222||1000567890|1",
                     "AgroInputs Uganda Ltd|Supplier|0752 333 444|||1"}));
    EXPECT_EQ(dump("SELECT d.doctype, d.number, c.name, d.doc_date, COALESCE(d.due_date, ''), "
                   "d.total / 10000.0, d.vat / 10000.0, d.paid / 10000.0, d.status, d.memo FROM documents d "
                   "JOIN contacts c ON c.id = d.contact_id ORDER BY d.id"),
              (Lines{"Invoice|INV-0001|Kampala Grain Millers|2026-03-15||3540000.0|540000.0|"
                     "2000000.0|Part|20 bags maize flour",
                     "Bill|B-101|AgroInputs Uganda Ltd|2026-03-18||800000.0|0.0|0.0|Open|"
                     "Fertilizer restock"}));
    // the receipt: debit the bank, credit the receivable
    EXPECT_EQ(dump("SELECT j.entry_date, a.code, l.debit / 10000.0, l.credit / 10000.0 FROM journal j "
                   "JOIN journal_lines l ON l.journal_id = j.id "
                   "JOIN accounts a ON a.id = l.account_id "
                   "WHERE j.id = (SELECT MAX(id) FROM journal) ORDER BY l.id"),
              (Lines{"2026-03-25|1010|2000000.0|0.0", "2026-03-25|1100|0.0|2000000.0"}));
    EXPECT_EQ(dump("SELECT name, role, gross_salary / 10000.0, commission_pct, COALESCE(phone, ''), "
                   "COALESCE(nssf_no, ''), active FROM employees ORDER BY id"),
              (Lines{"Ruth Nakato|Store manager|800000.0|0.0|0701 222 333|NSSF-4451|1",
                     "Moses Opio|Field officer|500000.0|0.0|||1"}));
    EXPECT_EQ(dump("SELECT name, unit, cost_price / 10000.0, selling_price / 10000.0, qty, reorder_level, active "
                   "FROM items ORDER BY id"),
              (Lines{"Maize flour|kg|2000.0|3500.0|240.0|50.0|1",
                     "Beans|kg|2500.0|4000.0|150.0|30.0|1"}));
    EXPECT_EQ(dump("SELECT item_name, kind, qty, unit_cost / 10000.0, COALESCE(note, ''), move_date "
                   "FROM stock_moves ORDER BY id"),
              (Lines{"Maize flour|Purchase|300.0|2000.0|Opening stock|2026-06-15",
                     "Maize flour|Production|120.0|0.0|Milling batch|2026-06-15",
                     "Maize flour|Sale|180.0|0.0||2026-06-15",
                     "Beans|Purchase|150.0|2500.0|Opening stock|2026-06-15"}));
    EXPECT_EQ(dump("SELECT name, acquired, cost / 10000.0, life_years, salvage / 10000.0, accum_dep / 10000.0, "
                   "COALESCE(last_dep_period, ''), active FROM assets"),
              (Lines{"Milling machine|2026-01-05|12000000.0|5.0|0.0|0.0||1"}));
    EXPECT_EQ(dump("SELECT invoice_no, doc_date, buyer, buyer_tin, net / 10000.0, vat / 10000.0, total / 10000.0, status "
                   "FROM efris_queue"),
              (Lines{"INV-0001|2026-03-15|Kampala Grain Millers|1000567890|3000000.0|540000.0|"
                     "3540000.0|Pending"}));
}

// Seeded on any day of the year, the sample lies before today and inside the demo's
// financial year, so the dashboard and the year's reports show its figures.
TEST_F(Demo, RecordsLieInTheFinancialYearBeforeTodayOnAnyDate) {
    struct Case {
        const char* today;
        const char* fy_start;
        const char* last_date;  // the payment, the sample's latest record
    };
    const Case cases[] = {
        {"2027-01-02", "2026-10-01", "2026-12-25"}, {"2027-03-31", "2026-12-01", "2027-02-25"},
        {"2027-04-01", "2027-01-01", "2027-03-25"}, {"2026-06-15", "2026-01-01", "2026-03-25"},
        {"2028-12-31", "2028-01-01", "2028-03-25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today);
        close_db();
        std::filesystem::remove(book());
        set_now(c.today);
        init_db();
        ASSERT_TRUE(seed_demo_company());
        EXPECT_EQ(fy_start(), c.fy_start);
        EXPECT_EQ(q1("SELECT MIN(entry_date) AS d FROM journal")->s("d"),
                  std::string(c.fy_start).substr(0, 8) + "05");
        EXPECT_EQ(q1("SELECT MAX(entry_date) AS d FROM journal")->s("d"), c.last_date);
        Dashboard d = dashboard();
        EXPECT_EQ(d.income, 7500000);
        EXPECT_EQ(d.expense, 2650000);
        EXPECT_EQ(d.profit, 4850000);
        EXPECT_EQ(income_statement(fy_start(), today()).net_profit, 4850000);
        EXPECT_EQ(aged_documents("Invoice").total, 1540000);
    }
}

TEST_F(Demo, SecondSeedingChangesNothing) {
    seed_demo_company();
    const std::string once = snapshot();
    seed_demo_company();
    EXPECT_EQ(snapshot(), once);
}

// An erased demo is seeded again at its next opening; kept lists get the sample beside them.
TEST_F(Demo, SeedsAgainAfterAKeepListsErasure) {
    seed_demo_company();
    set_setting("company_name", "Renamed");
    erase_data(true);
    seed_demo_company();
    EXPECT_EQ(count("journal"), 9);
    EXPECT_EQ(trial_balance().total_debit, 16840000);
    EXPECT_EQ(count("contacts"), 4);
    EXPECT_EQ(count("employees"), 4);
    EXPECT_EQ(count("items"), 2);  // the kept items take the opening stock again
    EXPECT_EQ(count("assets"), 2);
    EXPECT_EQ(get_setting("company_name"), "Demo — Green Valley Agribusiness Ltd");
    auto invoice = q1("SELECT number, status, paid FROM documents WHERE doctype = 'Invoice'");
    EXPECT_EQ(invoice->s("number"), "INV-0001");
    EXPECT_EQ(invoice->s("status"), "Part");
    EXPECT_EQ(invoice->m("paid").to_double(), 2000000);
    EXPECT_EQ(stock_valuation().total, 480000 + 375000);
}

TEST_F(Demo, BookWithAnyEntryIsLeftAlone) {
    Id jid = record_income("2026-01-01", 10, acc("4010"), acc("1000"));
    // Voiding marks the entry and leaves its row in the journal, so a book whose only entry is
    // void still counts as used.
    void_journal(jid);
    const std::string before = snapshot();
    seed_demo_company();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Demo, FailedStepKeepsTheEarlierOnes) {
    // Transport is the sixth entry and the first to need account 5300. The five before it stay,
    // which shows that seeding does not run as one transaction, and the contacts, which come
    // later, are not reached.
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
    // Switches the store to a separate demo book; the calls that follow work on that one until
    // set_demo(false) brings the real book back for the second snapshot.
    set_demo(true);
    seed_demo_company();
    EXPECT_EQ(count("journal"), 9);
    set_demo(false);
    EXPECT_EQ(snapshot(), real);
}
