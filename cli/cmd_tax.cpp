// The tax register and the tax calculators: list, add, edit, switch, remove, the VAT
// payment, WHT and PAYE on one amount, and the period's tax summary.
#include <memory>

#include "output.h"

namespace core {
// Has to stay in namespace core: the JSON library finds to_json by argument-dependent lookup in
// the namespace of the type. The JSON branch of `tax summary` relies on it when it puts the
// estimate into its object.
inline void to_json(ojson& j, const IncomeTaxEstimate& e) {
    j = ojson{{"net_profit", e.net_profit}, {"rate", e.rate}, {"tax", e.tax}};
}
}  // namespace core

namespace cli {

namespace {

using out::Cells;
using out::m;

// Pairs each basis in lower case with its exact spelling from core::TAX_BASES, for the --basis
// options of add and edit. The list is built on the first call and kept for the life of the
// program, so returning a reference is valid.
const std::vector<std::pair<std::string, std::string>>& basis_words() {
    static const std::vector<std::pair<std::string, std::string>> words = [] {
        std::vector<std::pair<std::string, std::string>> w;
        for (const auto& b : core::TAX_BASES) w.emplace_back(CLI::detail::to_lower(b), b);
        return w;
    }();
    return words;
}

// Turns text that is no number into a usage error. The number is returned as parsed, with no
// percent conversion here, so 18% has to be typed as 0.18; for a Fixed tax the number is the
// amount itself.
double rate_number(const std::string& text) {
    auto v = number(text);
    if (!v) throw UsageError("Not a rate: " + text);
    return *v;
}

// What a register row charges, as the list's Rate column gives it: a fraction, or the
// amount of a "Fixed" row.
core::Value rate_cell(const core::RegisteredTax& r) {
    return r.basis == "Fixed" ? core::Value(r.amount) : core::Value(r.rate);
}

core::RegisteredTax tax_or_fail(core::Id id) {
    auto row = core::get_tax(id);
    if (!row) throw core::Error("Tax " + std::to_string(id) + " does not exist.");
    return *row;
}

std::string quoted(const core::RegisteredTax& tax) { return "“" + shown(tax.name) + "”"; }

void add_list(CLI::App* tax) {
    auto format = std::make_shared<Format>(Format::text);
    auto* list = tax->add_subcommand("list", "The tax register, switched-off rows included");
    add_format_option(list, *format);
    on_run(list, [format] {
        auto rows = core::list_taxes();
        if (*format == Format::json) {
            core::ojson a = core::ojson::array();
            for (const auto& r : rows)
                a.push_back({{"id", r.id}, {"name", r.name}, {"rate", rate_cell(r)},
                             {"basis", r.basis}, {"authority", r.authority},
                             {"active", r.active}});
            return out::json(a), 0;
        }
        if (*format == Format::csv) {
            std::vector<Cells> cells;
            for (const auto& r : rows)
                cells.push_back({r.id, r.name, rate_cell(r), r.basis, r.authority,
                                 r.active ? "yes" : "no"});
            return out::csv({"Id", "Tax", "Rate", "Basis", "Authority", "Active"}, cells), 0;
        }
        Table t({{"Id", Table::right}, {"Tax"}, {"Rate", Table::right}, {"Basis"}, {"Authority"}});
        for (const auto& r : rows)
            t.row({std::to_string(r.id), r.name + (r.active ? "" : "  (off)"),
                   core::tax_rate_text(r), r.basis, r.authority});
        t.print(std::cout);
        return 0;
    });
}

void add_add(CLI::App* tax) {
    struct Options {
        std::string name, rate, basis = "Profit", authority = "URA";
    };
    auto o = std::make_shared<Options>();
    auto* add = tax->add_subcommand("add", "Add a tax to the register");
    add->add_option("NAME", o->name, "Name")->required();
    add->add_option("--rate", o->rate, "A fraction (0.18 for 18%), or the amount when Fixed")
        ->required();
    add->add_option("--basis", o->basis, "What the rate applies to (Profit)")
        ->transform(choice(basis_words()));
    add->add_option("--authority", o->authority, "Who collects it (URA)");
    on_run(add, [o] {
        writer();
        if (core::trim(o->name).empty()) throw core::Error("Enter a name.");
        // a "Fixed" row's --rate is its amount
        core::Id id = o->basis == "Fixed"
                          ? core::add_fixed_tax(o->name, money_of(o->rate, "an amount"), o->authority)
                          : core::add_tax(o->name, rate_number(o->rate), o->basis, o->authority);
        std::cout << "Added the tax “" << shown(core::trim(o->name)) << "” (id " << id << ").\n";
        return 0;
    });
}

void add_edit(CLI::App* tax) {
    struct Options {
        core::Id id = 0;
        std::optional<std::string> name, rate, basis, authority;
    };
    auto o = std::make_shared<Options>();
    auto* edit = tax->add_subcommand("edit", "Change a tax; what is not given stays");
    edit->add_option("ID", o->id, "The tax's id (tax list)")->required();
    edit->add_option("--name", o->name, "Name");
    edit->add_option("--rate", o->rate, "A fraction (0.18 for 18%), or the amount when Fixed");
    edit->add_option("--basis", o->basis, "What the rate applies to")
        ->transform(choice(basis_words()));
    edit->add_option("--authority", o->authority, "Who collects it");
    on_run(edit, [o] {
        writer();
        core::RegisteredTax row = tax_or_fail(o->id);
        std::string name = o->name.value_or(row.name);
        if (core::trim(name).empty()) throw core::Error("Enter a name.");
        std::string basis = o->basis.value_or(row.basis);
        std::string authority = o->authority.value_or(row.authority);
        if (basis == "Fixed")
            core::update_fixed_tax(o->id, name, o->rate ? money_of(*o->rate, "an amount") : row.amount,
                                   authority, row.active);
        else
            core::update_tax(o->id, name, o->rate ? rate_number(*o->rate) : row.rate, basis,
                             authority, row.active);
        std::cout << "Saved the tax “" << shown(core::trim(name)) << "”.\n";
        return 0;
    });
}

void add_switch(CLI::App* tax, const char* word, bool on) {
    auto id = std::make_shared<core::Id>(0);
    auto* cmd = tax->add_subcommand(word, on ? "Switch a tax on: it is computed again"
                                             : "Switch a tax off: kept, but not computed");
    cmd->add_option("ID", *id, "The tax's id (tax list)")->required();
    on_run(cmd, [id, on] {
        writer();
        core::RegisteredTax row = tax_or_fail(*id);
        core::set_tax_active(*id, on);
        std::cout << "Switched " << (on ? "on" : "off") << " the tax " << quoted(row) << ".\n";
        return 0;
    });
}

void add_remove(CLI::App* tax) {
    struct Options {
        core::Id id = 0;
        bool yes = false;
    };
    auto o = std::make_shared<Options>();
    auto* rm = tax->add_subcommand("remove", "Remove a tax from the register (cannot be undone)");
    rm->add_option("ID", o->id, "The tax's id (tax list)")->required();
    rm->add_flag("--yes", o->yes, "Confirm the removal");
    on_run(rm, [o] {
        writer();
        core::RegisteredTax row = tax_or_fail(o->id);
        if (!o->yes)
            throw core::Error("Removing the tax " + quoted(row) +
                              " cannot be undone: add --yes to remove it, or switch it off instead.");
        core::delete_tax(o->id);
        std::cout << "Removed the tax " << quoted(row) << ".\n";
        return 0;
    });
}

void add_vat_payment(CLI::App* tax) {
    struct Options {
        std::string amount, date, account;
    };
    auto o = std::make_shared<Options>();
    auto* pay = tax->add_subcommand("vat-payment", "Record a VAT payment to URA");
    pay->add_option("AMOUNT", o->amount, "Amount paid")->required();
    pay->add_option("--date", o->date, "Date paid (today)")->check(iso_date());
    pay->add_option("--account", o->account, "Code of the cash or bank account paid from")
        ->required();
    on_run(pay, [o] {
        auto user = writer();
        core::Money amount = cli::money_amount(o->amount);
        core::Id id = core::record_vat_payment(date_or_today(o->date), amount,
                                               account_id(o->account), user.username);
        std::cout << "Recorded the VAT payment of " << core::money(amount) << " (entry " << id
                  << ") — it will not distort future VAT returns.\n";
        return 0;
    });
}

// The calculators' figures as text lines, CSV or JSON.
void figures(Format format, const std::vector<std::pair<std::string, std::string>>& keys,
             const std::vector<core::Value>& values, const std::vector<std::string>& lines) {
    if (format == Format::json) {
        core::ojson j = core::ojson::object();
        for (std::size_t i = 0; i < keys.size(); ++i) j[keys[i].first] = values[i];
        return out::json(j);
    }
    if (format == Format::csv) {
        std::vector<std::string> head;
        Cells row;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            head.push_back(keys[i].second);
            row.push_back(values[i]);
        }
        return out::csv(head, {row});
    }
    for (const auto& l : lines) std::cout << l << "\n";
}

void add_wht(CLI::App* tax) {
    struct Options {
        std::string gross, rate;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* wht = tax->add_subcommand("wht", "Withholding tax on one supplier payment");
    wht->add_option("AMOUNT", o->gross, "Gross payment")->required();
    wht->add_option("--rate", o->rate, "A fraction, 0.06 for 6% (the wht_rate setting)");
    add_format_option(wht, o->format);
    on_run(wht, [o] {
        core::Money gross = money_amount(o->gross);
        double rate = o->rate.empty() ? core::wht_rate() : rate_number(o->rate);
        core::Money w = core::wht_amount(gross, rate);
        figures(o->format, {{"gross", "Gross"}, {"rate", "Rate"}, {"wht", "WHT"}, {"net", "Net"}},
                {gross, rate, w, (gross - w).cents()},
                {"WHT to withhold: " + core::money(w),
                 "Net to pay supplier: " + core::money((gross - w).cents())});
        return 0;
    });
}

void add_paye(CLI::App* tax) {
    struct Options {
        std::string gross, month;
        std::string residency = core::RESIDENT, employment = core::PRIMARY_EMPLOYMENT;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* paye = tax->add_subcommand(
        "paye", "One month's PAYE, NSSF and LST on a salary, by the tables in force that month");
    paye->add_option("SALARY", o->gross, "Gross monthly salary")->required();
    paye->add_option("--month", o->month, "The pay month, YYYY-MM (this month)");
    paye->add_option("--residency", o->residency, "resident or non-resident (resident)")
        ->transform(choice({{"resident", core::RESIDENT}, {"non-resident", core::NON_RESIDENT}}));
    paye->add_option("--employment", o->employment, "primary or secondary (primary)")
        ->transform(choice({{"primary", core::PRIMARY_EMPLOYMENT},
                            {"secondary", core::SECONDARY_EMPLOYMENT}}));
    add_format_option(paye, o->format);
    on_run(paye, [o] {
        core::Money gross = money_amount(o->gross);
        std::string month = o->month.empty() ? core::today().substr(0, 7) : o->month;
        auto c = core::paye_calculation(month, gross, o->residency, o->employment);
        const std::vector<std::pair<const char*, core::Money>> amounts = {
            {"gross", c.gross}, {"paye", c.paye}, {"nssf_employee", c.nssf_employee},
            {"lst", c.lst}, {"net", c.net}, {"nssf_employer", c.nssf_employer}};
        if (o->format == Format::json) {
            core::ojson j{{"month", c.month}, {"residency", c.residency},
                          {"employment", c.employment}};
            for (const auto& [key, v] : amounts) j.emplace(key, v.to_double());
            j.emplace("table", c.paye_table);
            j.emplace("indicative", c.indicative);
            return out::json(j), 0;
        }
        if (o->format == Format::csv) {
            Cells row{c.month, c.residency, c.employment};
            for (const auto& a : amounts) row.push_back(a.second.to_double());
            row.push_back(c.paye_table);
            out::csv({"Month", "Residency", "Employment", "Gross", "PAYE", "NSSF (employee)", "LST",
                      "Net pay", "NSSF (employer)", "Table"},
                     {row});
            return 0;
        }
        std::cout << "PAYE (monthly): " << core::money(c.paye) << "\n"
                  << "NSSF (employee 5%): " << core::money(c.nssf_employee) << "\n";
        if (c.lst > core::Money()) std::cout << "Local Service Tax: " << core::money(c.lst) << "\n";
        std::cout << "Net pay: " << core::money(c.net) << "\n"
                  << "NSSF (employer 10%, on top of pay): " << core::money(c.nssf_employer) << "\n"
                  << c.paye_note << "\n";
        if (!c.lst_note.empty()) std::cout << c.lst_note << "\n";
        return 0;
    });
}

void add_summary(CLI::App* tax) {
    struct Options {
        std::string from, to;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* sum = tax->add_subcommand(
        "summary", "The period's taxes and their total, with the VAT and income-tax figures");
    sum->add_option("--from", o->from, "Period start (the financial-year start)")->check(iso_date());
    sum->add_option("--to", o->to, "Period end (today)")->check(iso_date());
    add_format_option(sum, o->format);
    on_run(sum, [o] {
        std::string from = o->from.empty() ? core::fy_start() : o->from;
        std::string to = o->to.empty() ? core::today() : o->to;
        if (from > to) throw UsageError("--from " + from + " is after --to " + to + ".");
        auto rows = core::applicable_taxes(from, to);
        core::Money total = core::applicable_total(rows);
        auto vat = core::vat_return(from, to);
        auto income = core::income_tax_estimate(from, to);
        if (o->format == Format::json) {
            out::json(core::ojson{{"from", from}, {"to", to}, {"taxes", rows}, {"total", total},
                                  {"vat", vat}, {"income_tax", income}});
            return 0;
        }
        if (o->format == Format::csv) {
            std::vector<Cells> cells;
            for (const auto& t : rows)
                cells.push_back({t.name, t.basis, t.rate, t.authority,
                                 t.manual ? core::Value() : core::Value(t.amount)});
            cells.push_back({"Total indicative tax", "", core::Value(), "", total});
            out::csv({"Tax", "Basis", "Rate", "Authority", "Amount"}, cells);
            return 0;
        }
        print_title(std::cout, "Tax summary",
                    "From " + from + " to " + to + " · amounts in " + core::base_currency());
        Table t({{"Tax"}, {"Basis"}, {"Authority"}, {"Amount", Table::right}});
        for (const auto& x : rows)
            t.row({x.name, x.basis, x.authority, x.manual ? "use calculator" : m(x.amount)});
        t.rule();
        t.row({"Total indicative tax", "", "", m(total)});
        t.print(std::cout);
        std::cout << "\nSupporting figures (not added to the total):\n";
        Table s({{"Figure"}, {"Amount", Table::right}});
        s.row({"Output VAT (on sales)", m(vat.output_vat)});
        s.row({"Input VAT (on purchases)", m(vat.input_vat)});
        s.row({vat.net_payable >= core::Money() ? "Net VAT payable" : "Net VAT refundable", m(vat.net_payable)});
        s.row({"Net profit", m(income.net_profit)});
        s.row({"Income tax at " + core::tax_rate_text(income.rate), m(income.tax)});
        s.print(std::cout);
        std::cout << "Indicative, from your own records — confirm final liabilities with your "
                     "accountant / URA.\n";
        return 0;
    });
}

}  // namespace

// The calculators and the register share one group. `on` and `off` come from the same function and
// differ only in the word and flag passed here.
void add_tax_commands(CLI::App& app) {
    auto* tax = out::group(app, "tax", "The tax register and the tax calculators");
    add_list(tax);
    add_add(tax);
    add_edit(tax);
    add_switch(tax, "on", true);
    add_switch(tax, "off", false);
    add_remove(tax);
    add_vat_payment(tax);
    add_wht(tax);
    add_paye(tax);
    add_summary(tax);
}

}  // namespace cli
