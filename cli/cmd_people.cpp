// Staff and PINs: the staff list and changes, payslips, payroll history, commissions,
// and setting or removing a user's PIN.
#include <unistd.h>

#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

// Zero is accepted, so a salary or commission can be set to nothing. Text that is no number and a
// negative one both end in a usage error such as "Not a salary: -5". The test for a missing value
// comes first because *v may not be read without one.
double at_least_zero(const std::string& text, const char* what) {
    auto v = number(text);
    if (!v || *v < 0) throw UsageError(std::string("Not a ") + what + ": " + text);
    return *v;
}

core::Money money_at_least_zero(const std::string& text, const char* what) {
    auto v = core::parse_amount(text);
    if (!v || *v < core::Money()) throw UsageError(std::string("Not a ") + what + ": " + text);
    return *v;
}

// An employee by the id that `employee list` shows, or by exact name.
core::Employee find_employee(const std::string& which, bool active_only) {
    std::vector<core::Employee> staff = core::employees(active_only);
    std::string text = core::trim(which);
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        for (const auto& e : staff)
            if (std::to_string(e.id) == text) return e;
    return named(staff, &core::Employee::name, text, "employee");
}

std::string money_plain(core::Money v) { return core::money(v, false); }

// The PIN from standard input when it is not a terminal, else typed twice without echo.
std::string read_pin() {
    // Piped input is read as a single line with no prompt and no repeat, which lets a script set
    // the PIN.
    if (!isatty(STDIN_FILENO)) {
        std::string line;
        std::getline(std::cin, line);
        // getline removes the newline but not the carriage return of a Windows line end, which
        // would otherwise become part of the PIN.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    auto first = read_tty_hidden("New PIN: ");
    if (!first) throw core::Error("No PIN given: type it on the terminal or on standard input.");
    // An empty first entry is not asked for again but returned as it is, for the caller to refuse.
    // The comparison is between optionals, so a repeat that yields nothing also counts as
    // different.
    if (!first->empty() && read_tty_hidden("Repeat the new PIN: ") != first)
        throw core::Error("The two PINs differ.");
    return *first;
}

void add_employee_list(CLI::App* emp) {
    struct Options {
        bool all = false, details = false;
    };
    auto o = std::make_shared<Options>();
    auto* list = emp->add_subcommand("list", "The staff with their estimated monthly net pay");
    list->add_flag("--all", o->all, "Inactive staff too");
    list->add_flag("--details", o->details, "TIN, NSSF number and bank (not for a Viewer)");
    on_run(list, [o] {
        if (o->details) writer();
        std::vector<Table::Column> cols = {{"Id", Table::right},      {"Name"},
                                           {"Role"},                  {"Gross salary", Table::right},
                                           {"Comm %", Table::right},  {"Phone"},
                                           {"Est. net pay", Table::right}};
        if (o->all) cols.push_back({"Active"});
        if (o->details)
            for (const char* h : {"TIN", "NSSF number", "Bank / MoMo"}) cols.push_back({h});
        Table t(cols);
        for (const auto& e : core::employees(!o->all)) {
            std::vector<std::string> cells = {
                std::to_string(e.id), e.name,
                e.role,               money_plain(e.gross_salary),
                core::shortest(e.commission_pct), e.phone,
                money_plain(core::compute_payslip(e.gross_salary).net)};
            if (o->all) cells.push_back(e.active ? "Yes" : "No");
            if (o->details)
                for (const std::string* c : {&e.tin, &e.nssf_no, &e.bank}) cells.push_back(*c);
            t.row(cells);
        }
        t.print(std::cout);
        return 0;
    });
}

void add_employee_edit(CLI::App* emp) {
    struct Options {
        std::string who, name, role, salary, commission, phone, tin, nssf, bank, active;
        std::string residency, employment, lst_exempt, council;
    };
    auto o = std::make_shared<Options>();
    auto* edit = emp->add_subcommand("edit", "Change a staff member; options left out keep their value");
    edit->add_option("EMPLOYEE", o->who, "Id (see `employee list --all`) or exact name")->required();
    edit->add_option("--name", o->name, "New name");
    edit->add_option("--role", o->role, "Job title");
    edit->add_option("--salary", o->salary, "Gross monthly salary");
    edit->add_option("--commission", o->commission, "Commission in per cent");
    edit->add_option("--phone", o->phone, "Phone");
    edit->add_option("--tin", o->tin, "Tax identification number");
    edit->add_option("--nssf", o->nssf, "NSSF number");
    edit->add_option("--bank", o->bank, "Bank / MoMo");
    edit->add_option("--active", o->active, "yes or no")->transform(choice({{"yes", "1"}, {"no", "0"}}));
    edit->add_option("--residency", o->residency, "resident or non-resident")
        ->transform(choice({{"resident", "resident"}, {"non-resident", "non-resident"}}));
    edit->add_option("--employment", o->employment, "primary or secondary")
        ->transform(choice({{"primary", "primary"}, {"secondary", "secondary"}}));
    edit->add_option("--lst-exempt", o->lst_exempt, "Why no Local Service Tax is due (empty: due)");
    edit->add_option("--council", o->council, "Local government of residence, paid the LST");
    on_run(edit, [o, edit] {
        writer();
        core::Employee e = find_employee(o->who, false);
        auto pick = [&](const char* flag, const std::string& given, const std::string& stored) {
            return edit->count(flag) ? given : stored;
        };
        core::Money salary =
            edit->count("--salary") ? money_at_least_zero(o->salary, "salary") : e.gross_salary;
        double pct = edit->count("--commission") ? at_least_zero(o->commission, "commission")
                                                 : e.commission_pct;
        bool active = edit->count("--active") ? o->active == "1" : e.active;
        // the details and the tax standing change together or not at all
        core::tx([&] {
            core::update_employee(e.id, pick("--name", o->name, e.name), pick("--role", o->role, e.role),
                                  salary, pct, pick("--phone", o->phone, e.phone),
                                  pick("--tin", o->tin, e.tin), pick("--nssf", o->nssf, e.nssf_no),
                                  pick("--bank", o->bank, e.bank), active);
            core::EmployeeTax tax = core::employee_tax(e.id);
            if (edit->count("--residency")) tax.residency = o->residency;
            if (edit->count("--employment")) tax.employment = o->employment;
            if (edit->count("--lst-exempt")) tax.lst_exempt_reason = o->lst_exempt;
            if (edit->count("--council")) tax.council = o->council;
            core::set_employee_tax(e.id, tax);
        });
        std::cout << "Changed employee " << core::employee(e.id)->name << ".\n";
        return 0;
    });
}

void add_payslip(CLI::App& app) {
    struct Options {
        std::string who, month;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("payslip", "One employee's pay for a month: as posted, else estimated");
    cmd->add_option("EMPLOYEE", o->who, "Id or exact name")->required();
    cmd->add_option("--month", o->month, "YYYY-MM (this month)");
    on_run(cmd, [o] {
        core::Employee e = find_employee(o->who, false);
        std::string month = o->month.empty() ? core::today().substr(0, 7) : o->month;
        core::Payslip p = core::employee_payslip(e.id, month);
        std::string state = core::payroll_row(e.id, month) ? "posted with payroll"
                                                           : "estimate: payroll not run";
        std::cout << "Payslip " << month << " — " << e.name << " (" << state << ")\n\n";
        Table t({{"Item"}, {"Amount", Table::right}});
        t.row({"Gross salary", money_plain(p.gross)});
        t.row({"PAYE", money_plain(p.paye)});
        t.row({"NSSF (employee 5%)", money_plain(p.nssf_employee)});
        t.row({"Local Service Tax", money_plain(p.lst)});
        if (p.paye_refund > core::Money()) t.row({"PAYE refund (amended table)", money_plain(p.paye_refund)});
        t.rule();
        t.row({"Net pay", money_plain(p.net)});
        t.blank();
        t.row({"NSSF (employer 10%)", money_plain(p.nssf_employer)});
        t.print(std::cout);
        std::cout << "\n" << core::paye_table_note(p) << "\n";
        if (auto lst = core::lst_table_note(p); !lst.empty()) std::cout << lst << "\n";
        return 0;
    });
}

void add_history(CLI::App& app) {
    auto limit = std::make_shared<int>(200);
    auto* payroll = app.get_subcommand("payroll");
    auto* cmd = payroll->add_subcommand("history", "Past payroll rows, newest month first");
    cmd->add_option("--limit", *limit, "How many rows (200)")->check(CLI::Range(1, 1000000));
    on_run(cmd, [limit] {
        Table t({{"Period"}, {"Staff"}, {"Gross", Table::right}, {"PAYE", Table::right},
                 {"NSSF", Table::right}, {"Net", Table::right}, {"PAYE table"}});
        for (const auto& r : core::payroll_history(*limit))
            t.row({r.period, r.employee_name, money_plain(r.gross), money_plain(r.paye),
                   money_plain(r.nssf_employee + r.nssf_employer), money_plain(r.net), r.paye_table});
        t.print(std::cout);
        return 0;
    });
}

void add_commission(CLI::App& app) {
    struct Options {
        std::string who, amount, from, date, note;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("commission", "Pay a commission to an active staff member");
    cmd->add_option("EMPLOYEE", o->who, "Id or exact name")->required();
    cmd->add_option("AMOUNT", o->amount, "Amount paid")->required();
    cmd->add_option("--from", o->from, "Code of the cash or bank account paid from")->required();
    cmd->add_option("--date", o->date, "YYYY-MM-DD (today)")->check(iso_date());
    cmd->add_option("--note", o->note, "Note");
    on_run(cmd, [o] {
        auto user = writer();
        core::Money value = money_amount(o->amount);
        core::Employee e = find_employee(o->who, true);
        core::Id id = core::record_commission(date_or_today(o->date), e.id, value,
                                              account_id(o->from), core::trim(o->note),
                                              user.username);
        std::cout << "Posted entry " << id << ".\n";
        return 0;
    });
}

void add_pin(CLI::App& app) {
    auto user = std::make_shared<std::string>();
    auto* pin = app.add_subcommand("pin", "A user's PIN for quick unlock (another user's: administrators)");
    pin->require_subcommand(1);
    auto target = [](const std::string& name) {
        auto me = writer();
        if (name != me.username) core::require_admin(me.role);
        core::user_named(name);
        return me;
    };
    auto* set = pin->add_subcommand("set", "Set the PIN; typed twice without echo, or one line on standard input");
    set->add_option("USER", *user, "User name")->required();
    on_run(set, [user, target] {
        auto me = target(*user);
        std::string value = read_pin();
        if (value.empty()) throw core::Error("Enter a PIN.");
        core::set_pin(*user, value);
        core::log_audit(me.username, "Edited user", *user);
        std::cout << "PIN set for " << *user << ".\n";
        return 0;
    });
    auto* remove = pin->add_subcommand("remove", "Remove the PIN");
    remove->add_option("USER", *user, "User name")->required();
    on_run(remove, [user, target] {
        auto me = target(*user);
        core::set_pin(*user, "");
        core::log_audit(me.username, "Edited user", *user);
        std::cout << "PIN removed for " << *user << ".\n";
        return 0;
    });
}

}  // namespace

void add_people_commands(CLI::App& app) {
    // The `employee` group must have been added before this function is called, and so must
    // `payroll`, which add_history() extends.
    auto* emp = app.get_subcommand("employee");
    add_employee_list(emp);
    add_employee_edit(emp);
    add_payslip(app);
    add_history(app);
    add_commission(app);
    add_pin(app);
}

}  // namespace cli
