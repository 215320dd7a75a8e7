// Exchange: copies of the book, imports and exports, the fiscal-invoice batch and the
// demo company.
#include <filesystem>
#include <iostream>

#include "app.h"
#include "progress.h"
#include "table.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// A consistent copy even while another program writes to the book.
void backup_to(const std::string& file, bool force) {
    // The path is made absolute so that the message about an existing file names its full
    // location, wherever the command was started.
    fs::path target = fs::absolute(file);
    std::error_code ec;
    // equivalent() compares the files themselves and not their spelling, so a relative path or a
    // link to the book is caught too. With ec given, a target that does not exist yet yields false
    // instead of an exception. The test comes before the one for --force, so that flag cannot
    // override it.
    if (fs::equivalent(target, core::db_path(), ec))
        throw core::Error("The backup cannot overwrite the book itself.");
    if (fs::exists(target) && !force)
        throw core::Error(target.string() + " exists already (add --force to replace it).");
    // An engine error is rethrown with FILE as the user typed it in front of the reason, so the
    // message says which copy failed. Other exception types pass through unchanged.
    try {
        core::copy_book(target.string());
    } catch (const core::Error& e) {
        throw core::Error("Cannot write the backup " + file + ": " + e.what());
    }
}

void add_backup(CLI::App& app) {
    struct Options {
        std::string file;
        bool force = false;
        bool automatic = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(
        "backup", "Write a consistent copy of the book to FILE, or (--auto) to its backups folder");
    auto* file = cmd->add_option("FILE", o->file, "The copy to write");
    cmd->add_flag("--force", o->force, "Replace FILE when it exists");
    cmd->add_flag("--auto", o->automatic,
                  "Today's copy in the backups folder beside the book, keeping the last 7 daily "
                  "and 4 weekly copies (for scripts and cron)")
        ->excludes(file);
    on_run(cmd, [o] {
        if (o->automatic) {
            core::AutoBackup r = core::auto_backup();
            if (r.path.empty()) {
                std::cout << "The demo company is not backed up.\n";
                return 0;
            }
            std::cout << "Backed up the book to " << shown(r.path) << ".\n";
            for (const auto& old : r.removed) std::cout << "Removed the older copy " << shown(old) << ".\n";
            for (const auto& other : r.left_alone)
                std::cout << "Left alone (not a copy of this book): " << shown(other) << ".\n";
            return 0;
        }
        if (o->file.empty()) throw UsageError("Name the FILE to write, or use --auto.");
        backup_to(o->file, o->force);
        std::cout << "Backed up the book to " << o->file << ".\n";
        return 0;
    });
}

CLI::App* add_import_file(CLI::App* import, const char* name, const char* about,
                          std::function<void(const std::string&, const core::User&)> run) {
    auto file = std::make_shared<std::string>();
    auto* cmd = import->add_subcommand(name, about);
    cmd->add_option("FILE", *file, "The CSV file")->required()->check(CLI::ExistingFile);
    on_run(cmd, [file, run] {
        run(*file, writer());
        return 0;
    });
    return cmd;
}

// Where a statement's rows go: the cash account they were paid through, and the accounts
// for money in and out that no counterparty rule names.
struct StatementTarget {
    std::string layout, account, income = "4200", expense = "5900";
};

void import_transactions(const std::string& file, const core::User& user, bool allow_duplicates,
                         const StatementTarget& target) {
    std::string layout = target.layout;
    if (layout.empty() && !target.account.empty()) layout = core::preview_statement(file, "", 0).layout;  // the headers only
    if (!layout.empty() && layout != "quorvel" && target.account.empty())
        throw UsageError("Name the mobile-money or bank account the statement belongs to: --account CODE.");
    auto done = with_progress("Importing " + file, [&] {
        if (!layout.empty() && layout != "quorvel")
            return core::import_statement_transactions(file, layout, account_id(target.account),
                                                       account_id(target.income),
                                                       account_id(target.expense), user.username);
        return core::import_transactions_report(file, user.username, allow_duplicates);
    });
    std::cout << "Posted " << done.posted << (done.posted == 1 ? " transaction." : " transactions.");
    if (!done.skipped.empty()) {
        std::cout << " Skipped rows:";
        for (std::size_t i = 0; i < done.skipped.size(); ++i)
            std::cout << (i ? ", " : " ") << done.skipped[i].row;
        std::cout << ".\n";
        for (const auto& s : done.skipped)
            std::cout << "  row " << s.row << ": " << shown(s.reason) << "\n";
        if (done.duplicates > 0 && (layout.empty() || layout == "quorvel"))
            std::cout << "Rows already recorded were left out; add --allow-duplicates to post "
                         "them anyway.\n";
    } else {
        std::cout << "\n";
    }
    if (done.notes.empty()) return;
    std::cout << "Notes:\n";
    for (const auto& n : done.notes) std::cout << "  row " << n.row << ": " << shown(n.reason) << "\n";
}

// The user stays unnamed because the engine call takes none. The parameter is still needed for the
// function to fit the `run` type of add_import_file.
void import_accounts(const std::string& file, const core::User&) {
    // One scope: a file that fails part-way adds no accounts at all.
    int added = with_progress("Importing " + file,
                              [&] { return core::tx([&] { return core::import_accounts_csv(file); }); });
    std::cout << "Added " << added << (added == 1 ? " account.\n" : " accounts.\n");
}

void add_import_statement(CLI::App* import) {
    struct Options {
        std::string file, account, layout;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = import->add_subcommand(
        "statement", "Tick the book's lines that a bank or mobile-money statement shows");
    cmd->add_option("FILE", o->file, "The statement (CSV or XLSX)")->required()->check(CLI::ExistingFile);
    cmd->add_option("--account", o->account, "The bank or cash account's code")->required();
    cmd->add_option("--layout", o->layout,
                    "The statement's layout (see: layout list); by default date,description,amount");
    on_run(cmd, [o] {
        writer();
        core::Id acc = account_id(o->account);
        auto r = with_progress("Importing " + o->file, [&] {
            return o->layout.empty() ? core::import_bank_statement(acc, o->file)
                                     : core::reconcile_statement(acc, o->file, o->layout);
        });
        std::cout << "Statement rows: " << r.statement_rows << " · matched: " << r.matched
                  << " · unmatched: " << r.unmatched.size() << "\n";
        if (r.unmatched.empty()) return 0;
        std::cout << "\n";
        Table t({{"Date"}, {"Description"}, {"Amount", Table::right}});
        for (const auto& u : r.unmatched) t.row({u.date, u.desc, core::money(u.amount, false)});
        t.print(std::cout);
        return 0;
    });
}

void add_import(CLI::App& app) {
    auto* import = app.add_subcommand("import", "Read transactions, accounts or a bank statement");
    import->require_subcommand(1);
    auto allow_duplicates = std::make_shared<bool>(false);
    auto target = std::make_shared<StatementTarget>();
    auto* transactions = add_import_file(
        import, "transactions",
        "Post the income and expense rows of a CSV file "
        "(date,kind,amount,account_code,cash_code,memo), or a statement's rows to --account; rows "
        "already in the book are left out",
        [allow_duplicates, target](const std::string& f, const core::User& u) {
            import_transactions(f, u, *allow_duplicates, *target);
        });
    transactions->add_option("--layout", target->layout,
                             "The file's layout (see: layout list); recognised from its headers "
                             "when --account is given without it");
    transactions->add_option("--account", target->account,
                             "The mobile-money or bank account the statement belongs to");
    transactions->add_option("--income", target->income,
                             "The account of money in that no rule names (default 4200)");
    transactions->add_option("--expense", target->expense,
                             "The account of money out that no rule names (default 5900)");
    transactions->add_flag("--allow-duplicates", *allow_duplicates,
                           "Post rows with the date, amount and memo of an entry already in the "
                           "book, or of an earlier row");
    add_import_file(import, "accounts", "Add the new accounts of a code,name,type[,subtype] file",
                    import_accounts);
    add_import_statement(import);
}

void add_export(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto* exp = app.add_subcommand("export", "Write the journal as CSV");
    exp->require_subcommand(1);
    auto* journal = exp->add_subcommand("journal", "Every line of every entry not voided");
    journal->add_option("FILE", *file, "The CSV file to write (replaced when it exists)")->required();
    on_run(journal, [file] {
        core::export_journal_csv(*file);
        std::cout << "Exported the journal to " << *file << ".\n";
        return 0;
    });
}

void add_demo(CLI::App& app) {
    auto* demo = app.add_subcommand("demo", "The demo company");
    demo->require_subcommand(1);
    auto* seed = demo->add_subcommand("seed", "Fill the demo book with the sample company (once)");
    on_run(seed, [] {
        if (!context().demo)
            throw UsageError("The sample company goes only into the demo book: add --demo.");
        // opening the demo book seeds it on first use: this run may have done it already
        const Context& ctx = context();
        if (!ctx.demo_seed_error.empty()) throw core::Error(ctx.demo_seed_error);
        bool seeded = ctx.demo_seeded || core::seed_demo_company();
        std::cout << (seeded ? "Seeded the demo company.\n"
                            : "The demo book has entries already; nothing changed.\n");
        return 0;
    });
}

void add_efris(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto* efris = app.add_subcommand("efris", "Fiscal invoices for EFRIS");
    efris->require_subcommand(1);
    auto* exp = efris->add_subcommand(
        "export", "Write the pending invoices as one JSON batch (in the data folder by default)");
    exp->add_option("FILE", *file, "The batch file to write");
    on_run(exp, [file] {
        writer();
        bool pending = !core::efris_queue_rows(std::string("Pending"), 1).empty();
        auto [written, message] =
            core::efris_export_json(file->empty() ? std::nullopt : std::optional(*file));
        if (pending && !written) throw core::Error(message);
        std::cout << message << (written ? "\n" + *written : "") << "\n";
        return 0;
    });
    auto doc = std::make_shared<std::string>();
    auto* submit = efris->add_subcommand(
        "submit", "Send the pending invoices (and credit notes, directly with URA) by the chosen mode");
    submit->add_option("DOC", *doc, "Only this invoice or credit note (directly with URA)");
    on_run(submit, [doc] {
        writer();
        auto [ok, message] = with_progress("Sending to EFRIS", [&] {
            return core::efris_submit(doc->empty() ? std::nullopt : std::optional(*doc));
        });
        if (!ok) throw core::Error(message);
        std::cout << message << "\n";
        return 0;
    });
}

void add_erase(CLI::App& app) {
    struct Options {
        bool everything = false, yes = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(
        "erase", "Erase the recorded data after a safety copy (administrators only)");
    cmd->add_flag("--everything", o->everything,
                  "Also erase the contacts, items, staff and assets (kept by default)");
    // As a required flag, --yes is enforced by the parser: without it the action below is not
    // reached. That is why the action does not read o->yes.
    cmd->add_flag("--yes", o->yes, "Confirm the erasure")->required();
    on_run(cmd, [o] {
        auto me = admin();
        // The flag is inverted for the engine, whose argument says whether to keep the contacts,
        // items, staff and assets. Without --everything it is true and they stay. The returned
        // text names the safety copy.
        std::string copy = core::erase_data(!o->everything, me.username);
        std::cout << "Erased the recorded data. Safety copy: " << copy << "\n";
        return 0;
    });
}

}  // namespace

void add_exchange_commands(CLI::App& app) {
    add_backup(app);
    add_import(app);
    add_export(app);
    add_demo(app);
    add_efris(app);
    add_erase(app);
}

}  // namespace cli
