// Reports: every statement of the engine as a printed-style text, as CSV (the same
// columns as the desktop's export) or as JSON under the engine's own result keys.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "app.h"
#include "output.h"

namespace cli {

namespace {

struct ReportArgs {
    std::string name, from, to, account, year, output;
    Format format = Format::text;

    // The desktop's defaults: the financial-year start to today.
    std::string start() const { return from.empty() ? core::fy_start() : from; }
    std::string end() const { return to.empty() ? core::today() : to; }
    std::string range() const { return "From " + start() + " to " + end(); }
    std::string as_at() const { return "As at " + end(); }
};

using out::Cells;
using out::m;
using out::m_or_blank;
using out::print;

// ---- statements

void trial_balance(const ReportArgs& a) {
    auto tb = core::trial_balance(a.end());
    if (a.format == Format::json) return out::json(tb);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& r : tb.rows) rows.push_back({r.code, r.name, r.debit, r.credit});
        return out::csv_to(a.output, {"Code", "Account", "Debit", "Credit"}, rows);
    }
    Table t({{"Code"}, {"Account"}, {"Debit", Table::right}, {"Credit", Table::right}});
    for (const auto& r : tb.rows) t.row({r.code, r.name, m_or_blank(r.debit), m_or_blank(r.credit)});
    t.rule();
    t.row({"", "Totals", m(tb.total_debit), m(tb.total_credit)});
    print(t, "Trial balance", a.as_at());
    if (std::abs(tb.total_debit - tb.total_credit) >= 0.01) std::cout << "Not balanced\n";
}

void lines_into(Table& t, const std::vector<core::StatementLine>& lines) {
    for (const auto& l : lines) t.row({l.code, l.name, m(l.amount)});
}

void income_statement(const ReportArgs& a) {
    auto is = core::income_statement(a.start(), a.end());
    if (a.format == Format::json) return out::json(is);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& l : is.income) rows.push_back({"Income", l.name, l.amount});
        rows.push_back({"", "Total income", is.total_income});
        for (const auto& l : is.expense) rows.push_back({"Expense", l.name, l.amount});
        rows.push_back({"", "Total expenses", is.total_expense});
        rows.push_back({"", "Net profit", is.net_profit});
        return out::csv_to(a.output, {"Section", "Account", "Amount"}, rows);
    }
    Table t({{"Code"}, {"Account"}, {"Amount", Table::right}});
    t.heading("Income");
    lines_into(t, is.income);
    t.row({"", "Total income", m(is.total_income)});
    t.blank();
    t.heading("Expenses");
    lines_into(t, is.expense);
    t.row({"", "Total expenses", m(is.total_expense)});
    t.rule();
    t.row({"", is.net_profit >= 0 ? "Net profit" : "Net loss", m(is.net_profit)});
    print(t, "Income statement", a.range());
}

void balance_sheet(const ReportArgs& a) {
    auto bs = core::balance_sheet(a.end());
    if (a.format == Format::json) return out::json(bs);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& l : bs.assets) rows.push_back({"Asset", l.name, l.amount});
        for (const auto& l : bs.liabilities) rows.push_back({"Liability", l.name, l.amount});
        for (const auto& l : bs.equity) rows.push_back({"Equity", l.name, l.amount});
        return out::csv_to(a.output, {"Section", "Account", "Amount"}, rows);
    }
    Table t({{"Code"}, {"Account"}, {"Amount", Table::right}});
    t.heading("Assets");
    lines_into(t, bs.assets);
    t.row({"", "Total assets", m(bs.total_assets)});
    t.blank();
    t.heading("Liabilities");
    lines_into(t, bs.liabilities);
    t.row({"", "Total liabilities", m(bs.total_liabilities)});
    t.blank();
    t.heading("Equity");
    lines_into(t, bs.equity);
    t.row({"", "Total equity", m(bs.total_equity)});
    t.rule();
    t.row({"", "Liabilities + equity", m(bs.total_liabilities + bs.total_equity)});
    print(t, "Balance sheet", a.as_at());
    std::cout << (bs.balances ? "Balanced\n" : "Not balanced - check entries\n");
}

void cash_flow(const ReportArgs& a) {
    auto cf = core::cash_flow(a.start(), a.end());
    if (a.format == Format::json) return out::json(cf);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& l : cf.inflows) rows.push_back({"In", l.name, l.amount});
        for (const auto& l : cf.outflows) rows.push_back({"Out", l.name, -l.amount});
        rows.push_back({"", "Net", cf.net});
        rows.push_back({"", "Closing", cf.closing});
        return out::csv_to(a.output, {"Direction", "Source", "Amount"}, rows);
    }
    Table t({{"Source"}, {"Amount", Table::right}});
    t.row({"Opening cash & bank", m(cf.opening)});
    t.heading("Cash in");
    for (const auto& l : cf.inflows) t.row({"    " + l.name, m(l.amount)});
    t.heading("Cash out");
    for (const auto& l : cf.outflows) t.row({"    " + l.name, "(" + m(l.amount) + ")"});
    t.rule();
    t.row({"Net cash movement", m(cf.net)});
    t.row({"Closing cash & bank", m(cf.closing)});
    print(t, "Cash flow", a.range());
}

