// The built-in statement layouts and those saved in the book: their checks, storage and names.
#include <nlohmann/json.hpp>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

using layouts::lower;

// The built-in layouts, each field named in the order the record declares them; the fields
// left out keep their defaults, which GCC 12 would warn of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const StatementLayout BUILTINS[] = {
    // the program's own transactions CSV
    {.name = "quorvel", .date_col = "date", .description_col = "memo", .amount_col = "amount",
     .direction_col = "kind", .in_values = {"income"}, .out_values = {"expense"},
     .account_col = "account_code", .cash_col = "cash_code", .separator = ",", .builtin = true},
    // the plain bank statement of the reconciliation
    {.name = "bank-statement", .date_col = "date", .description_col = "description",
     .amount_col = "amount", .separator = ",", .builtin = true},
    // MTN MoMo's agent and business export (XLSX, often named .csv): signed amounts, successful
    // rows only unless a status column says otherwise
    {.name = "mtn-momo", .date_col = "Date / Time|Date/Time|Date", .date_format = "YYYY-MM-DD HH:mm[:ss]",
     .description_col = "Transaction Type", .phone_col = "From Account",
     .id_col = "Transaction ID|Transaction Id|TransactionID", .phone_out_col = "To Account",
     .amount_col = "Amount", .fee_col = "Fee", .tax_col = "TAX|Tax", .balance_col = "Float Balance",
     .commission_col = "?Commision Amount|?Commission Amount",
     .commission_party_col = "?Commision Receiving No.|?Commission Receiving No.",
     .commission_balance_col = "?Commision Balance|?Commission Balance", .status_col = "?Status|?Transaction Status", .success_values = {"Successful", "Success", "Completed"},
     .builtin = true},
    // Airtel Money with a Credit/Debit column and unsigned amounts
    {.name = "airtel-money", .date_col = "Transaction Date",
     .date_format = "DD-MM-YY hh:mm AM|DD-MM-YY HH:mm|DD-MON-YY hh:mm AM|DD/MM/YYYY HH:mm",
     .description_col = "Description", .id_col = "Transaction ID", .party_in_description = true,
     .amount_col = "Transaction Amount", .direction_col = "Credit/Debit", .in_values = {"Credit"},
     .out_values = {"Debit"}, .fee_col = "Fee", .balance_col = "Balance", .status_col = "Status",
     .success_values = {"Success", "Successful", "Transaction Successful"},
     .opening_label = "Opening Balance", .closing_label = "Closing Balance",
     .period_label = "Statement Period", .builtin = true},
    // Airtel Money's other export: signed amounts, From and To columns
    {.name = "airtel-money-2", .date_col = "Date", .date_format = "YYYY-MM-DD HH:mm[:ss]",
     .description_col = "Description", .name_col = "From", .id_col = "Transation ID|Transaction ID",
     .name_out_col = "To", .party_in_description = true, .amount_col = "Amount", .fee_col = "Fee",
     .balance_col = "Balance", .status_col = "Status", .success_values = {"SUCCESS"},
     .type_col = "?Transaction Type", .opening_label = "Opening Balance",
     .closing_label = "Closing Balance", .period_label = "Statement Period", .builtin = true},
};
#pragma GCC diagnostic pop

std::vector<StatementLayout> builtins() { return {std::begin(BUILTINS), std::end(BUILTINS)}; }

using nlohmann::json;

#define LAYOUT_FIELDS(X)                                                                         \
    X(date_col) X(time_col) X(date_format) X(description_col) X(name_col) X(phone_col) X(id_col) \
    X(name_out_col) X(phone_out_col) X(party_in_description) X(amount_col) X(in_col) X(out_col)  \
    X(direction_col) X(in_values) X(out_values) X(fee_col) X(tax_col) X(balance_col)             \
    X(commission_col) X(commission_party_col) X(commission_balance_col)                          \
    X(status_col) X(success_values) X(type_col) X(account_col) X(cash_col) X(thousands) X(decimal)           \
    X(separator) X(encoding) X(skip_rows) X(opening_label) X(closing_label) X(period_label)     \
    X(fee_account) X(tax_account) X(commission_account)

