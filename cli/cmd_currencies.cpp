// Accounts in a foreign currency: an account's currency, exchange rates (kept, listed,
// imported), the account's ledger in its currency, and revaluation.
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

std::string fx(core::Money m) { return m.grouped(2); }

void add_account_currency(CLI::App& app) {
    struct Options {
        std::string code, currency;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("account-currency", "Keep an account in a foreign currency (before its first entry)");
    cmd->add_option("CODE", o->code, "The account's code")->required();
    cmd->add_option("CURRENCY", o->currency, "A three-letter code (USD); the book's own to undo");
    on_run(cmd, [o] {
        core::Id id = account_id(o->code);
        if (!o->currency.empty()) {
            auto user = writer();
            core::set_account_currency(id, o->currency, user.username);
        } else {
            signed_in();
        }
        std::cout << "Account " << o->code << " is kept in " << core::account_currency(id) << ".\n";
        return 0;
    });
}

void add_rates(CLI::App& app) {
    auto* rate = app.add_subcommand("rate", "Exchange rates: base units per foreign unit, by date");
    rate->require_subcommand(1);
    struct SetOptions {
        std::string currency, rate, date;
    };
    auto s = std::make_shared<SetOptions>();
    auto* set = rate->add_subcommand("set", "Keep a currency's rate for a day");
    set->add_option("CURRENCY", s->currency, "USD, EUR …")->required();
    set->add_option("RATE", s->rate, "Shillings (the book's currency) for one unit")->required();
    set->add_option("--date", s->date, "The day (today)");
    on_run(set, [s] {
        writer();
        double r = number_of(s->rate, "rate");
        std::string date = date_or_today(s->date);
        core::set_exchange_rate(s->currency, date, r);
        std::string code = core::checked_currency(s->currency);
        std::cout << code << " on " << date << ": " << core::rate_text_of(*core::rate_on(code, date)) << "\n";
        return 0;
    });
    auto currency = std::make_shared<std::string>();
    auto* list = rate->add_subcommand("list", "The rates kept");
    list->add_option("CURRENCY", *currency, "One currency only");
    on_run(list, [currency] {
        signed_in();
        Table t({{"Currency"}, {"Date"}, {"Rate", Table::right}});
        for (const auto& r : core::exchange_rates(*currency))
            t.row({r.currency, r.date, core::rate_text_of(r.rate)});
        t.print(std::cout);
        return 0;
    });
    auto file = std::make_shared<std::string>();
    auto* import = rate->add_subcommand("import", "Read date,currency,rate rows from a CSV file");
    import->add_option("FILE", *file, "The CSV file")->required();
    on_run(import, [file] {
        writer();
        int n = core::import_exchange_rates(*file);
        std::cout << "Kept " << n << (n == 1 ? " rate" : " rates") << " from " << *file << ".\n";
        return 0;
    });
}

void add_fx_ledger(CLI::App& app) {
    struct Options {
        std::string code, from, to;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("fx-ledger", "An account's ledger in its own currency");
    cmd->add_option("CODE", o->code, "The account's code")->required();
    cmd->add_option("--from", o->from, "Period start")->check(iso_date());
    cmd->add_option("--to", o->to, "Period end")->check(iso_date());
    on_run(cmd, [o] {
        signed_in();
        auto l = core::foreign_ledger(account_id(o->code), o->from, o->to);
        std::cout << l.account.code << " " << shown(l.account.name) << " in " << l.currency << "\n";
        Table t({{"Date"}, {"Memo"}, {"Debit", Table::right}, {"Credit", Table::right},
                 {"Rate", Table::right}, {core::base_currency(), Table::right}, {"Balance", Table::right}});
        t.row({"", "Opening balance", "", "", "", "", fx(l.opening)});
        for (const auto& r : l.rows)
            t.row({r.date, shown(r.memo), r.debit.is_zero() ? "" : fx(r.debit),
                   r.credit.is_zero() ? "" : fx(r.credit), r.rate > 0 ? core::rate_text_of(r.rate) : "",
                   core::money(r.base, false), fx(r.balance)});
        t.rule();
        t.row({"", "Closing balance", "", "", "", core::money(l.closing_base, false), fx(l.closing)});
        t.print(std::cout);
        return 0;
    });
}

void add_revalue(CLI::App& app) {
    struct Options {
        std::string currency, rate, date;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(
        "revalue", "Bring a currency's balances to a rate; the gain or loss is reversed the next day");
    cmd->add_option("CURRENCY", o->currency, "USD, EUR …")->required();
    cmd->add_option("RATE", o->rate, "Shillings for one unit on that day")->required();
    cmd->add_option("--date", o->date, "The day (today)");
    on_run(cmd, [o] {
        auto user = writer();
        auto r = core::revalue(date_or_today(o->date), o->currency, number_of(o->rate, "rate"),
                               user.username);
        Table t({{"Account"}, {r.currency, Table::right}, {"Booked", Table::right},
                 {"At " + core::rate_text_of(r.rate), Table::right}, {"Difference", Table::right}});
        for (const auto& l : r.lines)
            t.row({l.code + " " + shown(l.name), fx(l.foreign), core::money(l.base_before, false),
                   core::money(l.base_after, false), core::money(l.difference, false)});
        t.print(std::cout);
        std::cout << (r.gain < core::Money() ? "Unrealised loss " : "Unrealised gain ")
                  << core::money(r.gain < core::Money() ? -r.gain : r.gain) << ": entry " << r.entry
                  << ", reversed by entry " << r.reversal << ".\n";
        return 0;
    });
}

}  // namespace

void add_currency_commands(CLI::App& app) {
    add_account_currency(app);
    add_rates(app);
    add_fx_ledger(app);
    add_revalue(app);
}

}  // namespace cli