void ledger(const ReportArgs& a) {
    if (a.account.empty()) throw UsageError("The ledger needs --account CODE.");
    auto gl = core::general_ledger(account_id(a.account), a.start(), a.end());
    if (a.format == Format::json) return out::json(gl);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& r : gl.rows) rows.push_back({r.date, r.memo, r.debit, r.credit, r.balance});
        return out::csv_to(a.output, {"Date", "Description", "Debit", "Credit", "Balance"}, rows);
    }
    Table t({{"Date"}, {"Description"}, {"Ref"}, {"Source"}, {"Debit", Table::right},
             {"Credit", Table::right}, {"Balance", Table::right}});
    t.row({"", "Opening balance", "", "", "", "", m(gl.opening)});
    for (const auto& r : gl.rows)
        t.row({r.date, r.memo, r.ref, r.source, m_or_blank(r.debit), m_or_blank(r.credit),
               m(r.balance)});
    t.rule();
    t.row({"", "Closing balance", "", "", "", "", m(gl.closing)});
    print(t, "General ledger " + gl.account.code + " " + gl.account.name, a.range());
}

void ratios(const ReportArgs& a) {
    auto rs = core::financial_ratios(a.start(), a.end());
    if (a.format == Format::json) return out::json(rs);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& r : rs) rows.push_back({r.name, r.value, r.note});
        return out::csv_to(a.output, {"Ratio", "Value", "Meaning"}, rows);
    }
    Table t({{"Ratio"}, {"Value", Table::right}, {"Meaning"}});
    for (const auto& r : rs) t.row({r.name, r.value, r.note});
    print(t, "Financial ratios", a.range());
}

void budget(const ReportArgs& a) {
    std::string year = !a.year.empty() ? a.year : a.end().substr(0, 4);
    auto rows = core::budget_vs_actual(year);
    if (a.format == Format::json) return out::json(rows);
    if (a.format == Format::csv) {
        std::vector<Cells> out;
        for (const auto& r : rows) out.push_back({r.code, r.name, r.budget, r.actual, r.variance});
        return out::csv_to(a.output, {"Code", "Account", "Budget", "Actual", "Variance"}, out);
    }
    Table t({{"Code"}, {"Account"}, {"Budget", Table::right}, {"Actual", Table::right},
             {"Variance", Table::right}});
    for (const auto& r : rows) t.row({r.code, r.name, m(r.budget), m(r.actual), m(r.variance)});
    print(t, "Budget vs actual " + year, "Year " + year);
    if (rows.empty()) std::cout << "No budgets set yet.\n";
}

void dashboard(const ReportArgs& a) {
    auto d = core::dashboard();
    if (a.format == Format::json) return out::json(d);
    std::vector<std::pair<std::string, double>> figures = {
        {"Cash & bank", d.cash},   {"Income", d.income},          {"Expenses", d.expense},
        {"Profit", d.profit},      {"Receivable", d.receivable}, {"Payable", d.payable}};
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& [k, v] : figures) rows.push_back({k, v});
        return out::csv_to(a.output, {"Figure", "Amount"}, rows);
    }
    Table t({{"Figure"}, {"Amount", Table::right}});
    for (const auto& [k, v] : figures) t.row({k, m(v)});
    print(t, "Dashboard", "Year to date " + core::fy_start() + " to " + core::today());
}

// ---- documents, tax and stock

void aged(const ReportArgs& a, const std::string& doctype) {
    bool invoices = doctype == "Invoice";
    auto ag = core::aged_documents(doctype, a.end());
    if (a.format == Format::json) return out::json(ag);
    const char* who = invoices ? "Customer" : "Supplier";
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& r : ag.rows) rows.push_back({r.number, r.name, r.date, r.days, r.owed});
        return out::csv_to(a.output, {"Number", who, "Date", "Days", "Owed"}, rows);
    }
    Table buckets({{"Age"}, {"Owed", Table::right}});
    buckets.row({"Current (0-30 days)", m(ag.buckets.current)});
    buckets.row({"31-60 days", m(ag.buckets.d31_60)});
    buckets.row({"61-90 days", m(ag.buckets.d61_90)});
    buckets.row({"Over 90 days", m(ag.buckets.d90p)});
    buckets.rule();
    buckets.row({"Total outstanding", m(ag.total)});
    print(buckets, invoices ? "Aged debtors (money owed to you)" : "Aged creditors (money you owe)",
          a.as_at());
    if (ag.rows.empty()) return;
    Table t({{"Number"}, {who}, {"Date"}, {"Days", Table::right}, {"Owed", Table::right}});
    for (const auto& r : ag.rows)
        t.row({r.number, r.name, r.date, std::to_string(r.days), m(r.owed)});
    std::cout << "\nOldest first:\n";
    t.print(std::cout);
}