json to_json(const StatementLayout& l) {
    json j;
#define PUT(f) j[#f] = l.f;
    LAYOUT_FIELDS(PUT)
#undef PUT
    return j;
}

StatementLayout from_json(const std::string& name, const std::string& text) {
    StatementLayout l;
    l.name = name;
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) throw Error("The saved layout " + name + " is damaged.");
#define GET(f) \
    if (j.contains(#f)) j.at(#f).get_to(l.f);
    LAYOUT_FIELDS(GET)
#undef GET
    return l;
}

bool table_ready() {
    return store().has_table("statement_layouts");
}

void check_layout(const StatementLayout& l) {
    if (trim(l.name).empty()) throw Error("A layout needs a name.");
    for (const auto& b : builtins())
        if (lower(b.name) == lower(trim(l.name)))
            throw Error("\"" + b.name + "\" is a built-in layout; save yours under another name.");
    if (l.date_col.empty()) throw Error("A layout needs the column of the date.");
    if (l.amount_col.empty() && l.in_col.empty() && l.out_col.empty())
        throw Error("A layout needs the column of the amount, or the money-in and money-out columns.");
    if (!l.amount_col.empty() && (!l.in_col.empty() || !l.out_col.empty()))
        throw Error("A layout has either one amount column or money-in and money-out columns, not both.");
    if (!l.direction_col.empty() && (l.in_values.empty() || l.out_values.empty()))
        throw Error("A direction column needs the values that mean money in and money out.");
    if (!l.status_col.empty() && l.success_values.empty())
        throw Error("A status column needs the values that mean the transaction went through.");
    if (l.decimal.empty() || l.decimal == l.thousands)
        throw Error("The decimal separator must differ from the thousands separator.");
    if (!l.separator.empty() && l.separator != "\\t" && l.separator.size() != 1)
        throw Error("The column separator is one character (or \\t for a tab).");
    if (l.separator == "\"" || l.separator == "\n" || l.separator == "\r")
        throw Error("The column separator cannot be a quote or a line break.");
    if (l.encoding != "utf-8" && l.encoding != "windows-1252")
        throw Error("The encoding is utf-8 or windows-1252 (UTF-16 files are known by their mark).");
    if (l.skip_rows < 0) throw Error("The rows to skip cannot be negative.");
    if (!l.date_format.empty() && l.date_format.find("DD") == std::string::npos)
        throw Error("The date format needs the day (DD), the month (MM or MON) and the year (YYYY or YY).");
}

}  // namespace

std::vector<StatementLayout> statement_layouts() {
    auto out = builtins();
    if (!table_ready()) return out;
    for (const auto& r : q("SELECT name, definition FROM statement_layouts ORDER BY name"))
        out.push_back(from_json(r.s("name"), r.s("definition")));
    return out;
}

std::optional<StatementLayout> statement_layout(const std::string& name) {
    for (auto& l : statement_layouts())
        if (l.name == name) return l;
    return std::nullopt;
}

void save_statement_layout(const StatementLayout& layout) {
    check_layout(layout);
    for (const auto& code : {layout.fee_account, layout.tax_account, layout.commission_account})
        if (!code.empty() && !account_by_code(code))
            throw Error("No account has the code \"" + code + "\".");
    ex("INSERT INTO statement_layouts(name, definition) VALUES (?, ?) "
       "ON CONFLICT(name) DO UPDATE SET definition = excluded.definition",
       {trim(layout.name), to_json(layout).dump()});
}

void remove_statement_layout(const std::string& name) {
    for (const auto& b : builtins())
        if (b.name == name) throw Error("\"" + name + "\" is a built-in layout and stays.");
    if (!table_ready() || !q1("SELECT 1 FROM statement_layouts WHERE name = ?", {name}))
        throw Error("No layout is named " + name + ".");
    ex("DELETE FROM statement_layouts WHERE name = ?", {name});
}

}  // namespace core
