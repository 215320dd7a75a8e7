// Statement layouts, the rules that send a counterparty's rows to an account, and incoming
// statement payments matched to open invoices.
#include <iostream>

#include "app.h"
#include "progress.h"
#include "table.h"

namespace cli {

namespace {

std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
    return out;
}

void show_layout(const core::StatementLayout& l) {
    Table t({{"Field"}, {"Value"}});
    auto row = [&](const char* field, const std::string& v) {
        if (!v.empty()) t.row({field, v});
    };
    row("Name", l.name + (l.builtin ? " (built in)" : ""));
    row("Date column", l.date_col);
    row("Time column", l.time_col);
    row("Date format", l.date_format.empty() ? "as written" : l.date_format);
    row("Description column", l.description_col);
    row("Name column", l.name_col);
    row("Name column (money out)", l.name_out_col);
    row("Phone column", l.phone_col);
    row("Phone column (money out)", l.phone_out_col);
    if (l.party_in_description) row("Counterparty", "read from the description");
    row("Transaction id column", l.id_col);
    row("Amount column", l.amount_col);
    row("Money in column", l.in_col);
    row("Money out column", l.out_col);
    row("Direction column", l.direction_col);
    row("Money in values", joined(l.in_values));
    row("Money out values", joined(l.out_values));
    row("Fee column", l.fee_col);
    row("Tax column", l.tax_col);
    row("Balance column", l.balance_col);
    row("Commission column", l.commission_col);
    row("Commission paid to column", l.commission_party_col);
    row("Commission balance column", l.commission_balance_col);
    row("Status column", l.status_col);
    row("Success values", joined(l.success_values));
    row("Transaction type column", l.type_col);
    row("Account column", l.account_col);
    row("Cash account column", l.cash_col);
    row("Thousands separator", l.thousands.empty() ? "none" : "\"" + l.thousands + "\"");
    row("Decimal separator", "\"" + l.decimal + "\"");
    row("Column separator", l.separator.empty() ? "found from the file" : "\"" + l.separator + "\"");
    row("Encoding", l.encoding);
    row("Rows above the header", std::to_string(l.skip_rows));
    row("Opening balance line", l.opening_label);
    row("Closing balance line", l.closing_label);
    row("Period line", l.period_label);
    row("Fee account", l.fee_account.empty() ? "Mobile money charges" : l.fee_account);
    row("Tax account", l.tax_account.empty() ? "Mobile money tax" : l.tax_account);
    if (!l.commission_col.empty())
        row("Commission account", l.commission_account.empty() ? "Mobile money commission wallet" : l.commission_account);
    t.print(std::cout);
}

std::vector<std::string> split_values(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t comma = text.find(',', from);
        std::string v = core::trim(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (!v.empty()) out.push_back(v);
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

void add_layout(CLI::App& app) {
    auto* layout = app.add_subcommand("layout", "Statement layouts: the columns of a bank or mobile-money export");
    layout->require_subcommand(1);
    auto* list = layout->add_subcommand("list", "The built-in layouts and the book's own");
    on_run(list, [] {
        Table t({{"Name"}, {"Kind"}, {"Date format"}});
        for (const auto& l : core::statement_layouts())
            t.row({l.name, l.builtin ? "built in" : "this book", l.date_format.empty() ? "as written" : l.date_format});
        t.print(std::cout);
        return 0;
    });
    auto name = std::make_shared<std::string>();
    auto* show = layout->add_subcommand("show", "Every field of one layout");
    show->add_option("NAME", *name, "The layout")->required();
    on_run(show, [name] {
        auto l = core::statement_layout(*name);
        if (!l) throw core::Error("No layout is named " + *name + ".");
        show_layout(*l);
        return 0;
    });
    auto* remove = layout->add_subcommand("remove", "Remove one of the book's layouts");
    remove->add_option("NAME", *name, "The layout")->required();
    on_run(remove, [name] {
        writer();
        core::remove_statement_layout(*name);
        std::cout << "Removed the layout " << *name << ".\n";
        return 0;
    });
    struct Add {
        core::StatementLayout l;
        std::string in_values, out_values, success_values;
    };
    auto a = std::make_shared<Add>();
    auto* add = layout->add_subcommand("add", "Save a layout in the book (replacing one of that name)");
    add->add_option("NAME", a->l.name, "The layout's name")->required();
    using Text = std::string core::StatementLayout::*;
    const struct {
        const char* flag;
        Text field;
        const char* help;
    } TEXTS[] = {
        {"--time", &core::StatementLayout::time_col, "The time column's header, when the time has its own"},
        {"--date-format", &core::StatementLayout::date_format,
         "The date-time profile, e.g. DD/MM/YYYY or YYYY-MM-DD HH:mm[:ss] (tokens YYYY YY MM MON DD HH hh mm ss "
         "AM; [..] optional; | between alternatives)"},
        {"--description", &core::StatementLayout::description_col, "The description column"},
        {"--name", &core::StatementLayout::name_col, "The counterparty's name column"},
        {"--phone", &core::StatementLayout::phone_col, "The counterparty's phone number column"},
        {"--id", &core::StatementLayout::id_col, "The transaction id column (the key against duplicates)"},
        {"--amount", &core::StatementLayout::amount_col, "The amount column (signed, or with --direction)"},
        {"--in", &core::StatementLayout::in_col, "The money-in column"},
        {"--out", &core::StatementLayout::out_col, "The money-out column"},
        {"--direction", &core::StatementLayout::direction_col, "The column saying which way the money went"},
        {"--fee", &core::StatementLayout::fee_col, "The fee column"},
        {"--tax", &core::StatementLayout::tax_col, "The tax column"},
        {"--balance", &core::StatementLayout::balance_col, "The running balance column"},
        {"--commission", &core::StatementLayout::commission_col, "The commission column (paid into the commission wallet)"},
        {"--commission-to", &core::StatementLayout::commission_party_col, "The column of the number the commission is paid to"},
        {"--commission-balance", &core::StatementLayout::commission_balance_col, "The commission wallet's balance column"},
        {"--status", &core::StatementLayout::status_col, "The status column"},
        {"--type", &core::StatementLayout::type_col,
         "The transaction type column (commission and reversal rows are known by it)"},
        {"--thousands", &core::StatementLayout::thousands, "The thousands separator (default \",\"; \"\" for none)"},
        {"--decimal", &core::StatementLayout::decimal, "The decimal separator (default \".\")"},
        {"--separator", &core::StatementLayout::separator, "The column separator (, ; \\t |); found from the file by default"},
        {"--encoding", &core::StatementLayout::encoding, "utf-8 (default) or windows-1252"},
        {"--opening-line", &core::StatementLayout::opening_label,
         "The text that leads the line above the header giving the opening balance"},
        {"--closing-line", &core::StatementLayout::closing_label,
         "The text that leads the line above the header giving the closing balance"},
        {"--period-line", &core::StatementLayout::period_label,
         "The text that leads the line above the header giving the period (DATE to DATE)"},
        {"--fee-account", &core::StatementLayout::fee_account, "The fee expense account's code"},
        {"--tax-account", &core::StatementLayout::tax_account, "The tax expense account's code"},
        {"--commission-account", &core::StatementLayout::commission_account, "The commission wallet's account code"},
    };
    add->add_option("--date", a->l.date_col, "The date column's header")->required();
    for (const auto& t : TEXTS) add->add_option(t.flag, a->l.*t.field, t.help);
    add->add_option("--in-values", a->in_values, "Its values for money in, comma-separated");
    add->add_option("--out-values", a->out_values, "Its values for money out, comma-separated");
    add->add_option("--success", a->success_values, "The status values of rows that went through, comma-separated");
    add->add_option("--skip-rows", a->l.skip_rows, "Rows above the header");
    on_run(add, [a] {
        writer();
        a->l.in_values = split_values(a->in_values);
        a->l.out_values = split_values(a->out_values);
        a->l.success_values = split_values(a->success_values);
        core::save_statement_layout(a->l);
        std::cout << "Saved the layout " << a->l.name << ".\n";
        return 0;
    });
}

void add_rules(CLI::App& app) {
    auto* rule = app.add_subcommand(
        "rule", "Counterparty rules: the account a payer's or payee's statement rows go to");
    rule->require_subcommand(1);
    auto* list = rule->add_subcommand("list", "The rules, in the order they were made");
    on_run(list, [] {
        auto rules = core::counterparty_rules();
        if (rules.empty()) {
            std::cout << "No counterparty rules.\n";
            return 0;
        }
        std::vector<core::Contact> contacts = core::contacts();
        Table t({{"No.", Table::right}, {"Counterparty"}, {"Account"}, {"Contact"}});
        for (const auto& r : rules) {
            std::string contact;
            for (const auto& c : contacts)
                if (r.contact_id && c.id == *r.contact_id) contact = c.name;
            t.row({std::to_string(r.id), r.counterparty, r.account_code, contact});
        }
        t.print(std::cout);
        return 0;
    });
    struct Add {
        std::string counterparty, account, contact;
    };
    auto a = std::make_shared<Add>();
    auto* add = rule->add_subcommand("add", "Send the rows of a counterparty (a phone number or a name) to an account");
    add->add_option("COUNTERPARTY", a->counterparty,
                    "A phone number, or a name found in the row's name or description (any case)")
        ->required();
    add->add_option("--account", a->account, "The account's code")->required();
    add->add_option("--contact", a->contact, "The contact the entries are for");
    on_run(add, [a] {
        writer();
        core::OptId contact;
        if (!a->contact.empty()) contact = contact_named(a->contact);
        core::Id id = core::add_counterparty_rule(a->counterparty, account_id(a->account), contact);
        std::cout << "Added rule " << id << ": " << shown(core::trim(a->counterparty)) << " to " << a->account
                  << ".\n";
        return 0;
    });
    auto number = std::make_shared<core::Id>(0);
    auto* remove = rule->add_subcommand("remove", "Remove a rule by its number (see: rule list)");
    remove->add_option("NUMBER", *number, "The rule's number")->required();
    on_run(remove, [number] {
        writer();
        core::remove_counterparty_rule(*number);
        std::cout << "Removed rule " << *number << ".\n";
        return 0;
    });
}

void add_match(CLI::App* import) {
    struct Options {
        std::string file, account, layout, rows;
        bool confirm = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = import->add_subcommand(
        "payments", "Propose a statement's incoming rows as payments of open invoices; --confirm records them");
    cmd->add_option("FILE", o->file, "The statement (CSV or XLSX)")->required()->check(CLI::ExistingFile);
    cmd->add_option("--account", o->account, "The mobile-money or bank account the statement belongs to")
        ->required();
    cmd->add_option("--layout", o->layout, "The statement's layout (see: layout list); recognised from its headers by default");
    cmd->add_flag("--confirm", o->confirm, "Record the proposed payments");
    cmd->add_option("--rows", o->rows, "With --confirm: only these statement rows, comma-separated");
    on_run(cmd, [o] {
        auto user = o->confirm ? writer() : core::User{};
        core::Id acc = account_id(o->account);
        auto proposed = core::propose_payment_matches(o->file, o->layout, acc);
        if (!o->rows.empty()) {
            if (!o->confirm) throw UsageError("--rows chooses the rows to confirm: add --confirm.");
            std::vector<core::PaymentMatch> chosen;
            for (const auto& text : split_values(o->rows)) {
                auto it = std::find_if(proposed.begin(), proposed.end(),
                                       [&](const core::PaymentMatch& m) { return std::to_string(m.row) == text; });
                if (it == proposed.end())
                    throw core::Error("Row " + text + " is not among the proposed payments.");
                chosen.push_back(*it);
            }
            proposed = chosen;
        }
        if (proposed.empty()) {
            std::cout << "No incoming row matches an open invoice.\n";
            return 0;
        }
        Table t({{"Row", Table::right}, {"Date"}, {"Payer"}, {"Amount", Table::right}, {"Invoice"}, {"Contact"}, {"By"}});
        for (const auto& m : proposed)
            t.row({std::to_string(m.row), m.date, m.party, m.amount.grouped(), m.number, m.contact, m.reason});
        t.print(std::cout);
        if (!o->confirm) {
            std::cout << "Nothing is recorded yet: add --confirm (and --rows to choose) to record these payments.\n";
            return 0;
        }
        int n = core::confirm_payment_matches(proposed, acc, user.username);
        std::cout << "Recorded " << n << (n == 1 ? " payment" : " payments")
                  << "; importing the statement leaves these rows out.\n";
        return 0;
    });
}

}  // namespace

void add_statement_commands(CLI::App& app) {
    add_layout(app);
    add_rules(app);
    for (auto* import : app.get_subcommands([](CLI::App* c) { return c->get_name() == "import"; }))
        add_match(import);
}

}  // namespace cli
