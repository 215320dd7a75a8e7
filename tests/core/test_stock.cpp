#include <functional>
#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Stock : public BookTest {
protected:
    // Reads the row afresh at each call, so it shows the state after the latest movement. The
    // result is dereferenced unchecked: the id must exist.
    Row item(Id id) { return *q1("SELECT * FROM items WHERE id = ?", {id}); }
    std::int64_t moves() { return q1("SELECT COUNT(*) AS n FROM stock_moves")->i("n"); }
    // Returns the message of the Error thrown, or an empty string when the call goes through, so
    // an unexpected success shows up as a mismatch with the expected text. Other exception types
    // are not caught here.
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Stock, AddItemBooksTheOpeningStockAsAPurchase) {
    Id id = add_item("  Maize flour ", "kg", M(2000.123456), 2800, 300, 50);
    Row it = item(id);
    EXPECT_EQ(it.s("name"), "Maize flour");
    EXPECT_EQ(it.d("qty"), 300);
    EXPECT_EQ(it.m("cost_price").to_double(), 2000.1235);
    EXPECT_EQ(it.m("selling_price").to_double(), 2800);
    EXPECT_EQ(it.d("reorder_level"), 50);
    auto m = q("SELECT * FROM stock_moves");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].s("kind"), "Purchase");
    EXPECT_EQ(m[0].s("note"), "Opening stock");
    EXPECT_EQ(m[0].s("move_date"), "2026-06-15");
    EXPECT_EQ(m[0].s("item_name"), "Maize flour");
    EXPECT_EQ(m[0].m("unit_cost").to_double(), 2000.1235);  // costs are kept to the unit

    Id bare = add_item("Sacks");
    EXPECT_EQ(item(bare).s("unit"), "kg");
    EXPECT_EQ(item(bare).d("qty"), 0);
    EXPECT_EQ(moves(), 1);
}

TEST_F(Stock, MovementsUpdateQuantityAndAverageCost) {
    Id id = add_item("Maize flour", "kg", 2000, 0, 300);
    EXPECT_EQ(record_stock_move(id, "Purchase", 100, 2400, "", "2026-06-01"), 400);
    EXPECT_EQ(item(id).m("cost_price").to_double(), 2100);
    EXPECT_EQ(record_stock_move(id, "Production", 120, 0, "Milling batch"), 520);
    EXPECT_EQ(record_stock_move(id, "Sale", 180), 340);
    EXPECT_EQ(record_stock_move(id, "Adjustment", -10), 330);
    EXPECT_EQ(record_stock_move(id, "Spoilage", 5), 335);  // other kinds count as adjustments
    EXPECT_EQ(record_stock_move(id, "Purchase", 50, 0), 385);
    EXPECT_EQ(item(id).m("cost_price").to_double(), 2100);
    // The average is kept to 4 decimals: (385 × 2100 + 7 × 2000) / 392.
    record_stock_move(id, "Purchase", 7, 2000);
    EXPECT_EQ(item(id).m("cost_price").to_double(), 2098.2143);

    auto sale = q1("SELECT * FROM stock_moves WHERE kind = 'Sale'");
    EXPECT_EQ(sale->d("qty"), 180);
    EXPECT_EQ(sale->m("unit_cost").to_double(), 0);
    EXPECT_EQ(sale->s("move_date"), "2026-06-15");
    EXPECT_EQ(sale->s("created_at"), "2026-06-15T10:00:00");
    EXPECT_EQ(q1("SELECT move_date FROM stock_moves WHERE id = 2")->s("move_date"), "2026-06-01");
}

TEST_F(Stock, AverageCostHalvesGoAwayFromZero) {
    // (31 × 0 + 1 × 1) / 32 = 0.03125 exactly: the half unit goes up, to 0.0313.
    Id id = add_item("Seed", "g", 0, 0, 31);
    record_stock_move(id, "Purchase", 1, 1);
    EXPECT_EQ(item(id).m("cost_price").to_double(), 0.0313);
}

