// Payroll, stock and fixed assets: the registers behind them and their monthly runs.
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

void add_payroll(CLI::App& app) {
    struct Options {
        std::string period, lst = "0";
        bool refund = false;
    };
    auto o = std::make_shared<Options>();
    auto* payroll = app.add_subcommand("payroll", "Monthly payroll");
    payroll->require_subcommand(1);
    auto* run = payroll->add_subcommand("run", "Pay every active employee for the month");
    run->add_option("MONTH", o->period, "YYYY-MM")->required();
    run->add_option("--lst", o->lst,
                    "Local Service Tax deducted from each employee (the law's amount)");
    run->add_flag("--refund-paye", o->refund,
                  "Refund PAYE over-deducted in earlier months (see `payroll amendment`)");
    on_run(run, [o] {
        auto user = writer();
        int n = o->refund ? core::run_payroll_with_refunds(o->period, user.username)
                          : core::run_payroll(o->period, user.username,
                                              money_of(o->lst, "a tax amount"));
        core::log_audit(user.username, "Ran payroll", o->period);
        std::cout << "Paid " << n << (n == 1 ? " employee" : " employees") << " for " << o->period
                  << ".\n";
        return 0;
    });
}

void add_employee(CLI::App& app) {
    struct Options {
        std::string name, role, salary, phone, tin, nssf, bank, commission = "0";
    };
    auto o = std::make_shared<Options>();
    auto* emp = app.add_subcommand("employee", "Staff on the payroll");
    emp->require_subcommand(1);
    auto* add = emp->add_subcommand("add", "Add an employee");
    add->add_option("NAME", o->name, "Name")->required();
    add->add_option("--salary", o->salary, "Gross monthly salary")->required();
    add->add_option("--role", o->role, "Job title");
    add->add_option("--commission", o->commission, "Commission in per cent (0)");
    add->add_option("--phone", o->phone, "Phone");
    add->add_option("--tin", o->tin, "Tax identification number");
    add->add_option("--nssf", o->nssf, "NSSF number");
    add->add_option("--bank", o->bank, "Bank account");
    on_run(add, [o] {
        writer();
        core::add_employee(o->name, o->role, money_amount(o->salary),
                           number_of(o->commission, "a commission"), o->phone, o->tin,
                           o->nssf, o->bank);
        std::cout << "Added employee " << shown(core::trim(o->name)) << ".\n";
        return 0;
    });
}

void add_depreciation(CLI::App& app) {
    auto period = std::make_shared<std::string>();
    auto* dep = app.add_subcommand("depreciation", "Monthly depreciation of the fixed assets");
    dep->require_subcommand(1);
    auto* run = dep->add_subcommand("run", "Depreciate every active asset for the month, once");
    run->add_option("MONTH", *period, "YYYY-MM (this month)");
    on_run(run, [period] {
        auto user = writer();
        // MONTH is optional here, unlike in "payroll run". Left out, the string stays empty and
        // the engine gets nullopt, while "2024-03" arrives as a filled optional. The explicit
        // std::optional gives both arms of the conditional a common type; with the bare string it
        // would not compile.
        auto r = core::run_depreciation(period->empty() ? std::nullopt : std::optional(*period),
                                        user.username);
        std::cout << "Depreciated " << r.count << (r.count == 1 ? " asset" : " assets") << ": "
                  << core::money(r.total) << ".\n";
        return 0;
    });
}

void add_asset(CLI::App& app) {
    struct Options {
        std::string name, acquired, cost, life = "5", salvage = "0";
    };
    auto o = std::make_shared<Options>();
    auto* asset = app.add_subcommand("asset", "The fixed-asset register");
    asset->require_subcommand(1);
    auto* add = asset->add_subcommand("add", "Add a fixed asset (posts nothing)");
    add->add_option("NAME", o->name, "Name")->required();
    add->add_option("--cost", o->cost, "Cost")->required();
    add->add_option("--acquired", o->acquired, "Date acquired YYYY-MM-DD (today)");
    add->add_option("--life", o->life, "Useful life in years (5)");
    add->add_option("--salvage", o->salvage, "Salvage value (0)");
    on_run(add, [o] {
        writer();
        core::add_asset(o->name, date_or_today(o->acquired), money_amount(o->cost),
                        number_of(o->life, "a useful life"),
                        money_of(o->salvage, "a salvage value"));
        std::cout << "Added asset " << shown(core::trim(o->name)) << ".\n";
        return 0;
    });
}