void taxes(const ReportArgs& a) {
    auto list = core::applicable_taxes(a.start(), a.end());
    if (a.format == Format::json) return out::json(list);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& t : list)
            rows.push_back({t.name, t.basis, t.rate, t.authority,
                            t.manual ? core::Value() : core::Value(t.amount)});
        return out::csv_to(a.output, {"Tax", "Basis", "Rate", "Authority", "Amount"}, rows);
    }
    Table t({{"Tax"}, {"Basis"}, {"Authority"}, {"Amount", Table::right}});
    double total = 0;
    for (const auto& x : list) {
        t.row({x.name, x.basis, x.authority, x.manual ? "per payment" : m(x.amount)});
        if (!x.manual) total += x.amount;
    }
    t.rule();
    t.row({"Total indicative", "", "", m(core::round2(total))});
    print(t, "Taxes for this business", a.range());
}

void vat(const ReportArgs& a) {
    auto v = core::vat_return(a.start(), a.end());
    if (a.format == Format::json) return out::json(v);
    std::vector<std::pair<std::string, double>> figures = {
        {"Output VAT (on sales)", v.output_vat},
        {"Input VAT (on purchases)", v.input_vat},
        {v.net_payable >= 0 ? "Net VAT payable" : "Net VAT refundable", v.net_payable}};
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& [k, x] : figures) rows.push_back({k, x});
        return out::csv_to(a.output, {"Figure", "Amount"}, rows);
    }
    Table t({{"Figure"}, {"Amount", Table::right}});
    t.row({figures[0].first, m(figures[0].second)});
    t.row({figures[1].first, m(figures[1].second)});
    t.rule();
    t.row({figures[2].first, m(figures[2].second)});
    print(t, "VAT return", a.range());
}

void stock(const ReportArgs& a) {
    auto sv = core::stock_valuation();
    if (a.format == Format::json) return out::json(sv);
    if (a.format == Format::csv) {
        std::vector<Cells> rows;
        for (const auto& r : sv.rows)
            rows.push_back({r.name, r.unit, r.qty, r.cost, r.value, r.low ? "low" : ""});
        return out::csv_to(a.output, {"Item", "Unit", "Quantity", "Unit cost", "Value", "Low"}, rows);
    }
    Table t({{"Item"}, {"Unit"}, {"Quantity", Table::right}, {"Unit cost", Table::right},
             {"Value", Table::right}, {""}});
    for (const auto& r : sv.rows)
        t.row({r.name, r.unit, r.qty == std::floor(r.qty) ? core::grouped(r.qty, 0) : core::qty_text(r.qty), m(r.cost),
               m(r.value), r.low ? "low" : ""});
    t.rule();
    t.row({"Total stock value", "", "", "", m(sv.total), ""});
    print(t, "Stock valuation", a.as_at());
}

void production(const ReportArgs& a) {
    auto rows = core::production_report(a.start(), a.end());
    if (a.format == Format::json) return out::json(rows);
    if (a.format == Format::csv) {
        std::vector<Cells> out;
        for (const auto& r : rows) out.push_back({r.item_name, r.produced, r.batches});
        return out::csv_to(a.output, {"Item", "Produced", "Batches"}, out);
    }
    Table t({{"Item"}, {"Produced", Table::right}, {"Batches", Table::right}});
    for (const auto& r : rows)
        t.row({r.item_name, core::qty_text(r.produced), std::to_string(r.batches)});
    print(t, "Production", a.range());
    if (rows.empty()) std::cout << "No production recorded yet.\n";
}

using Handler = void (*)(const ReportArgs&);

const std::map<std::string, Handler>& reports() {
    static const std::map<std::string, Handler> table = {
        {"trial-balance", trial_balance},
        {"income-statement", income_statement},
        {"balance-sheet", balance_sheet},
        {"cash-flow", cash_flow},
        {"ledger", ledger},
        {"aged-debtors", [](const ReportArgs& a) { aged(a, "Invoice"); }},
        {"aged-creditors", [](const ReportArgs& a) { aged(a, "Bill"); }},
        {"ratios", ratios},
        {"budget", budget},
        {"taxes", taxes},
        {"vat", vat},
        {"dashboard", dashboard},
        {"stock", stock},
        {"production", production},
    };
    return table;
}

