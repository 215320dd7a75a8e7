// Recording: each command signs in a user who may record and calls one engine
// operation inside one atomic scope, so a refusal leaves nothing half-done.
#include <algorithm>
#include <cctype>
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

// Shared by several commands, which give `account` and `other` different meanings. For income and
// expense, `account` is the income or expense account and `other` the cash account; for a transfer
// they are the paying and the receiving account; for owner entries `account` is the cash account
// and `other` stays empty.
struct EntryOptions {
    std::string amount, account, other, date, memo, currency, rate, contact;
};

// The options are bound to the fields of `o` by reference, so the object passed in must outlive
// the parsing; the callers hold it in a shared pointer that their action keeps.
void add_date_memo(CLI::App* cmd, EntryOptions& o) {
    cmd->add_option("--date", o.date, "Entry date YYYY-MM-DD (today)");
    cmd->add_option("--memo", o.memo, "Memo");
}

core::OptId contact_id(const std::string& name) {
    if (name.empty()) return std::nullopt;
    return named(core::contacts(), &core::Contact::name, name, "contact").id;
}

// Prints the new entry's number and returns the exit code, so that an action can end with `return
// posted(...)`.
int posted(core::Id id) {
    std::cout << "Posted entry " << id << ".\n";
    return 0;
}

// No rate is passed as nullopt and not as zero, so the engine can tell an omitted rate from a
// given one.
std::optional<double> fx_rate(const EntryOptions& o) {
    if (o.rate.empty()) return std::nullopt;
    return number_of(o.rate, "a rate");
}

std::optional<std::string> currency(const EntryOptions& o) {
    if (o.currency.empty()) return std::nullopt;
    return o.currency;
}

// Income and expense: an account of the event, a cash account, optional currency.
void add_income_expense(CLI::App* record, const char* name, bool income) {
    auto o = std::make_shared<EntryOptions>();
    auto* cmd = record->add_subcommand(
        name, income ? "Money in: credit an income account, debit a cash account"
                     : "Money out: debit an expense account, credit a cash account");
    cmd->add_option("AMOUNT", o->amount, "Amount (in --currency when given)")->required();
    cmd->add_option("--account", o->account, income ? "Income account code" : "Expense account code")
        ->required();
    cmd->add_option(income ? "--into" : "--from", o->other,
                    income ? "Cash account receiving the money" : "Cash account paying")
        ->required();
    add_date_memo(cmd, *o);
    auto* cur = cmd->add_option("--currency", o->currency, "Currency of AMOUNT (base currency)");
    cmd->add_option("--rate", o->rate, "Base-currency units per unit of --currency")->needs(cur);
    cmd->add_option(income ? "--customer" : "--supplier", o->contact, "Contact name");
    on_run(cmd, [o, income] {
        auto user = writer();
        core::Money value = money_amount(o->amount);
        auto rate = fx_rate(*o);
        core::Id acc = account_id(o->account);
        core::Id cash = account_id(o->other);
        core::OptId contact = contact_id(o->contact);
        std::string date = date_or_today(o->date);
        return posted(core::tx([&] {
            return income ? core::record_income(date, value, acc, cash, o->memo, contact,
                                                user.username, currency(*o), rate)
                          : core::record_expense(date, value, acc, cash, o->memo, contact,
                                                 user.username, currency(*o), rate);
        }));
    });
}

void add_transfer(CLI::App* record) {
    auto o = std::make_shared<EntryOptions>();
    auto* cmd = record->add_subcommand("transfer", "Move money between two cash accounts");
    cmd->add_option("AMOUNT", o->amount, "Amount")->required();
    cmd->add_option("--from", o->account, "Cash account paying")->required();
    cmd->add_option("--to", o->other, "Cash account receiving")->required();
    cmd->add_option("--received", o->rate,
                    "The amount received, in the receiving account's currency (between two currencies)");
    add_date_memo(cmd, *o);
    on_run(cmd, [o] {
        auto user = writer();
        core::Money value = money_amount(o->amount);
        core::Id from = account_id(o->account), to = account_id(o->other);
        std::string date = date_or_today(o->date);
        if (!o->rate.empty()) {
            core::Money received = money_amount(o->rate);
            return posted(core::record_exchange(date, from, value, to, received, o->memo,
                                                user.username));
        }
        return posted(core::tx(
            [&] { return core::record_transfer(date, value, from, to, o->memo, user.username); }));
    });
}

// Capital, drawings and loan: one cash account and the engine's own default memo.
using OwnerOp = core::Id (*)(const std::string&, core::Money, core::Id, const std::string&,
                             const std::string&);

