// Shared pieces of the `quorvel` command line: the run context, the signed-in user,
// argument readers and the command groups.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel.h"

namespace cli {

// A command-line mistake the parser could not see (exit code 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Format { text, csv, json };

// What one run knows beyond its command's own options.
struct Context {
    std::string book;  // --book
    bool demo = false;  // --demo
    std::string user;   // --user (or QUORVEL_FIN_USER)
    std::function<int()> action;  // the chosen command, run once the book is open
    // With --demo: whether opening the demo book seeded the sample company, and why not
    // when the seeding failed.
    bool demo_seeded = false;
    std::string demo_seed_error;
};

Context& context();

int run(int argc, char** argv);  // parses the command line and runs the chosen command
int standalone_lines();          // the two lines of the stand-alone run

// Runs `body` as the command that was chosen on the command line.
template <class F>
void on_run(CLI::App* cmd, F body) {
    cmd->callback([body] { context().action = body; });
}

// ---- the signed-in user
// Signs in with --user and its password (terminal or QUORVEL_FIN_PASSWORD); refuses when
// no user is named, the password is wrong or the role may not record.
core::User signed_in();  // any role
core::User writer();
core::User admin();                 // a signed-in "Admin", else refused
std::string read_secret(const std::string& prompt);  // no echo; QUORVEL_FIN_PASSWORD first
std::string read_new_password(const char* env_name);  // for a password being chosen
// One line from the terminal with echo off; nothing when there is no terminal.
std::optional<std::string> read_tty_hidden(const std::string& prompt);

// ---- argument readers (a bad value is a usage error)
// The account with that code (the engine judges whether it suits the operation).
core::Id account_id(const std::string& code);
// The contact of that exact name (trimmed); refused when none or several.
core::Id contact_named(const std::string& name);
// A --line "ITEM_OR_TEXT;QTY;PRICE[;VAT_CATEGORY[;ACCOUNT[;DISCOUNT]]]": an active item of exactly
// that name, else free text; then the quantity, the unit price, the VAT category, the account
// code and the discount ("10%" or an amount).
core::DocumentLineInput document_line(const std::string& text);
// Refuses a name that `hits` records bear when that is not exactly one:
// "No WHAT is named NAME." or "N WHATs are named NAME."
void refuse_unless_one(std::size_t hits, const std::string& name, const std::string& what);
// The record of `records` whose `field` equals `name` exactly; refused when none or several.
template <class R>
R named(const std::vector<R>& records, std::string R::*field, const std::string& name,
        const std::string& what) {
    const R* hit = nullptr;
    std::size_t hits = 0;
    for (const auto& r : records)
        if (r.*field == name) hit = &r, ++hits;
    refuse_unless_one(hits, name, what);
    return *hit;
}
std::optional<double> number(const std::string& text);  // decimal text, thousands commas allowed
// Such a number, else the usage error "Not a WHAT: TEXT"; the engine judges its range.
double number_of(const std::string& text, const char* what);
double amount(const std::string& text);  // number_of(text, "amount")
// Money as typed (core::parse_amount), else the usage error "Not WHAT: TEXT".
core::Money money_of(const std::string& text, const char* what);
core::Money money_amount(const std::string& text);  // money_of(text, "an amount")
std::string date_or_today(const std::string& text);
void add_format_option(CLI::App* cmd, Format& format);
// Maps a word (any case) to the engine's word; other words are a usage error.
CLI::Validator choice(const std::vector<std::pair<std::string, std::string>>& words);
CLI::Validator iso_date();  // report bounds

// ---- command groups
void add_report_commands(CLI::App& app);
void add_recording_commands(CLI::App& app);
void add_exchange_commands(CLI::App& app);
void add_statement_commands(CLI::App& app);  // after the exchange commands: extends import
void add_user_commands(CLI::App& app);
void add_document_commands(CLI::App& app);
void add_register_commands(CLI::App& app);
void add_pdf_commands(CLI::App& app);
void add_tax_commands(CLI::App& app);    // after the groups it extends
void add_efris_commands(CLI::App& app);
void add_stock_commands(CLI::App& app);
void add_people_commands(CLI::App& app);    // after the register commands: extends them
void add_tax_law_commands(CLI::App& app);   // after the tax and payroll groups: extends them
void add_settings_commands(CLI::App& app);
void add_online_commands(CLI::App& app);
void add_period_commands(CLI::App& app);  // after the report commands
void add_attachment_commands(CLI::App& app);
void add_send_commands(CLI::App& app);
void add_currency_commands(CLI::App& app);

}  // namespace cli
