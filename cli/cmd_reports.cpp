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
    std::string name, from, to, account, year, output, customer;
    Format format = Format::text;

    core::ReportRequest request() const {
        core::ReportRequest q{start(), end(), account, year, std::nullopt};
        if (!customer.empty())
            q.contact_id = named(core::contacts(std::nullopt, false), &core::Contact::name, customer, "contact").id;
        return q;
    }

    // The desktop's defaults: the financial-year start to today.
    std::string start() const { return from.empty() ? core::fy_start() : from; }
    std::string end() const { return to.empty() ? core::today() : to; }
};

using out::Cells;
using out::m;
using out::m_or_blank;

// The record as a printed-style table: its shown columns, each section under its heading,
// a rule above the totals, the notes below.
void print_report(const core::Report& r) {
    std::vector<std::size_t> visible;
    std::vector<Table::Column> heads;
    for (std::size_t i = 0; i < r.columns.size(); ++i) {
        if (!r.columns[i].shown) continue;
        visible.push_back(i);
        heads.push_back({r.columns[i].heading,
                         core::right_aligned(r.columns[i].kind) ? Table::right : Table::left});
    }
    Table t(heads);
    auto add = [&](const core::ReportRow& row) {
        std::vector<std::string> cells;
        for (std::size_t i : visible) cells.push_back(core::cell_text(r, row, i));
        t.row(std::move(cells));
    };
    bool first = true;
    for (const auto& s : r.sections) {
        if (s.rows.empty() && s.title.empty()) continue;
        if (!first && !s.title.empty()) t.blank();
        if (!s.title.empty()) t.heading(s.title);
        for (const auto& row : s.rows) add(row);
        first = false;
    }
    if (!r.totals.empty()) {
        t.rule();
        for (const auto& row : r.totals) add(row);
    }
    print_title(std::cout, r.title, r.period + " · amounts in " + core::base_currency());
    t.print(std::cout);
    for (const auto& n : r.notes) std::cout << shown(n.text) << "\n";
}

// The engine's own result under its keys, for scripts and the online snapshot's readers.

void result_json(const ReportArgs& a) {
    const std::string& n = a.name;
    if (n == "trial-balance") return out::json(core::trial_balance(a.end()));
    if (n == "income-statement") return out::json(core::income_statement(a.start(), a.end()));
    if (n == "balance-sheet") return out::json(core::balance_sheet(a.end()));
    if (n == "cash-flow") return out::json(core::cash_flow(a.start(), a.end()));
    if (n == "ledger") return out::json(core::general_ledger(account_id(a.account), a.start(), a.end()));
    if (n == "ratios") return out::json(core::financial_ratios(a.start(), a.end()));
    if (n == "budget")
        return out::json(core::budget_vs_actual(!a.year.empty() ? a.year : a.end().substr(0, 4)));
    if (n == "dashboard") return out::json(core::dashboard());
    if (n == "aged-debtors") return out::json(core::aged_documents("Invoice", a.end()));
    if (n == "aged-creditors") return out::json(core::aged_documents("Bill", a.end()));
    if (n == "taxes") return out::json(core::applicable_taxes(a.start(), a.end()));
    if (n == "vat") return out::json(core::vat_return(a.start(), a.end()));
    if (n == "stock") return out::json(core::stock_valuation());
    if (n == "production") return out::json(core::production_report(a.start(), a.end()));
    // a report with no result of its own (the trends): the record
    out::json(core::make_report(n, a.request()));
}

void run_report(const ReportArgs& a) {
    if (a.name == "ledger" && a.account.empty()) throw UsageError("The ledger needs --account CODE.");
    if (a.format == Format::json) return result_json(a);
    auto r = core::make_report(a.name, a.request());
    if (a.format == Format::csv) return out::csv_to(a.output, core::csv_headings(r), core::csv_rows(r));
    print_report(r);
}

// The reports of the command line: every record but the desktop's printed summaries.
std::vector<std::string> report_list() {
    std::vector<std::string> names;
    for (const auto& n : core::report_names())
        if (n != "credit-readiness" && n != "tax-summary") names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

// Options that the chosen report would ignore are mistakes worth telling.
void check_options(const ReportArgs& a) {
    if (!a.account.empty() && a.name != "ledger")
        throw UsageError("--account is for the ledger only.");
    if (!a.year.empty() && a.name != "budget") throw UsageError("--year is for the budget only.");
    if ((a.name == "customer-statement") != !a.customer.empty())
        throw UsageError(a.customer.empty() ? "The customer-statement needs --customer NAME."
                                            : "--customer is for the customer-statement only.");
    if (!a.output.empty() && a.format != Format::csv) throw UsageError("--output needs --format csv.");
    if (!a.from.empty() && !a.to.empty() && a.from > a.to)
        throw UsageError("--from " + a.from + " is after --to " + a.to + ".");
}

void add_report(CLI::App& app) {
    auto a = std::make_shared<ReportArgs>();
    std::vector<std::string> names = report_list();
    auto* cmd = app.add_subcommand("report", "Print a report: " + CLI::detail::join(names, ", "));
    cmd->add_option("NAME", a->name, "The report")->required()->check(CLI::IsMember(names));
    cmd->add_option("--from", a->from, "Period start (the financial-year start)")->check(iso_date());
    cmd->add_option("--to", a->to, "Period end or date of the balances (today)")->check(iso_date());
    cmd->add_option("--account", a->account, "Account code (ledger)");
    cmd->add_option("--customer", a->customer, "The customer's name (customer-statement)");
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
        run_report(*a);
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

// The journal parent is created here, not in a helper, because both of its subcommands attach to
// the same command. One of them must be named, so a bare "journal" is a parse error.
void add_report_commands(CLI::App& app) {
    add_report(app);
    auto* journal = app.add_subcommand("journal", "Read the journal");
    journal->require_subcommand(1);
    add_journal_list(journal);
    add_journal_show(journal);
}

}  // namespace cli