void add_stock(CLI::App& app) {
    struct Options {
        std::string item, kind, qty, cost = "0", note, date;
    };
    auto o = std::make_shared<Options>();
    auto* stock = app.add_subcommand("stock", "Stock movements");
    stock->require_subcommand(1);
    auto* move = stock->add_subcommand("move", "Record a purchase, production, sale or adjustment");
    move->add_option("ITEM", o->item, "Item name")->required();
    move->add_option("KIND", o->kind, "purchase, production, sale or adjustment")
        ->required()
        ->transform(choice({{"purchase", "Purchase"},
                            {"production", "Production"},
                            {"sale", "Sale"},
                            {"adjustment", "Adjustment"}}));
    move->add_option("QUANTITY", o->qty, "Quantity (an adjustment may be negative)")->required();
    move->add_option("--cost", o->cost, "Unit cost of a purchase (updates the average cost)");
    move->add_option("--note", o->note, "Note");
    move->add_option("--date", o->date, "Date YYYY-MM-DD (today)");
    on_run(move, [o] {
        auto user = writer();
        double qty = number_of(o->qty, "a quantity");
        core::Item item = named(core::items(), &core::Item::name, o->item, "item");
        double left = core::record_stock_move(item.id, o->kind, qty,
                                              money_of(o->cost, "a unit cost"), o->note,
                                              date_or_today(o->date), user.username);
        std::cout << shown(item.name) << ": " << core::quantity_text(left) << " " << shown(item.unit)
                  << " in stock.\n";
        return 0;
    });
}

void add_item(CLI::App& app) {
    struct Options {
        std::string name, unit = "kg", cost = "0", price = "0", qty = "0", reorder = "0";
        std::string income, expense;
    };
    auto o = std::make_shared<Options>();
    auto* item = app.add_subcommand("item", "Stock items");
    item->require_subcommand(1);
    auto* add = item->add_subcommand("add", "Add an item; an opening quantity is a purchase");
    add->add_option("NAME", o->name, "Name")->required();
    add->add_option("--unit", o->unit, "Unit (kg)");
    add->add_option("--cost", o->cost, "Cost price (0)");
    add->add_option("--price", o->price, "Selling price (0)");
    add->add_option("--qty", o->qty, "Opening quantity (0)");
    add->add_option("--reorder", o->reorder, "Reorder level (0)");
    add->add_option("--income-account", o->income, "Income account code its sales lines post to");
    add->add_option("--expense-account", o->expense, "Expense account code its purchase lines post to");
    on_run(add, [o] {
        writer();
        core::tx([&] {
            core::Id id = core::add_item(o->name, o->unit, money_of(o->cost, "a cost"),
                                         money_of(o->price, "a price"), number_of(o->qty, "a quantity"),
                                         number_of(o->reorder, "a reorder level"));
            if (!o->income.empty() || !o->expense.empty())
                core::set_item_accounts(id, o->income.empty() ? core::OptId() : account_id(o->income),
                                        o->expense.empty() ? core::OptId() : account_id(o->expense));
        });
        std::cout << "Added item " << shown(core::trim(o->name)) << ".\n";
        return 0;
    });

    struct Accounts {
        std::string name;
        std::optional<std::string> income, expense;
    };
    auto a = std::make_shared<Accounts>();
    auto* accounts = item->add_subcommand("accounts", "Where an item's lines post; what is not given stays");
    accounts->add_option("NAME", a->name, "The item's name")->required();
    accounts->add_option("--income-account", a->income, "Income account code of its sales lines, or none");
    accounts->add_option("--expense-account", a->expense, "Expense account code of its purchase lines, or none");
    on_run(accounts, [a] {
        writer();
        core::Item item = named(core::items(), &core::Item::name, a->name, "item");
        auto chosen = [](const std::optional<std::string>& code, core::OptId kept) {
            if (!code) return kept;
            return *code == "none" ? core::OptId() : core::OptId(account_id(*code));
        };
        core::set_item_accounts(item.id, chosen(a->income, item.income_account_id),
                                chosen(a->expense, item.expense_account_id));
        std::cout << "Saved the accounts of " << shown(item.name) << ".\n";
        return 0;
    });
}

}  // namespace

// The one function here visible to other files. CLI11 lists subcommands in the order they were
// added, so the order of these calls is the order in the help text.
void add_register_commands(CLI::App& app) {
    add_payroll(app);
    add_employee(app);
    add_depreciation(app);
    add_asset(app);
    add_stock(app);
    add_item(app);
}

}  // namespace cli
