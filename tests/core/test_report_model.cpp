// The report records: how a cell reads, what the CSV holds, the aged balances' buckets and
// the credit-readiness summary's one date.
#include <cmath>

#include "book_fixture.h"
#include "quorvel.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

namespace {

const ReportRow* row_labelled(const Report& r, const std::string& label) {
    for (const ReportRow* x : all_rows(r))
        for (const auto& c : x->cells)
            if (c.is_text() && c.as_text() == label) return x;
    return nullptr;
}

double amount_of(const Report& r, const std::string& label, std::size_t column) {
    const ReportRow* x = row_labelled(r, label);
    EXPECT_NE(x, nullptr) << label;
    return x ? x->cells.at(column).as_double() : NAN;
}

}  // namespace

class ReportModel : public BookTest {
protected:
    Id move(const std::string& date, const std::string& dr, const std::string& cr, double amount) {
        return post_journal(date, "m", {{acc(dr), M(amount), 0, ""}, {acc(cr), 0, M(amount), ""}});
    }
};

TEST(ReportCells, EachKindReadsAsEveryFrontEndShowsIt) {
    Report r;
    r.columns = {{"Label"}, {"Side", CellKind::money, true, true, true}, {"Amount", CellKind::money},
                 {"Days", CellKind::count}, {"Value", CellKind::figure}};
    ReportRow plain;
    plain.cells = {"Rent", 0.0, -250000.5, 92, "1.84"};
    ReportRow bracketed = plain;
    bracketed.brackets = true;
    ReportRow empty;
    empty.cells = {Value(), Value(), "per payment"};
    ReportRow total = plain;
    total.kind = RowKind::total;
    struct Case {
        const ReportRow& row;
        std::size_t column;
        const char* text;
    } cases[] = {
        {plain, 0, "Rent"},          {plain, 1, ""},  // a zero side is blank
        {total, 1, "0"},  // a total's zero is shown
        {plain, 2, "-250,000.50"},   {bracketed, 2, "(250,000.50)"},
        {plain, 3, "92"},            {plain, 4, "1.84"},
        {empty, 1, ""},              {empty, 2, "per payment"},  // text stays text
        {empty, 4, ""},  // a row shorter than the columns
    };
    for (const auto& c : cases) EXPECT_EQ(cell_text(r, c.row, c.column), c.text) << c.column;
    EXPECT_TRUE(right_aligned(CellKind::money) && right_aligned(CellKind::count) &&
                right_aligned(CellKind::figure));
    EXPECT_FALSE(right_aligned(CellKind::text) || right_aligned(CellKind::date));
}

// The CSV is the exported columns of the exported rows, with the export's own labels: the
// cash flow's outflows negative and no opening row, the income statement's "Net profit"
// even for a loss.
TEST_F(ReportModel, TheCsvHoldsTheExportedRowsWithTheirOwnLabels) {
    move("2026-02-01", "1010", "3000", 1000);
    move("2026-02-02", "5200", "1010", 1200);
    auto cf = make_report("cash-flow", {"2026-01-01", "2026-06-15", "", ""});
    EXPECT_EQ(csv_headings(cf), (std::vector<std::string>{"Direction", "Source", "Amount"}));
    EXPECT_EQ(csv_rows(cf), (std::vector<std::vector<Value>>{{"In", "Owner's Capital", Money(1000)},
                                                             {"Out", "Rent", Money(-1200)},
                                                             {"", "Net", Money(-200)},
                                                             {"", "Closing", Money(-200)}}));
    EXPECT_EQ(cell_text(cf, cf.sections[2].rows[0], 2), "(1,200)");
    auto is = make_report("income-statement", {"2026-01-01", "2026-06-15", "", ""});
    EXPECT_EQ(cell_text(is, is.totals.back(), 2), "Net loss");
    EXPECT_EQ(csv_rows(is).back(), (std::vector<Value>{"", "Net profit", Money(-1200)}));
    EXPECT_EQ(is.period, "2026-01-01 to 2026-06-15");
    EXPECT_EQ(make_report("balance-sheet", {"", "", "", ""}).period, "as at 2026-06-15");
    EXPECT_THROW(make_report("ledger", {"", "", "9999", ""}), Error);
    EXPECT_THROW(make_report("nonsense", {}), Error);
}

