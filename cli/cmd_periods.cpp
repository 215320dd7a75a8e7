// Closed periods and reversing entries.
#include <iostream>
#include <memory>

#include "app.h"

namespace cli {

namespace {

void add_period(CLI::App& app) {
    auto* period = app.add_subcommand("period", "Close the books up to a date, or reopen them");
    period->require_subcommand(1);

    auto date = std::make_shared<std::string>();
    auto* close = period->add_subcommand(
        "close", "Nothing dated on or before DATE can be posted or voided (administrators only)");
    close->add_option("DATE", *date, "The last day of the closed period YYYY-MM-DD")->required();
    on_run(close, [date] {
        core::User user = signed_in();  // the engine says who may close the books
        core::set_lock_date(*date, user.username);
        std::cout << "The books are closed up to " << core::lock_date() << ".\n";
        return 0;
    });

    auto* reopen = period->add_subcommand("reopen", "Open every period again (administrators only)");
    on_run(reopen, [] {
        core::User user = signed_in();
        core::set_lock_date("", user.username);
        std::cout << "No period is closed.\n";
        return 0;
    });

    auto* show = period->add_subcommand("show", "The date the books are closed up to");
    on_run(show, [] {
        std::string lock = core::lock_date();
        std::cout << (lock.empty() ? "No period is closed." : "The books are closed up to " + lock + ".")
                  << "\n";
        return 0;
    });
}

void add_reverse(CLI::App& app) {
    CLI::App* journal = app.get_subcommand("journal");
    struct Options {
        core::Id id = 0;
        std::string date;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = journal->add_subcommand(
        "reverse", "A new entry with every line's sides swapped, linked to the original");
    cmd->add_option("ENTRY-ID", o->id, "The entry's number")->required();
    cmd->add_option("--date", o->date, "Date of the reversal YYYY-MM-DD (today)");
    on_run(cmd, [o] {
        core::User user = writer();
        core::Id rid = core::reverse_journal(o->id, o->date, user.username);
        std::cout << "Posted entry " << rid << ", the reversal of entry " << o->id << ".\n";
        return 0;
    });
}

}  // namespace

void add_period_commands(CLI::App& app) {
    add_period(app);
    add_reverse(app);  // after the journal commands
}

}  // namespace cli
