// The online service: its settings, the snapshot push, cloud backup and restore, and the
// update check. The token never appears on the command line: it is read from a file or
// standard input.
#include <fstream>
#include <iostream>
#include <sstream>

#include "app.h"

namespace cli {

namespace {

// The number of dots is fixed, so the output gives away neither the token nor its length, only
// whether one is set.
std::string masked(const std::string& token) { return token.empty() ? "(none)" : "•••••• (set)"; }

// The first line of the file, or of standard input for "-".
std::string read_token(const std::string& path) {
    // An empty file or input leaves this string empty, and the token then becomes empty too.
    std::string line;
    if (path == "-") {
        std::getline(std::cin, line);
    } else {
        std::ifstream in(path);
        // Without this error a mistyped path would read as an empty line and replace the stored
        // token with nothing.
        if (!in) throw core::Error("Cannot read the token file " + path + ".");
        std::getline(in, line);
    }
    // Trimming removes stray blanks around the token, such as the carriage return that a file with
    // Windows line ends leaves after getline.
    return core::trim(line);
}

void print_config() {
    // The settings are read afresh on each call, so after a change the user sees what was stored
    // and not what was typed.
    core::OnlineConfig c = core::online_config();
    auto shown = [](const std::string& v) { return v.empty() ? std::string("(none)") : v; };
    std::cout << "Server:  " << shown(c.server) << "\n"
              << "Shop:    " << shown(c.shop) << "\n"
              << "Token:   " << masked(c.token) << "\n"
              << "Enabled: " << (c.enabled ? "yes" : "no") << "\n";
}

void add_config(CLI::App* online) {
    struct Options {
        std::string server, shop, token_file, enabled;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = online->add_subcommand(
        "config", "Show the online settings, or change those given (others keep their value)");
    cmd->add_option("--server", o->server, "https:// address of the online service");
    cmd->add_option("--shop", o->shop, "Shop / SME ID");
    cmd->add_option("--token-file", o->token_file, "File whose first line is the push token (- for standard input)");
    cmd->add_option("--enabled", o->enabled, "yes or no")->transform(choice({{"yes", "1"}, {"no", "0"}}));
    on_run(cmd, [o, cmd] {
        // count() tells an option that was given from one left out, which a test for an empty
        // string could not do. With no option given, the command only prints the settings and
        // skips writer().
        bool change = cmd->count("--server") || cmd->count("--shop") || cmd->count("--token-file") ||
                      cmd->count("--enabled");
        if (change) {
            writer();
            // set_online_config takes all four values at once, so the stored ones are loaded first
            // and only those named on the command line are overwritten. Running with just --shop
            // keeps server, token and enabled as they were.
            core::OnlineConfig c = core::online_config();
            if (cmd->count("--server")) c.server = o->server;
            if (cmd->count("--shop")) c.shop = o->shop;
            if (cmd->count("--token-file")) c.token = read_token(o->token_file);
            // The option's transform has already turned "yes" into "1" and "no" into "0", so this
            // comparison is enough.
            if (cmd->count("--enabled")) c.enabled = o->enabled == "1";
            core::set_online_config(c.server, c.shop, c.token, c.enabled);
            // Tested after the settings are stored, and only when there is a token to lose. The
            // warning goes to standard error, which leaves just the settings on standard output.
            if (!c.token.empty() && !core::tokens_remembered())
                std::cerr << "No credential store answers: the token is kept for this run only.\n";
        }
        print_config();
        return 0;
    });
}

// Prints the action's message; a failure is a refusal (exit 1).
int report(const std::pair<bool, std::string>& result) {
    if (!result.first) throw core::Error(result.second);
    std::cout << result.second << "\n";
    return 0;
}

void add_actions(CLI::App* online) {
    auto* push = online->add_subcommand("push", "Send the financial-health snapshot to the online dashboard");
    on_run(push, [] {
        writer();
        return report(core::push_online());
    });
    auto* backup = online->add_subcommand("backup", "Upload the whole book as a cloud backup");
    on_run(backup, [] {
        writer();
        return report(core::cloud_backup());
    });
    auto yes = std::make_shared<bool>(false);
    auto* restore = online->add_subcommand(
        "restore", "Replace the book with its latest cloud backup (administrators; the book is kept "
                   "as <book>.before-restore)");
    restore->add_flag("--yes", *yes, "Confirm: everything recorded since that backup is replaced")->required();
    on_run(restore, [yes] {
        core::require_admin(signed_in().role);
        if (core::in_demo()) throw core::Error(core::RESTORE_NOT_IN_DEMO);
        std::string book = core::db_path();
        auto [ok, message] = core::cloud_restore();
        if (!ok) throw core::Error(message);
        core::init_db();  // brings the restored book up to date
        std::cout << "Restored from cloud. The previous book is kept as " << book
                  << ".before-restore.\n";
        if (message != core::CLOUD_RESTORED) std::cout << message << "\n";
        return 0;
    });
}

void add_update(CLI::App& app) {
    auto* update = app.add_subcommand("update", "The program's version");
    update->require_subcommand(1);
    auto* check = update->add_subcommand("check", "Ask the online service for a newer version");
    on_run(check, [] {
        core::UpdateCheck u = core::check_update();
        // An error must be ruled out before `update` is read; otherwise a check that got no answer
        // could be reported as being on the latest version.
        if (u.error) throw core::Error("Could not check: " + *u.error);
        if (u.update)
            std::cout << "Update available: v" << u.latest << " (you have v" << u.current << ").\n"
                      << u.notes << "\n";
        else
            std::cout << "You're on the latest version (v" << u.current << ").\n";
        return 0;
    });
}

}  // namespace

void add_online_commands(CLI::App& app) {
    auto* online = app.add_subcommand("online", "The online dashboard and cloud backup");
    online->require_subcommand(1);
    add_config(online);
    add_actions(online);
    // The update check asks the same online service but is registered on the application itself,
    // so it is typed as `update check` and not below `online`.
    add_update(app);
}

}  // namespace cli
