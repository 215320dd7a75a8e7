// Payroll and tax law from the command line: the dated tables, the PAYE amendment of months
// run under a table not in force, the NSSF schedule, the LST rules, the VAT return by URA's
// lines, presumptive tax and the VAT registration threshold.
#include <iostream>
#include <memory>

#include "output.h"

namespace cli {

namespace {

using out::m;

std::string percent(double rate) { return core::shortest(rate * 100) + "%"; }

void add_tables(CLI::App* tax) {
    auto* cmd = tax->add_subcommand("tables", "Every dated table of payroll and tax law, with its source");
    on_run(cmd, [] {
        for (const auto& t : core::tax_tables()) {
            std::cout << t.title << (t.indicative ? " (indicative)" : "") << "\n"
                      << "  " << t.id << ", in force "
                      << (t.effective_from.empty() ? "from the start" : "from " + t.effective_from)
                      << "\n  Source: " << t.source << "\n";
            Table b({{"Above", Table::right}, {"Amount", Table::right}, {"Rate", Table::right}, {""}});
            for (const auto& band : t.bands)
                b.row({m(band.over), m(band.amount), percent(band.rate),
                       band.indicative ? "indicative" : ""});
            b.print(std::cout);
            if (t.surcharge_rate > 0)
                std::cout << "  plus " << percent(t.surcharge_rate) << " above " << m(t.surcharge_over)
                          << "\n";
            if (t.ceiling > core::Money()) std::cout << "  up to " << m(t.ceiling) << "\n";
            std::cout << "\n";
        }
        return 0;
    });
}

void add_vat_return(CLI::App* tax) {
    struct Options {
        std::string from, to;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = tax->add_subcommand("vat-return", "The VAT return by URA's lines (C, D and F)");
    cmd->add_option("--from", o->from, "Period start (the first of this month)")->check(iso_date());
    cmd->add_option("--to", o->to, "Period end (today)")->check(iso_date());
    on_run(cmd, [o] {
        std::string to = o->to.empty() ? core::today() : o->to;
        std::string from = o->from.empty() ? to.substr(0, 8) + "01" : o->from;
        auto r = core::ura_vat_return(from, to);
        print_title(std::cout, "VAT return",
                    "From " + from + " to " + to + " · due " + r.due_date + " · amounts in " +
                        core::base_currency());
        Table t({{"Line"}, {""}, {"Amount", Table::right}, {"VAT", Table::right}});
        for (const auto& l : r.lines)
            t.row({l.line, l.label, l.tax_only ? "" : m(l.amount), m(l.vat)});
        t.rule();
        t.row({"", "Output tax", "", m(r.output_tax)});
        t.row({"", "Input tax allowed", "", m(r.input_tax_allowed)});
        t.row({"", r.net_payable >= core::Money() ? "VAT payable" : "VAT credit", "", m(r.net_payable)});
        t.print(std::cout);
        if (!r.note.empty()) std::cout << r.note << "\n";
        return 0;
    });
}

void add_presumptive(CLI::App* tax) {
    struct Options {
        std::string turnover, date;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = tax->add_subcommand("presumptive", "Presumptive income tax on a year's turnover");
    cmd->add_option("TURNOVER", o->turnover, "The year's turnover")->required();
    cmd->add_option("--date", o->date, "The day whose tables apply (today)")->check(iso_date());
    on_run(cmd, [o] {
        auto e = core::presumptive_tax(money_amount(o->turnover), date_or_today(o->date));
        if (!e.eligible) {
            std::cout << "A turnover of " << core::money(e.turnover) << " is above "
                      << core::money(e.ceiling) << ": presumptive tax does not apply.\n";
            return 0;
        }
        std::cout << "Presumptive tax on a turnover of " << core::money(e.turnover)
                  << " (indicative):\n";
        Table t({{"Basis"}, {"Tax", Table::right}});
        t.row({"With records", m(e.with_records)});
        t.row({"Without records", m(e.without_records)});
        t.print(std::cout);
        return 0;
    });
}

void add_threshold(CLI::App* tax) {
    struct Options {
        std::string date, registered;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = tax->add_subcommand("vat-threshold", "Sales against the VAT registration threshold");
    cmd->add_option("--as-of", o->date, "The day (today)")->check(iso_date());
    cmd->add_option("--registered", o->registered, "yes or no: whether the business is registered")
        ->transform(choice({{"yes", "1"}, {"no", "0"}}));
    on_run(cmd, [o] {
        if (!o->registered.empty()) {
            writer();
            core::set_vat_registered(o->registered == "1");
        }
        auto c = core::vat_threshold_check(date_or_today(o->date));
        Table t({{"Sales"}, {"Amount", Table::right}, {"Threshold", Table::right}});
        t.row({"Last 12 months", m(c.sales_12_months), m(c.threshold_year)});
        t.row({"Last 3 months", m(c.sales_3_months), m(c.threshold_3_months)});
        t.print(std::cout);
        if (c.registered)
            std::cout << "The business is registered for VAT.\n";
        else if (c.crossed)
            std::cout << c.notice << "\n";
        else
            std::cout << "Below the VAT registration threshold.\n";
        return 0;
    });
}

// "2026-07..2026-08", or one month.
std::pair<std::string, std::string> month_range(const std::string& text) {
    auto dots = text.find("..");
    if (dots == std::string::npos) return {text, text};
    return {text.substr(0, dots), text.substr(dots + 2)};
}

void add_amendment(CLI::App* payroll) {
    auto range = std::make_shared<std::string>();
    auto* cmd = payroll->add_subcommand(
        "amendment", "PAYE of months run under a table not in force: charged, due, difference");
    cmd->add_option("MONTHS", *range, "YYYY-MM..YYYY-MM, or one month")->required();
    on_run(cmd, [range] {
        auto [from, to] = month_range(*range);
        auto a = core::paye_amendment(from, to);
        std::cout << "PAYE amendment " << from << " to " << to << "\n\n";
        if (a.lines.empty()) {
            std::cout << "Every month was worked by the table in force.\n";
            return 0;
        }
        Table t({{"Month"}, {"Staff"}, {"Table used"}, {"Table due"}, {"Charged", Table::right},
                 {"Due", Table::right}, {"Difference", Table::right}, {"Refunded in"}});
        for (const auto& l : a.lines)
            t.row({l.period, l.employee_name, l.table_used, l.table_due, m(l.paye_charged),
                   m(l.paye_due), m(l.difference), l.refunded_in});
        t.rule();
        t.row({"", "Total", "", "", "", "", m(a.total_difference), ""});
        t.print(std::cout);
        std::cout << "Outstanding: " << core::money(a.outstanding)
                  << (a.outstanding > core::Money() ? " — refund it with `payroll run MONTH --refund-paye`, "
                                          "or rework a month with `payroll recompute MONTH`."
                                        : "")
                  << "\n";
        return 0;
    });
}

void add_recompute(CLI::App* payroll) {
    struct Options {
        std::string month;
        bool yes = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = payroll->add_subcommand(
        "recompute", "Work a month run under a PAYE table not in force again by the table in force");
    cmd->add_option("MONTH", o->month, "YYYY-MM")->required();
    cmd->add_flag("--yes", o->yes, "Confirm: an adjusting entry is posted for each employee");
    on_run(cmd, [o] {
        auto user = writer();
        if (!o->yes)
            throw core::Error("Recomputing " + o->month +
                              " posts an adjusting entry for each employee whose PAYE changes: "
                              "add --yes to recompute it, or refund it with `payroll run MONTH "
                              "--refund-paye` instead.");
        int n = core::recompute_payroll(o->month, user.username);
        std::cout << "Recomputed " << n << (n == 1 ? " employee" : " employees") << " for "
                  << o->month << " by the PAYE table in force.\n";
        return 0;
    });
}

void add_nssf(CLI::App* payroll) {
    struct Options {
        std::string month, csv;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = payroll->add_subcommand("nssf", "The month's NSSF schedule, to upload to NSSF");
    cmd->add_option("MONTH", o->month, "YYYY-MM")->required();
    cmd->add_option("--csv", o->csv, "Write the schedule to this CSV file");
    on_run(cmd, [o] {
        if (!o->csv.empty()) {
            std::cout << "Saved: " << core::nssf_schedule_csv(o->month, o->csv) << "\n";
            return 0;
        }
        auto s = core::nssf_schedule(o->month);
        std::cout << "NSSF schedule " << s.month << " · due by " << s.due_date << "\n\n";
        Table t({{"Member number"}, {"Name"}, {"Gross", Table::right}, {"Employee 5%", Table::right},
                 {"Employer 10%", Table::right}, {"Total", Table::right}});
        for (const auto& r : s.rows)
            t.row({r.member_no, r.name, m(r.gross), m(r.employee), m(r.employer), m(r.total)});
        t.rule();
        t.row({"", "Total", m(s.gross), m(s.employee), m(s.employer), m(s.total)});
        t.print(std::cout);
        if (s.missing_numbers > 0)
            std::cout << s.missing_numbers << " without an NSSF member number.\n";
        return 0;
    });
}

void add_lst(CLI::App* payroll) {
    struct Options {
        std::string collection, month, base;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = payroll->add_subcommand("lst", "How Local Service Tax is deducted; options change it");
    cmd->add_option("--collection", o->collection, "instalments (July to October) or lump")
        ->transform(choice({{"instalments", "instalments"}, {"lump", "lump"}}));
    cmd->add_option("--month", o->month, "The month of a lump, 01 to 12");
    cmd->add_option("--base", o->base, "gross or take-home")
        ->transform(choice({{"gross", "gross"}, {"take-home", "take-home"}}));
    on_run(cmd, [o, cmd] {
        if (cmd->count("--collection") || cmd->count("--month") || cmd->count("--base")) {
            writer();
            core::set_lst_rules(o->collection.empty() ? core::lst_collection() : o->collection,
                                o->month.empty() ? core::lst_lump_month() : o->month,
                                o->base.empty() ? core::lst_base() : o->base);
        }
        std::cout << core::lst_rules_note() << "\n";
        return 0;
    });
}

}  // namespace

void add_tax_law_commands(CLI::App& app) {
    auto* tax = app.get_subcommand("tax");
    add_tables(tax);
    add_vat_return(tax);
    add_presumptive(tax);
    add_threshold(tax);
    auto* payroll = app.get_subcommand("payroll");
    add_amendment(payroll);
    add_recompute(payroll);
    add_nssf(payroll);
    add_lst(payroll);
}

}  // namespace cli