void add_owner_entry(CLI::App* record, const char* name, const char* about, const char* cash_flag,
                     const char* default_memo, OwnerOp op) {
    auto o = std::make_shared<EntryOptions>();
    o->memo = default_memo;
    auto* cmd = record->add_subcommand(name, about);
    cmd->add_option("AMOUNT", o->amount, "Amount")->required();
    cmd->add_option(cash_flag, o->account, "Cash account")->required();
    add_date_memo(cmd, *o);
    on_run(cmd, [o, op] {
        auto user = writer();
        core::Money value = money_amount(o->amount);
        core::Id cash = account_id(o->account);
        std::string date = date_or_today(o->date);
        return posted(core::tx([&] { return op(date, value, cash, o->memo, user.username); }));
    });
}

// The lines are kept as typed; splitting them and looking up the accounts waits until the command
// runs and the user has signed in.
struct JournalOptions {
    std::vector<std::string> debits, credits;
    std::string date, memo, reference;
};

// "CODE=AMOUNT" into a journal line on that side.
core::JournalLine journal_line(const std::string& text, bool debit) {
    auto eq = text.find('=');
    if (eq == std::string::npos) throw UsageError("Write a journal line as CODE=AMOUNT: " + text);
    core::JournalLine line;
    line.account_id = account_id(text.substr(0, eq));
    core::Money value = money_amount(text.substr(eq + 1));
    (debit ? line.debit : line.credit) = value;
    return line;
}

void add_journal(CLI::App* record) {
    auto o = std::make_shared<JournalOptions>();
    auto* cmd = record->add_subcommand("journal", "A manual journal entry of debit and credit lines");
    cmd->add_option("--debit", o->debits, "A debit line CODE=AMOUNT (repeatable)")->required();
    cmd->add_option("--credit", o->credits, "A credit line CODE=AMOUNT (repeatable)")->required();
    cmd->add_option("--date", o->date, "Entry date YYYY-MM-DD (today)");
    cmd->add_option("--memo", o->memo, "Memo");
    cmd->add_option("--ref", o->reference, "Reference");
    on_run(cmd, [o] {
        auto user = writer();
        core::JournalLines lines;
        // Debits come first and credits after them, whatever their order on the command line. All
        // lines are built before post_journal() is called, so one bad line stops the whole entry.
        for (const auto& d : o->debits) lines.push_back(journal_line(d, true));
        for (const auto& c : o->credits) lines.push_back(journal_line(c, false));
        return posted(core::post_journal(date_or_today(o->date), o->memo, lines, o->reference,
                                         "Manual", std::nullopt, user.username));
    });
}

void add_void(CLI::App& app) {
    auto id = std::make_shared<core::Id>(0);
    auto* cmd = app.add_subcommand("void", "Void a journal entry (it stays in the book, uncounted)");
    cmd->add_option("ENTRY-ID", *id, "The entry's number")->required();
    on_run(cmd, [id] {
        // Called only for the check of the user; void_journal() takes nothing but the entry's
        // number.
        writer();
        core::void_journal(*id);
        std::cout << "Voided entry " << *id << ".\n";
        return 0;
    });
}

void add_recurring_template(CLI::App* rec) {
    struct Options {
        std::string kind, amount, account, cash, memo, contact;
        std::vector<std::string> lines;
        bool inclusive = false;
        int day = 1;
    };
    auto o = std::make_shared<Options>();
    auto* add = rec->add_subcommand("add", "A monthly income or expense, or an invoice or bill of lines");
    add->add_option("KIND", o->kind, "income, expense, invoice or bill")
        ->required()
        ->transform(choice({{"income", "Income"}, {"expense", "Expense"}, {"invoice", "Invoice"}, {"bill", "Bill"}}));
    add->add_option("AMOUNT", o->amount, "Amount (income and expense)");
    add->add_option("--account", o->account,
                    "Income or expense account code (an invoice's or bill's: of lines naming none)");
    add->add_option("--cash", o->cash, "Cash account code (income and expense)");
    add->add_option("--contact", o->contact, "The customer or supplier (invoice and bill)");
    add->add_option("--line", o->lines,
                    "An invoice's or bill's line \"ITEM_OR_TEXT;QTY;PRICE[;VAT_CATEGORY[;ACCOUNT[;DISCOUNT]]]\" "
                    "(repeatable)");
    add->add_flag("--prices-include-vat", o->inclusive, "The lines' prices include VAT");
    add->add_option("--day", o->day, "Day of the month it falls due (1)")->check(CLI::Range(1, 31));
    add->add_option("--memo", o->memo, "Memo");
    on_run(add, [o] {
        writer();
        if (o->kind == "Invoice" || o->kind == "Bill") {
            if (o->lines.empty()) throw UsageError("An invoice or bill template needs at least one --line.");
            if (!o->amount.empty() || !o->cash.empty())
                throw UsageError("An invoice or bill template takes --line, not AMOUNT or --cash.");
            core::DocumentInput in;
            for (const auto& text : o->lines) in.lines.push_back(document_line(text));
            if (!o->contact.empty()) in.contact_id = contact_named(o->contact);
            if (!o->account.empty()) in.account_id = account_id(o->account);
            in.prices_include_vat = o->inclusive;
            in.memo = o->memo;
            core::Id id = core::add_recurring_document(o->kind, in, o->day);
            std::cout << "Added recurring template " << id << ".\n";
            return 0;
        }
        if (!o->lines.empty() || !o->contact.empty())
            throw UsageError("--line and --contact are for invoice and bill templates.");
        if (o->amount.empty() || o->account.empty() || o->cash.empty())
            throw UsageError("An income or expense template needs AMOUNT, --account and --cash.");
        core::Money value = money_amount(o->amount);
        core::Id acc = account_id(o->account), cash = account_id(o->cash);
        core::Id id = core::add_recurring(o->kind, o->memo, value, acc, cash, o->day);
        std::cout << "Added recurring template " << id << ".\n";
        return 0;
    });
}