TEST_F(Stock, ShortfallToleranceAndRefusals) {
    struct Case {
        const char* kind;
        double qty;
        bool accepted;
        double left;
    };
    const Case cases[] = {
        {"Sale", 10, true, 0},
        {"Sale", 10.0005, true, -0.0005},
        {"Sale", 10.002, false, 10},
        {"Adjustment", -10.002, false, 10},
        {"Adjustment", -10, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.qty));
        Id id = add_item("Beans " + std::to_string(c.qty), "bag", 100, 0, 10);
        auto before = moves();
        if (c.accepted) {
            EXPECT_NEAR(record_stock_move(id, c.kind, c.qty), c.left, 1e-9);
            EXPECT_EQ(moves(), before + 1);
        } else {
            EXPECT_EQ(error_of([&] { record_stock_move(id, c.kind, c.qty); }),
                      "Only 10 bag in stock.");
            EXPECT_EQ(moves(), before);
        }
        EXPECT_NEAR(item(id).d("qty"), c.left, 1e-9);
    }
    Id frac = add_item("Honey", "", 0, 0, 2.5);
    EXPECT_EQ(error_of([&] { record_stock_move(frac, "Sale", 3); }), "Only 2.5 in stock.");  // no unit, no gap
    EXPECT_EQ(error_of([] { record_stock_move(999, "Sale", 1); }), "Item 999 does not exist.");
}

TEST_F(Stock, BadMovementsAreRefusedAndTheItemKeepsItsCost) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Id id = add_item("Maize", "kg", 2000, 0, 300);
    struct {
        const char* kind;
        double qty, cost;
        const char* date;
        const char* error;
    } cases[] = {
        {"Purchase", nan, 0, "", "The quantity is not a number."},
        {"Purchase", inf, 0, "", "The quantity is not a number."},
        {"Purchase", -10, 0, "", "The quantity must be greater than zero: -10"},
        {"Sale", -10, 0, "", "The quantity must be greater than zero: -10"},
        {"Production", 0, 0, "", "The quantity must be greater than zero: 0"},
        {"Adjustment", 0, 0, "", "The quantity must not be zero."},
        {"Purchase", 10, -5, "", "The unit cost must not be negative: -5"},
        {"Purchase", 1e14, 0, "", "The quantity is too large: 100000000000000"},
        {"Purchase", 10, 0, "2026-02-29", "The date must be written YYYY-MM-DD: 2026-02-29"},
        {"Purchase", 10, 0, "5/2/2026", "The date must be written YYYY-MM-DD: 5/2/2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { record_stock_move(id, c.kind, c.qty, M(c.cost), "", c.date); }),
                  c.error);
    EXPECT_EQ(item(id).d("qty"), 300);
    EXPECT_EQ(item(id).m("cost_price"), 2000);
    EXPECT_EQ(moves(), 1);
    const std::pair<std::function<void()>, std::string> items_in[] = {
        {[&] { add_item("Beans", "kg", 100, 0, 0, nan); }, "The reorder level is not a number."},
        {[&] { add_item("Beans", "kg", -100); }, "The cost price must not be negative: -100"},
        {[&] { add_item("Beans", "kg", 100, -1); }, "The selling price must not be negative: -1"},
        {[&] { add_item("Beans", "kg", 100, 0, -3); }, "The quantity must not be negative: -3"},
        {[&] { add_item(""); }, "Enter a name."},
    };
    for (const auto& [call, message] : items_in) EXPECT_EQ(error_of(call), message);
    EXPECT_EQ(items(false).size(), 1u);
}

TEST_F(Stock, ValuationOfActiveItemsWithLowFlags) {
    add_item("Beans", "kg", 3333.3333_m, 0, 0.5, 0);
    add_item("Maize", "kg", 2000, 0, 300, 300);
    Id old = add_item("Old stock", "kg", 10, 0, 100, 0);
    Id empty = add_item("Empty", "kg");
    ex("UPDATE items SET active = 0 WHERE id = ?", {old});
    StockValuation v = stock_valuation();
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[0].name, "Beans");
    EXPECT_EQ(v.rows[0].value, 1666.67);
    EXPECT_FALSE(v.rows[0].low);
    EXPECT_EQ(v.rows[1].name, "Empty");
    EXPECT_TRUE(v.rows[1].low);  // 0 at an alert level of 0
    EXPECT_EQ(v.rows[2].value, 600000);
    EXPECT_TRUE(v.rows[2].low);
    EXPECT_EQ(v.total, 601666.67);
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(items(false).size(), 4u);
    EXPECT_EQ(items(false)[1].id, empty);
}