// Options that the chosen report would ignore are mistakes worth telling.
void check_options(const ReportArgs& a) {
    if (!a.account.empty() && a.name != "ledger")
        throw UsageError("--account is for the ledger only.");
    if (!a.year.empty() && a.name != "budget") throw UsageError("--year is for the budget only.");
    if (!a.output.empty() && a.format != Format::csv) throw UsageError("--output needs --format csv.");
    if (!a.from.empty() && !a.to.empty() && a.from > a.to)
        throw UsageError("--from " + a.from + " is after --to " + a.to + ".");
}

void add_report(CLI::App& app) {
    auto a = std::make_shared<ReportArgs>();
    std::vector<std::string> names;
    for (const auto& [k, v] : reports()) names.push_back(k);
    auto* cmd = app.add_subcommand("report", "Print a report: " + CLI::detail::join(names, ", "));
    cmd->add_option("NAME", a->name, "The report")->required()->check(CLI::IsMember(names));
    cmd->add_option("--from", a->from, "Period start (the financial-year start)")->check(iso_date());
    cmd->add_option("--to", a->to, "Period end or date of the balances (today)")->check(iso_date());
    cmd->add_option("--account", a->account, "Account code (ledger)");
    cmd->add_option("--year", a->year, "Budget year (the year of --to)")
        ->check(CLI::Validator(
            [](std::string& s) {
                return s.size() == 4 && std::all_of(s.begin(), s.end(), ::isdigit)
                           ? std::string()
                           : "not a year YYYY: " + s;
            },
            "YYYY"));
    add_format_option(cmd, a->format);
    cmd->add_option("--output", a->output, "Write the CSV to this file (replaced when it exists)");
    on_run(cmd, [a] {
        check_options(*a);
        reports().at(a->name)(*a);
        return 0;
    });
}

// ---- the journal itself

void add_journal_list(CLI::App* journal) {
    struct Options {
        int limit = 50;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* list = journal->add_subcommand("list", "The latest entries, newest first");
    list->add_option("--limit", o->limit, "How many (50)")->check(CLI::Range(1, 1000000));
    add_format_option(list, o->format);
    on_run(list, [o] {
        auto rows = core::recent_journals(o->limit);
        if (o->format == Format::json) return out::json(rows), 0;
        if (o->format == Format::csv) {
            std::vector<Cells> out;
            for (const auto& [e, amount, contact] : rows)
                out.push_back({e.id, e.entry_date, e.reference, e.memo, e.source, amount,
                               e.created_by});
            return out::csv_to("", {"Id", "Date", "Reference", "Memo", "Source", "Amount", "By"}, out), 0;
        }
        Table t({{"Id", Table::right}, {"Date"}, {"Ref"}, {"Memo"}, {"Source"},
                 {"Amount", Table::right}, {"By"}});
        for (const auto& [e, amount, contact] : rows)
            t.row({std::to_string(e.id), e.entry_date, e.reference, e.memo, e.source, m(amount),
                   e.created_by});
        t.print(std::cout);
        return 0;
    });
}

void add_journal_show(CLI::App* journal) {
    struct Options {
        core::Id id = 0;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* show = journal->add_subcommand("show", "One entry with its lines");
    show->add_option("ENTRY-ID", o->id, "The entry's number")->required();
    add_format_option(show, o->format);
    on_run(show, [o] {
        const core::Id* id = &o->id;
        auto detail = core::journal_detail(*id);
        if (!detail) throw core::Error("Entry " + std::to_string(*id) + " does not exist.");
        if (o->format != Format::text) {
            // the entry (with reversal_of and reversed_by) and its lines
            out::json(*detail);
            return 0;
        }
        const core::Entry& entry = detail->entry;
        std::cout << "Entry " << *id << " · " << shown(entry.entry_date) << " · "
                  << shown(entry.source) << (entry.voided ? " · VOID" : "") << "\n";
        if (entry.reversal_of) std::cout << "Reversal of entry " << *entry.reversal_of << "\n";
        if (detail->reversed_by) std::cout << "Reversed by entry " << *detail->reversed_by << "\n";
        if (!entry.memo.empty()) std::cout << shown(entry.memo) << "\n";
        if (!entry.reference.empty()) std::cout << "Reference " << shown(entry.reference) << "\n";
        if (!entry.created_by.empty()) std::cout << "By " << shown(entry.created_by) << "\n";
        std::cout << "\n";
        Table t({{"Code"}, {"Account"}, {"Debit", Table::right}, {"Credit", Table::right},
                 {"Description"}});
        for (const auto& l : detail->lines)
            t.row({l.code, l.name, m_or_blank(l.debit), m_or_blank(l.credit), l.description});
        t.print(std::cout);
        return 0;
    });
}

}  // namespace

void add_report_commands(CLI::App& app) {
    add_report(app);
    auto* journal = app.add_subcommand("journal", "Read the journal");
    journal->require_subcommand(1);
    add_journal_list(journal);
    add_journal_show(journal);
}

}  // namespace cli