void add_recurring_list(CLI::App* rec) {
    auto* list = rec->add_subcommand("list", "The templates");
    on_run(list, [] {
        Table t({{"Id", Table::right}, {"Kind"}, {"Memo"}, {"Amount", Table::right}, {"Account"},
                 {"Cash"}, {"Day", Table::right}, {"Last month"}});
        for (const auto& r : core::list_recurring())
            t.row({std::to_string(r.id), r.kind, r.memo, core::money(r.amount, false), r.account_name,
                   r.cash_name, std::to_string(r.day_of_month), r.last_applied.value_or("")});
        t.print(std::cout);
        return 0;
    });
}

void add_budget(CLI::App& app) {
    struct Options {
        std::string account, amount, year;
    };
    auto o = std::make_shared<Options>();
    auto* budget = app.add_subcommand("budget", "Yearly budgets of income and expense accounts");
    budget->require_subcommand(1);
    auto* set = budget->add_subcommand("set", "Set (or replace) an account's budget for a year");
    set->add_option("ACCOUNT", o->account, "Income or expense account code")->required();
    set->add_option("AMOUNT", o->amount, "Budget for the year")->required();
    set->add_option("--year", o->year, "YYYY (this year)");
    on_run(set, [o] {
        writer();
        core::Money value = money_amount(o->amount);
        core::Id acc = account_id(o->account);
        std::string year = o->year.empty() ? core::today().substr(0, 4) : o->year;
        core::set_budget(acc, year, value);
        std::cout << "Budget " << year << " for " << o->account << ": " << core::money(value) << ".\n";
        return 0;
    });
}

void add_recurring(CLI::App& app) {
    auto* rec = app.add_subcommand("recurring", "Monthly recurring transactions");
    rec->require_subcommand(1);
    add_recurring_template(rec);
    add_recurring_list(rec);
    auto* apply = rec->add_subcommand("apply", "Post the templates due this month");
    on_run(apply, [] {
        auto user = writer();
        // Returns how many entries were posted. When nothing is due, the command reports 0
        // recurring entries and still succeeds.
        int n = core::apply_recurring(user.username);
        std::cout << "Posted " << n << (n == 1 ? " recurring entry.\n" : " recurring entries.\n");
        return 0;
    });
}

}  // namespace

void add_recording_commands(CLI::App& app) {
    auto* record = app.add_subcommand("record", "Record an everyday event or a journal entry");
    record->require_subcommand(1);
    add_income_expense(record, "income", true);
    add_income_expense(record, "expense", false);
    add_transfer(record);
    add_owner_entry(record, "capital", "Money the owner puts in", "--into", "Owner investment",
                    [](const std::string& d, core::Money a, core::Id c, const std::string& m,
                       const std::string& u) { return core::record_capital(d, a, c, m, u); });
    add_owner_entry(record, "drawings", "Money the owner takes out", "--from", "Owner drawings",
                    [](const std::string& d, core::Money a, core::Id c, const std::string& m,
                       const std::string& u) { return core::record_drawings(d, a, c, m, u); });
    add_owner_entry(record, "loan", "A loan received", "--into", "Loan received",
                    [](const std::string& d, core::Money a, core::Id c, const std::string& m,
                       const std::string& u) { return core::record_loan(d, a, c, m, u); });
    add_journal(record);
    add_void(app);
    add_recurring(app);
    add_budget(app);
    add_document_commands(app);
    add_register_commands(app);
    add_pdf_commands(app);
    add_period_commands(app);
}

}  // namespace cli