TEST_F(Stock, ValuationTotalAddsTheRoundedRowValues) {
    // Each row is worth 0.125 exactly, valued at 0.13: the total is 0.39, not round(0.375) = 0.38.
    for (const char* name : {"A", "B", "C"}) add_item(name, "kg", 0.125_m, 0, 1);
    StockValuation v = stock_valuation();
    EXPECT_EQ(v.rows[0].value, 0.13);
    EXPECT_EQ(v.total, 0.39);
}

TEST_F(Stock, ProductionReportByItemWithinThePeriod) {
    Id flour = add_item("Maize flour");
    Id oil = add_item("Sunflower oil", "l");
    record_stock_move(flour, "Production", 60, 0, "", "2026-03-01");
    record_stock_move(flour, "Production", 40, 0, "", "2026-03-31");
    record_stock_move(flour, "Production", 500, 0, "", "2026-04-01");
    record_stock_move(flour, "Purchase", 900, 10, "", "2026-03-10");
    record_stock_move(oil, "Production", 150, 0, "", "2026-03-15");
    auto r = production_report("2026-03-01", "2026-03-31");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].item_name, "Sunflower oil");
    EXPECT_EQ(r[0].produced, 150);
    EXPECT_EQ(r[0].batches, 1);
    EXPECT_EQ(r[0].unit, "l");
    EXPECT_EQ(r[1].item_name, "Maize flour");
    EXPECT_EQ(r[1].produced, 100);
    EXPECT_EQ(r[1].batches, 2);
    EXPECT_TRUE(production_report("2027-01-01", "2027-12-31").empty());
}

TEST_F(Stock, TwoActiveItemsMayNotShareAName) {
    Id first = add_item("Maize flour", "kg", 2000, 0, 10);
    // Names are compared after trimming and without regard to case, and the message shows the
    // spelling already stored, not the one typed.
    for (const char* name : {"Maize flour", "  Maize flour ", "maize FLOUR"})
        EXPECT_EQ(error_of([&] { add_item(name, "bag", 0, 0, 5); }),
                  "An item named “Maize flour” already exists.")
            << name;
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(moves(), 1);  // the refused openings wrote nothing
    // A retired item's name may be used again.
    ex("UPDATE items SET active = 0 WHERE id = ?", {first});
    // Reusing the name makes a new item with its own id; the retired one is not revived.
    EXPECT_NE(add_item("Maize flour"), first);
}

// Tiny remainders are rounded away but 0.00001 is kept, and a negative amount that rounds to
// nothing shows as 0 without a minus sign.
TEST(StockText, QuantitiesNeverShowAnExponent) {
    const std::pair<double, const char*> cases[] = {
        {1000000, "1000000"}, {1234567.5, "1234567.5"}, {0.00001, "0.00001"}, {12.5, "12.5"},
        {240.00000000000003, "240"}, {-0.0005, "-0.0005"}, {-0.0000001, "0"}, {1e20, "100000000000000000000"},
    };
    for (const auto& [qty, text] : cases) EXPECT_EQ(qty_text(qty), text) << qty;
}

TEST(StockText, ShownQuantitiesAreGroupedWithoutTrailingZeros) {
    const struct {
        double qty;
        const char* unit;
        const char* text;
    } cases[] = {
        {1250000.5, "kg", "1,250,000.5 kg"}, {1000000, "", "1,000,000"}, {999, "bag", "999 bag"},
        {1234.125, "", "1,234.125"},         {0.00001, "litre", "0.00001 litre"},
        {240.00000000000003, "", "240"},     {0.1 + 0.2, "", "0.3"},
        {-1500.25, "kg", "-1,500.25 kg"},    {-0.0000001, "", "0"},
        {0, "kg", "0 kg"},                   {1e20, "", "100,000,000,000,000,000,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(quantity_text(c.qty, c.unit), c.text) << c.qty;
}
