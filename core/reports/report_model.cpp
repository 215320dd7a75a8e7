// The report records of the statements and the ledger, and the shared helpers of every record.
#include "report_model.h"

#include <cmath>
#include <functional>
#include <map>

#include "reports/report_model_parts.h"

namespace core {

namespace report_parts {

std::string period_text(const std::string& from, const std::string& to) {
    std::string f = trim(from), t = trim(to);
    if (f.empty() && t.empty()) return "All dates";
    if (f.empty()) return "Up to " + t;
    if (t.empty()) return "From " + f;
    return f + " to " + t;
}

std::string as_at(const std::string& to) {
    std::string t = trim(to);
    return t.empty() ? today() : t;
}

ReportRow row(std::vector<Value> cells, RowKind kind, Tone tone) {
    ReportRow r;
    r.cells = std::move(cells);
    r.kind = kind;
    r.tone = tone;
    return r;
}

ReportRow unexported(ReportRow r) {
    r.exported = false;
    return r;
}

}  // namespace report_parts

using namespace report_parts;

namespace {

ReportColumn col(std::string heading, CellKind kind = CellKind::text) {
    return {std::move(heading), kind};
}
ReportColumn hidden(std::string heading) {  // in the CSV only
    ReportColumn c{std::move(heading), CellKind::text};
    c.shown = false;
    return c;
}
ReportColumn not_exported(std::string heading, CellKind kind = CellKind::text) {
    ReportColumn c{std::move(heading), kind};
    c.exported = false;
    return c;
}
ReportColumn side(std::string heading) {
    ReportColumn c{std::move(heading), CellKind::money};
    c.blank_zero = true;
    return c;
}

ReportNote balance_note(bool balanced) {
    return balanced ? ReportNote{"Balanced", Tone::good}
                    : ReportNote{"Not balanced — check entries", Tone::bad};
}

Report trial_balance_report(const ReportRequest& q) {
    std::string day = as_at(q.to);
    auto tb = trial_balance(day);
    Report r{"trial-balance", "Trial Balance", "as at " + day, "Trial Balance",
             {col("Code"), col("Account"), side("Debit"), side("Credit")}, {}, {}, {}};
    ReportSection s;
    s.rows.reserve(tb.rows.size());
    for (const auto& x : tb.rows) s.rows.push_back(row({x.code, x.name, x.debit, x.credit}));
    r.sections.push_back(std::move(s));
    bool even = tb.total_debit == tb.total_credit;  // both to the cent
    r.totals.push_back(unexported(row({"", "Totals", tb.total_debit, tb.total_credit},
                                      RowKind::total, even ? Tone::good : Tone::bad)));
    r.notes.push_back(balance_note(even));
    return r;
}

void statement_lines(ReportSection& s, const char* word, const std::vector<StatementLine>& lines) {
    for (const auto& l : lines) s.rows.push_back(row({word, l.code, l.name, l.amount}));
}

std::vector<ReportColumn> statement_columns(const char* first) {
    return {hidden(first), not_exported("Code"), col("Account"), col("Amount", CellKind::money)};
}

Report income_statement_report(const ReportRequest& q) {
    auto is = income_statement(q.from, q.to);
    Report r{"income-statement", "Income Statement", period_text(q.from, q.to), "Income Statement",
             statement_columns("Section"), {}, {}, {}};
    ReportSection in{"Income", {}}, out{"Expenses", {}};
    statement_lines(in, "Income", is.income);
    in.rows.push_back(row({"", "", "Total income", is.total_income}, RowKind::subtotal, Tone::good));
    statement_lines(out, "Expense", is.expense);
    out.rows.push_back(
        row({"", "", "Total expenses", is.total_expense}, RowKind::subtotal, Tone::bad));
    r.sections = {std::move(in), std::move(out)};
    bool profit = is.net_profit >= Money();
    auto net = row({"", "", profit ? "Net profit" : "Net loss", is.net_profit}, RowKind::total,
                   profit ? Tone::good : Tone::bad);
    net.large = true;
    net.export_cells = {"", "Net profit", is.net_profit};  // the export's one label
    r.totals.push_back(std::move(net));
    return r;
}

Report balance_sheet_report(const ReportRequest& q) {
    std::string day = as_at(q.to);
    auto bs = balance_sheet(day);
    Report r{"balance-sheet", "Balance Sheet", "as at " + day, "Balance Sheet",
             statement_columns("Section"), {}, {}, {}};
    auto section = [&](const char* title, const char* word, const std::vector<StatementLine>& lines,
                       const char* total, Money amount, Tone tone) {
        ReportSection s{title, {}};
        statement_lines(s, word, lines);
        s.rows.push_back(unexported(row({"", "", total, amount}, RowKind::subtotal, tone)));
        r.sections.push_back(std::move(s));
    };
    section("Assets", "Asset", bs.assets, "Total assets", bs.total_assets, Tone::key);
    section("Liabilities", "Liability", bs.liabilities, "Total liabilities", bs.total_liabilities,
            Tone::bad);
    section("Equity", "Equity", bs.equity, "Total equity", bs.total_equity, Tone::dark);
    r.totals.push_back(unexported(row({"", "", "Liabilities + Equity",
                                       bs.total_liabilities + bs.total_equity},
                                      RowKind::total)));
    r.notes.push_back(balance_note(bs.balances));
    for (auto& text : rate_notes(day)) r.notes.push_back({std::move(text)});
    return r;
}

Report cash_flow_report(const ReportRequest& q) {
    auto cf = cash_flow(q.from, q.to);
    Report r{"cash-flow", "Cash Flow", period_text(q.from, q.to), "Cash Flow",
             {hidden("Direction"), col("Source"), col("Amount", CellKind::money)}, {}, {}, {}};
    ReportSection opening;
    opening.rows.push_back(unexported(row({"", "Opening cash & bank", cf.opening}, RowKind::line,
                                          Tone::muted)));
    ReportSection in{"Cash in", {}}, out{"Cash out", {}};
    for (const auto& l : cf.inflows) in.rows.push_back(row({"In", l.name, l.amount}, RowKind::line, Tone::good));
    for (const auto& l : cf.outflows) {
        auto x = row({"Out", l.name, -l.amount}, RowKind::line, Tone::bad);
        x.brackets = true;
        out.rows.push_back(std::move(x));
    }
    r.sections = {std::move(opening), std::move(in), std::move(out)};
    auto net = row({"", "Net cash movement", cf.net}, RowKind::total, cf.net >= Money() ? Tone::good : Tone::bad);
    net.export_cells = {"", "Net", cf.net};
    auto closing = row({"", "Closing cash & bank", cf.closing}, RowKind::total, Tone::key);
    closing.export_cells = {"", "Closing", cf.closing};
    r.totals = {std::move(net), std::move(closing)};
    return r;
}

Report ledger_report(const ReportRequest& q) {
    if (trim(q.account).empty()) throw Error("The ledger needs an account.");
    auto account = account_by_code(trim(q.account));
    if (!account) throw Error("No account has the code " + q.account + ".");
    auto gl = general_ledger(account->id, q.from, q.to);
    std::string code = gl.account.code;
    Report r{"ledger", "General Ledger " + code + " " + gl.account.name,
             period_text(q.from, q.to), "General Ledger " + code,
             {col("Date", CellKind::date), col("Description"), not_exported("Ref"),
              not_exported("Source"), side("Debit"), side("Credit"), col("Balance", CellKind::money)},
             {}, {}, {}};
    ReportSection s;
    s.rows.reserve(gl.rows.size() + 1);
    s.rows.push_back(unexported(row({"", "Opening balance", "", "", Value(), Value(), gl.opening},
                                    RowKind::line, Tone::muted)));
    // the ledger's texts are moved, not copied (a list of values would copy each again)
    for (auto& x : gl.rows) {
        std::vector<Value> cells;
        cells.reserve(7);
        for (std::string* text : {&x.date, &x.memo, &x.ref, &x.source}) cells.emplace_back(std::move(*text));
        for (Money m : {x.debit, x.credit, x.balance}) cells.emplace_back(m);
        s.rows.push_back(row(std::move(cells)));
    }
    r.sections.push_back(std::move(s));
    r.totals.push_back(unexported(row({"", "Closing balance", "", "", Value(), Value(), gl.closing},
                                      RowKind::total, Tone::key)));
    return r;
}

using Maker = std::function<Report(const ReportRequest&)>;

const std::vector<std::pair<std::string, Maker>>& makers() {
    static const std::vector<std::pair<std::string, Maker>> list = {
        {"income-statement", income_statement_report},
        {"balance-sheet", balance_sheet_report},
        {"cash-flow", cash_flow_report},
        {"trial-balance", trial_balance_report},
        {"ledger", ledger_report},
        {"budget", report_parts::budget_report},
        {"aged-debtors", [](const ReportRequest& q) { return report_parts::aged_report("Invoice", q); }},
        {"aged-creditors", [](const ReportRequest& q) { return report_parts::aged_report("Bill", q); }},
        {"customer-statement", report_parts::customer_statement_report},
        {"ratios", report_parts::ratios_report},
        {"trends", report_parts::trends_report},
        {"credit-readiness", report_parts::credit_readiness_report},
        {"taxes", report_parts::taxes_report},
        {"tax-summary", report_parts::tax_summary_report},
        {"vat", report_parts::vat_report},
        {"dashboard", report_parts::dashboard_report},
        {"stock", report_parts::stock_report},
        {"production", report_parts::production_report},
        {"nssf-schedule", report_parts::nssf_schedule_report},
        {"lst-councils", report_parts::lst_councils_report},
    };
    return list;
}

}  // namespace

const std::vector<std::string>& report_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, make] : makers()) out.push_back(name);
        return out;
    }();
    return names;
}

