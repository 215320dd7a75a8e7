// Items, stock movements at weighted-average cost, valuation and the production report.
// Stock is a register beside the ledger; with "Keep stock in the ledger" each movement posts
// its change in value (documents post the value of the movements they make themselves).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "store/store.h"

namespace core {

namespace {

// The note of an item's first stock, given with the item.
constexpr const char* OPENING_STOCK = "Opening stock";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// A shortfall this small is rounding, not missing stock.
constexpr double STOCK_TOLERANCE = -0.001;


// NaN would be stored as empty and wipe the item's running cost; infinity would poison
// the valuation; a negative purchase or sale would run the wrong way. All are refused
// before anything is written.
void check_move(const std::string& kind, double qty, Money unit_cost) {
    _check_text(kind, "kind");
    const bool adjustment = kind != "Purchase" && kind != "Production" && kind != "Sale";
    _check_number(qty, "quantity", adjustment ? Sign::any : Sign::positive);
    if (qty == 0) throw Error("The quantity must not be zero.");
    _check_money(unit_cost, "unit cost", Sign::not_negative);
}

Item item_or_fail(Id item_id) {
    auto item = _record(_item_of, "SELECT * FROM items WHERE id = ?", {item_id});
    if (!item) throw Error("Item " + std::to_string(item_id) + " does not exist.");
    return *item;
}

double quantity_change(const std::string& kind, double qty) {
    return kind == "Sale" ? -qty : qty;
}

// The item's cost after the movement: a costed purchase re-averages (to the unit), the rest
// keep it.
Money cost_after(const Item& item, const std::string& kind, double qty, Money unit_cost) {
    double cur_qty = item.qty;
    Money cur_cost = item.cost_price;
    double combined = cur_qty + qty;
    if (kind != "Purchase" || unit_cost.is_zero() || !(qty > 0) || !(combined > 0)) return cur_cost;
    return Money::average(cur_cost, cur_qty, unit_cost, qty);
}

void append_move(const Item& item, const std::string& move_date, const std::string& kind,
                 double qty, Money unit_cost, const std::string& note) {
    ex("INSERT INTO stock_moves(item_id, item_name, move_date, kind, qty, unit_cost, note, "
       "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
       {item.id, item.name, move_date, kind, qty, unit_cost, note, now_ts()});
}

// The item's stock at its cost, to the cent: what the valuation shows for it.
Money value_of(Money cost, double qty) { return cost.times(qty).cents(); }

StockChange move_tx(Id item_id, const std::string& kind, double qty, Money unit_cost,
                    const std::string& note, const std::string& move_date, bool allow_negative) {
    Item item = item_or_fail(item_id);
    double current = item.qty;
    double new_qty = current + quantity_change(kind, qty);
    if (new_qty < STOCK_TOLERANCE && !allow_negative)
        throw Error("Only " + quantity_text(current, item.unit) + " in stock.");
    Money before = item.cost_price;
    Money cost = cost_after(item, kind, qty, unit_cost);
    ex("UPDATE items SET qty = ?, cost_price = ? WHERE id = ?", {new_qty, cost, item_id});
    append_move(item, move_date, kind, qty, unit_cost, note);
    return {value_of(before, current), value_of(cost, new_qty), new_qty};
}

// With the stock in the ledger, a movement made by hand posts its change in value through
// 1200 Inventory: stock that came in against 5000 Cost of Goods Sold (where what was bought
// or made was spent), stock that left to it; an item's opening stock against 3100 Retained
// Earnings, as bringing the stock into the ledger does.
void post_value(const StockChange& c, const std::string& item, const std::string& kind,
                bool opening, const std::string& date, const std::string& created_by) {
    Money change = c.value_after - c.value_before;
    if (change.is_zero() || !stock_in_ledger()) return;
    Id inventory = required_account("1200").id;
    Id other = required_account(opening ? "3100" : "5000").id;
    const std::string memo = (opening ? std::string(OPENING_STOCK) : "Stock " + lower(kind)) + ": " + item;
    MoneyLines lines = change > Money()
                           ? MoneyLines{{inventory, change, Money(), memo}, {other, Money(), change, memo}}
                           : MoneyLines{{other, -change, Money(), memo}, {inventory, Money(), -change, memo}};
    _post_entry(date, memo, lines, "", "Stock", std::nullopt, created_by);
}

double record_stock_move_tx(Id item_id, const std::string& kind, double qty, Money unit_cost,
                            const std::string& note, const std::string& move_date,
                            const std::string& created_by, bool opening = false) {
    StockChange c = move_tx(item_id, kind, qty, unit_cost, note, move_date, false);
    post_value(c, item_or_fail(item_id).name, kind, opening, move_date, created_by);
    return c.qty;
}

// The row, and its value in money.
std::pair<ValuationRow, Money> valuation_row(const Item& item) {
    ValuationRow v;
    v.name = item.name;
    v.unit = item.unit;
    v.qty = item.qty;
    Money value = value_of(item.cost_price, v.qty);
    v.cost = item.cost_price;
    v.value = value;
    v.low = v.qty <= item.reorder_level;
    return {v, value};
}

}  // namespace

StockChange _document_stock_move_tx(Id item_id, const std::string& kind, double qty,
                                    Money unit_cost, const std::string& note,
                                    const std::string& move_date) {
    bool negative_allowed = get_setting("allow_negative_stock", "0") == "1";
    return move_tx(item_id, kind, qty, unit_cost, note, move_date, negative_allowed);
}

std::string qty_text(double qty) {
    // Six decimals are more than any unit needs and hide the dust of summed fractions.
    double v = round_to(qty, 6);
    if (v == 0) v = 0;  // no "-0"
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::to_string(v);
    return std::string(buf, r.ptr);
}

std::vector<Item> items(bool active_only) {
    return _records(_item_of, active_only ? "SELECT * FROM items WHERE active = 1 ORDER BY name, id"
                                          : "SELECT * FROM items ORDER BY name, id");
}

Id add_item(const std::string& name, const std::string& unit, Money cost_price,
            Money selling_price, double qty, double reorder_level) {
    _check_money(cost_price, "cost price", Sign::not_negative);
    _check_money(selling_price, "selling price", Sign::not_negative);
    _check_number(qty, "quantity", Sign::not_negative);
    _check_number(reorder_level, "reorder level", Sign::not_negative);
    _check_text(unit, "unit");
    std::string clean = _check_name(name);
    return tx([&] {
        // Two active items of one name could not be told apart in a list or a movement form.
        if (auto same = q1("SELECT name FROM items WHERE active = 1 AND name = ? COLLATE NOCASE",
                           {clean}))
            throw Error("An item named “" + same->s("name") + "” already exists.");
        Id id = ex("INSERT INTO items(name, unit, cost_price, selling_price, qty, reorder_level, "
                   "active) VALUES (?, ?, ?, ?, 0, ?, 1)",
                   {clean, unit, cost_price, selling_price,
                    reorder_level});
        if (qty > 0) {
            check_move("Purchase", qty, cost_price);
            record_stock_move_tx(id, "Purchase", qty, cost_price, OPENING_STOCK, today(), "", true);
        }
        return id;
    });
}

void set_item_accounts(Id item_id, OptId income_account_id, OptId expense_account_id) {
    item_or_fail(item_id);
    if (income_account_id) _usable_account(*income_account_id, {"Income"});
    if (expense_account_id) _usable_account(*expense_account_id, {"Expense"});
    ex("UPDATE items SET income_account_id = ?, expense_account_id = ? WHERE id = ?",
       {Value(income_account_id), Value(expense_account_id), item_id});
}

double record_stock_move(Id item_id, const std::string& kind, double qty, Money unit_cost,
                         const std::string& note, const std::optional<std::string>& move_date,
                         const std::string& created_by) {
    check_move(kind, qty, unit_cost);
    _check_text(note, "note");
    std::string date = move_date && !move_date->empty() ? _check_date(*move_date) : today();
    return tx([&] { return record_stock_move_tx(item_id, kind, qty, unit_cost, note, date, created_by); });
}

StockValuation stock_valuation() {
    StockValuation out;
    Money total;
    for (const auto& item : items(true)) {
        auto [row, value] = valuation_row(item);
        out.rows.push_back(row);
        total += value;
    }
    out.total = total;
    return out;
}

std::vector<ProductionRow> production_report(const std::string& date_from,
                                             const std::string& date_to) {
    return _records(_production_row_of,
             "SELECT m.item_name, SUM(m.qty) AS produced, COUNT(*) AS batches, "
             "COALESCE(MIN(i.unit), '') AS unit FROM stock_moves m LEFT JOIN items i ON i.id = m.item_id "
             "WHERE m.kind = 'Production' AND (? = '' OR m.move_date >= ?) "
             "AND (? = '' OR m.move_date <= ?) "
             "GROUP BY m.item_name ORDER BY produced DESC, m.item_name",
             {date_from, date_from, date_to, date_to});
}

}  // namespace core