// Every invoice sits in its bucket's section; each bucket closes with its subtotal and the
// list with the total outstanding, the engine's own figures; the CSV holds the invoices only.
TEST_F(ReportModel, AgedBalancesCloseEachBucketAndTheList) {
    auto c = add_contact("Okello Traders", "Customer");
    for (const auto& [date, net] : std::vector<std::pair<std::string, Money>>{
             {"2026-01-10", 1000}, {"2026-03-20", 2000.25_m}, {"2026-04-30", 300}, {"2026-06-01", 45}})
        create_invoice(date, c, net, acc("4010"));
    auto aged = aged_documents("Invoice", "2026-06-15");
    auto r = make_report("aged-debtors", {"", "2026-06-15", "", ""});
    ASSERT_EQ(r.sections.size(), 4u);
    std::size_t lines = 0;
    for (const auto& s : r.sections) {
        ASSERT_FALSE(s.rows.empty());
        EXPECT_EQ(s.rows.back().kind, RowKind::subtotal) << s.title;
        lines += s.rows.size() - 1;
    }
    EXPECT_EQ(lines, aged.rows.size());
    EXPECT_EQ(amount_of(r, "Total over 90 days", 4), aged.buckets.d90p);
    EXPECT_EQ(amount_of(r, "Total 61–90 days", 4), aged.buckets.d61_90);
    EXPECT_EQ(amount_of(r, "Total 31–60 days", 4), aged.buckets.d31_60);
    EXPECT_EQ(amount_of(r, "Total current (0–30 days)", 4), aged.buckets.current);
    EXPECT_EQ(amount_of(r, "Total outstanding", 4), aged.total);
    EXPECT_EQ(csv_rows(r).size(), aged.rows.size());
    EXPECT_EQ(r.sections[0].rows[0].tone, Tone::bad);  // over 90 days
}

// The summary for a bank: every figure at its as-at date (the aging too, not today), the cash
// held one figure that the cash movements add up to, and no second "cash on hand".
TEST_F(ReportModel, CreditReadinessTakesEveryFigureAtItsAsAtDate) {
    move("2026-01-05", "1010", "3000", 5000);
    auto c = add_contact("Nakato Grains", "Customer");
    create_invoice("2026-01-10", c, 1000, acc("4010"));
    move("2026-02-01", "1000", "1010", 700);  // between cash accounts: no contra line
    move("2026-05-01", "1010", "4010", 9000);  // after the as-at date
    const std::string T = "2026-03-31";
    auto r = make_report("credit-readiness", {"2026-01-01", T, "", ""});
    EXPECT_EQ(r.period, "2026-01-01 to 2026-03-31 · as at 2026-03-31");
    // 80 days at the end of March (over 90 today)
    EXPECT_EQ(amount_of(r, "61–90 days", 1), 1000);
    EXPECT_EQ(amount_of(r, "Over 90 days", 1), 0);
    Money held = account_balance(acc("1000"), T) + account_balance(acc("1010"), T) +
                  account_balance(acc("1020"), T);
    EXPECT_EQ(amount_of(r, "Cash & bank at " + T, 1), held);
    EXPECT_EQ(amount_of(r, "Total assets", 1), balance_sheet(T).total_assets);
    double opening = amount_of(r, "Opening cash & bank", 1), net = amount_of(r, "Net cash movement", 1);
    const ReportRow* other = row_labelled(r, "Other cash movements");
    EXPECT_DOUBLE_EQ(opening + net + (other ? other->cells[1].as_double() : 0), held.to_double());
    EXPECT_EQ(row_labelled(r, "Cash on hand"), nullptr);
}