Report make_report(const std::string& name, const ReportRequest& request) {
    for (const auto& [n, make] : makers())
        if (n == name) return make(request);
    throw Error("There is no report named " + name + ".");
}

bool right_aligned(CellKind kind) {
    return kind == CellKind::money || kind == CellKind::count || kind == CellKind::figure;
}

std::string cell_text(const Report& r, const ReportRow& row, std::size_t column) {
    if (column >= row.cells.size() || column >= r.columns.size()) return "";
    const Value& v = row.cells[column];
    const ReportColumn& c = r.columns[column];
    if (v.is_null()) return "";
    if (v.is_text()) return v.as_text();
    switch (c.kind) {
        case CellKind::money: {
            Money x = v.as_money();
            if (c.blank_zero && row.kind == RowKind::line && x.abs() < Money::from_units(50)) return "";
            if (row.brackets && x < Money()) return "(" + money(-x, false) + ")";
            return money(v, false);
        }
        case CellKind::count: return std::to_string(v.as_int());
        default: return v.as_text();
    }
}

std::vector<const ReportRow*> all_rows(const Report& r) {
    std::vector<const ReportRow*> out;
    for (const auto& s : r.sections)
        for (const auto& x : s.rows) out.push_back(&x);
    for (const auto& x : r.totals) out.push_back(&x);
    return out;
}

std::vector<std::string> csv_headings(const Report& r) {
    std::vector<std::string> out;
    for (const auto& c : r.columns)
        if (c.exported) out.push_back(c.heading);
    return out;
}

std::vector<std::vector<Value>> csv_rows(const Report& r) {
    std::vector<std::vector<Value>> out;
    for (const ReportRow* x : all_rows(r)) {
        if (!x->exported) continue;
        if (!x->export_cells.empty()) {
            out.push_back(x->export_cells);
            continue;
        }
        std::vector<Value> cells;
        for (std::size_t i = 0; i < r.columns.size() && i < x->cells.size(); ++i)
            if (r.columns[i].exported) cells.push_back(x->cells[i]);
        out.push_back(std::move(cells));
    }
    return out;
}

}  // namespace core
