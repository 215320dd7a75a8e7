// The schema step that converts an older book file's REAL amount columns to integer units: it
// reads SQLite's catalogue and sums the old columns with the exact_units aggregate.
#include <map>
#include <regex>

#include "store/store.h"
#include "store/store_sqlite.h"

namespace core {

namespace {

// Every table that holds amounts, with its money columns. Rates, quantities and lives stay
// REAL: they are decimals, not money.
struct MoneyTable {
    const char* table;
    std::vector<const char*> columns;
};
const MoneyTable MONEY_TABLES[] = {
    {"journal_lines", {"debit", "credit"}},
    {"documents", {"total", "vat", "paid"}},
    {"employees", {"gross_salary"}},
    {"payroll",
     {"gross", "paye", "nssf_employee", "nssf_employer", "lst", "commission", "net", "paye_refund"}},
    {"paye_refunds", {"amount"}},
    {"efris_queue", {"net", "vat", "total"}},
    {"budgets", {"amount"}},
    {"recurring", {"amount"}},
    {"items", {"cost_price", "selling_price"}},
    {"stock_moves", {"unit_cost"}},
    {"assets", {"cost", "salvage", "accum_dep"}},
};
constexpr std::int64_t UPGRADE_STRETCH = 20000;  // rows copied per statement: a small undo record each

UpgradeProgress g_progress;

void report(const std::string& what, std::int64_t done, std::int64_t total) {
    if (g_progress && total > 0) g_progress(what, static_cast<int>(done * 100 / total));
}

std::int64_t count_of(const std::string& table) {
    return sql::first("SELECT COUNT(*) AS n FROM " + table, {})->i("n");
}

std::vector<std::string> indexes_of(const std::string& table) {
    std::vector<std::string> out;
    sql::run("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
             "AND sql IS NOT NULL ORDER BY name",
             {table}, [&](const Row& r) { out.push_back(r.s("sql")); });
    return out;
}

// The work of one table's rebuild, in rows copied.
std::int64_t work_of(const MoneyTable& t) { return count_of(t.table); }

// The table's CREATE statement with its money columns declared INTEGER, under `name`.
std::string integer_definition(const MoneyTable& t, const std::string& name) {
    auto row = sql::first("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {t.table});
    if (!row) throw Error(std::string("The book has no table ") + t.table + ".");
    std::string sql = row->s("sql");
    std::string body = sql.substr(sql.find('('));
    for (const char* c : t.columns) {
        std::regex column(std::string("([(,\\s])") + c + "\\s+REAL\\b", std::regex::icase);
        std::string changed = std::regex_replace(body, column, std::string("$1") + c + " INTEGER",
                                                 std::regex_constants::format_first_only);
        if (changed == body)
            throw Error(std::string("The book's column ") + t.table + "." + c + " is not REAL.");
        body = changed;
    }
    return "CREATE TABLE " + name + " " + body;
}

// Every account's debits and credits, exactly: before from the REAL columns, after from the
// integer ones.
std::map<Id, std::pair<std::string, std::string>> balances(bool integer_columns) {
    std::map<Id, std::pair<std::string, std::string>> out;
    const std::string sum = integer_columns ? "SUM" : "exact_units";
    sql::run("SELECT account_id, COALESCE(" + sum + "(debit), 0) AS dr, COALESCE(" + sum +
                 "(credit), 0) AS cr FROM journal_lines GROUP BY account_id",
             {}, [&](const Row& r) {
                 out[r.i("account_id")] = {r["dr"].as_text(), r["cr"].as_text()};
             });
    return out;
}

// The declared types of the table's money columns, upper case.
std::vector<std::string> declared(const MoneyTable& t) {
    std::vector<std::string> out;
    for (const char* c : t.columns) {
        auto r = sql::first("SELECT upper(type) AS t FROM pragma_table_info(?) WHERE name = ?",
                            {t.table, c});
        out.push_back(r ? r->s("t") : "INTEGER");
    }
    return out;
}

// A table whose money columns are all INTEGER already holds units (or that a book does not
// have).
bool converted(const MoneyTable& t) {
    for (const auto& type : declared(t))
        if (type != "INTEGER") return false;
    return true;
}

// The table is made again under a new name with integer columns and with its indexes, filled
// from the old one in stretches, and takes the old one's name once that is dropped (renaming the
// old table instead would carry other tables' references with it). Indexes made on the filled
// table, or one statement copying every row, failed as "disk full" inside the one upgrade
// scope on a large book.
void rebuild(const MoneyTable& t, std::int64_t& done, std::int64_t total) {
    const std::string table = t.table, fresh = table + "_integer";
    std::vector<std::string> indexes = indexes_of(table);
    std::string cols, values;
    sql::run("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}, [&](const Row& r) {
        std::string c = r.s("name");
        bool money = false;
        for (const char* m : t.columns) money = money || c == m;
        cols += (cols.empty() ? "" : ", ") + c;
        values += (values.empty() ? "" : ", ") + (money ? "money_units(" + c + ")" : c);
    });
    const std::int64_t rows = count_of(table);
    sql::script(integer_definition(t, fresh));
    std::vector<std::string> names;
    sql::run("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
             "AND sql IS NOT NULL",
             {table}, [&](const Row& r) { names.push_back(r.s("name")); });
    for (const auto& name : names) sql::script("DROP INDEX " + name);
    const std::regex on_table("\\bON\\s+\"?" + table + "\"?\\s*\\(", std::regex::icase);
    for (const auto& ix : indexes)
        sql::script(std::regex_replace(ix, on_table, "ON " + fresh + "(",
                                       std::regex_constants::format_first_only));
    // in stretches of row ids, so that progress can be shown and no statement grows large
    auto span = sql::first(
        "SELECT COALESCE(MIN(rowid), 0) AS lo, COALESCE(MAX(rowid), 0) AS hi FROM " + table, {});
    for (std::int64_t lo = span->i("lo"); rows > 0 && lo <= span->i("hi"); lo += UPGRADE_STRETCH) {
        sql::exec("INSERT INTO " + fresh + "(" + cols + ") SELECT " + values + " FROM " + table +
                      " WHERE rowid >= ? AND rowid < ? ORDER BY rowid",
                  {lo, lo + UPGRADE_STRETCH});
        done += std::min(UPGRADE_STRETCH, rows - std::min(rows, lo - span->i("lo")));
        report("Converting the amounts", std::min(done, total), total);
    }
    if (count_of(fresh) != rows)
        throw Error("The upgrade of " + table + " lost rows; the book was left as it was.");
    sql::script("DROP TABLE " + table);
    sql::script("ALTER TABLE " + fresh + " RENAME TO " + table);
}

}  // namespace

void set_upgrade_progress(UpgradeProgress progress) { g_progress = std::move(progress); }

void _money_to_integers() {
    bool lines_real = !converted(MONEY_TABLES[0]);
    auto before = balances(!lines_real);
    std::int64_t total = 0, done = 0;
    for (const auto& t : MONEY_TABLES)
        if (!converted(t)) total += work_of(t);
    for (const auto& t : MONEY_TABLES)
        if (!converted(t)) rebuild(t, done, total);
    if (balances(true) != before)
        throw Error("The upgrade changed an account's balance; the book was left as it was.");
    report("Converting the amounts", total, total);
}

}  // namespace core
