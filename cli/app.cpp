// The command line's frame: global options, the book, the test clock, signing in,
// argument readers, and the mapping of failures to exit codes.
#include "app.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <csignal>
#include <iostream>
#include <regex>

namespace cli {

namespace {

// Works in two phases. run() registers the command groups and parses; a chosen command's callback
// only stores its body in the shared Context, so the book is opened only after parsing has
// succeeded. run_action() then opens the book, signs in a named user and calls the stored body.
// Command bodies use the readers here to turn text into engine values; bad input is reported by
// throwing, and run() turns UsageError into exit code 2 and other exceptions into 1.
constexpr const char* PASSWORD_ENV = "QUORVEL_FIN_PASSWORD";

// QUORVEL_TODAY=YYYY-MM-DD[THH:MM:SS] freezes the engine's clock (tests and scripts
// that need reproducible dates); a date alone means 10:00 local time.
void apply_today_hook() {
    const char* v = std::getenv("QUORVEL_TODAY");
    if (!v || !*v) return;
    std::string text = v;
    // A bare date has 10 characters, so 2024-03-05 becomes 2024-03-05T10:00:00 and one format
    // serves both forms.
    if (text.size() == 10) text += "T10:00:00";
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    // strptime stops at the first character it cannot use, so text left over after the seconds is
    // refused too.
    if (!end || *end) throw UsageError("QUORVEL_TODAY must be YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS.");
    // A negative value lets mktime work out whether daylight saving applies; the zero from tm{}
    // would claim that it does not.
    tm.tm_isdst = -1;
    auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    core::set_clock([at] { return at; });
}

// Set by a command that opens (or makes) its book itself.
bool g_command_opens_book = false;

void open_book() {
    Context& ctx = context();
    // a shared book's server may ask for a password libpq finds nowhere else
    core::set_server_password_prompt([](const std::string& server) {
        return read_tty_hidden("Password for " + server + ": ");
    });
    if (!ctx.book.empty()) setenv("QUORVEL_FIN_DB", ctx.book.c_str(), 1);
    apply_today_hook();
    if (g_command_opens_book) return;
    if (ctx.demo) {
        core::set_demo(true);
        // the sample company goes in on first use, as when the desktop opens the demo (which
        // opens all the same when the seeding fails)
        try {
            ctx.demo_seeded = core::seed_demo_company();
        } catch (const core::Error& e) {
            ctx.demo_seed_error = e.what();
        }
        return;
    }
    // an upgrade of the book's stored data shows how far it has come, on a terminal
    bool shown = false;
    if (isatty(STDERR_FILENO))
        core::set_upgrade_progress([&](const std::string& what, int percent) {
            std::fprintf(stderr, "\rUpgrading the book: %s, %d%%", what.c_str(), percent);
            std::fflush(stderr);
            shown = true;
        });
    try {
        core::init_db();
    } catch (...) {
        core::set_upgrade_progress(nullptr);
        if (shown) std::fputc('\n', stderr);
        throw;
    }
    core::set_upgrade_progress(nullptr);
    if (shown) std::fputc('\n', stderr);
}

// The terminal's settings while a password is typed, put back if the run is interrupted.
int g_tty_fd = -1;
// Global because a signal handler receives only the signal number.
termios g_tty_saved{};

extern "C" void restore_tty_and_stop(int sig) {
    if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSAFLUSH, &g_tty_saved);
    // With the default action back, raising the signal again ends the process by that signal, so a
    // calling shell sees an interrupted run.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

std::optional<std::string> read_tty_hidden(const std::string& prompt) {
    // Opening the terminal itself keeps the prompt and the answer apart from standard input and
    // output, which may be redirected.
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return std::nullopt;
    int fd = fileno(tty);
    bool restore = tcgetattr(fd, &g_tty_saved) == 0;
    if (restore) {
        termios quiet = g_tty_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The saved settings and the descriptor are in place before the handlers, and the handlers
        // before echo goes off, so an interrupt in between can still put the terminal back.
        g_tty_fd = fd;
        std::signal(SIGINT, restore_tty_and_stop);
        std::signal(SIGTERM, restore_tty_and_stop);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.c_str(), tty);
    // A stream open for both directions needs a flush between writing and reading.
    std::fflush(tty);
    std::string line;
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    if (restore) {
        tcsetattr(fd, TCSAFLUSH, &g_tty_saved);
        // Cleared before the stream is closed, so the handler cannot act on a closed descriptor.
        g_tty_fd = -1;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    std::fputs("\n", tty);
    std::fclose(tty);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

// A named user is signed in before any command, so a wrong password refuses reading too.
int run_action() {
    auto& ctx = context();
    open_book();
    // signed_in() keeps its result, so a command that calls writer() or admin() later does not ask
    // for the password again.
    if (!ctx.user.empty()) signed_in();
    if (!ctx.action) return standalone_lines();
    return ctx.action();
}

void add_global_options(CLI::App& app) {
    auto& ctx = context();
    app.set_version_flag("--version", std::string(core::APP_NAME) + " " + core::APP_VERSION);
    app.add_option("--book", ctx.book,
                   "The book file, or a shared book's postgresql:// address "
                   "(the same as QUORVEL_FIN_DB)");
    app.add_flag("--demo", ctx.demo, "Work in the demo book beside the real one");
    app.add_option("--user", ctx.user, "Sign in as this user")
        ->envname("QUORVEL_FIN_USER");
    app.require_subcommand(0, 1);
    app.footer(
        "Environment: QUORVEL_FIN_DB (the book), QUORVEL_FIN_USER (as --user), QUORVEL_FIN_PASSWORD\n"
        "(the password, else asked on the terminal), QUORVEL_FIN_NEW_PASSWORD (a password being\n"
        "chosen), QUORVEL_TODAY=YYYY-MM-DD[THH:MM:SS] (freezes the clock for tests and scripts).\n"
        "Exit codes: 0 done, 1 refused (the reason on standard error), 2 usage error.");
    app.fallthrough();
}

}  // namespace

Context& context() {
    static Context ctx;
    return ctx;
}

int standalone_lines() {
    std::cout << core::standalone_report();
    if (core::list_users().empty())
        std::cerr << "No administrator yet: run `quorvel admin init`, or set "
                     "QUORVEL_FIN_ADMIN_PASSWORD before the first start.\n";
    return 0;
}

std::string read_secret(const std::string& prompt) {
    if (const char* v = std::getenv(PASSWORD_ENV)) return v;
    if (auto line = read_tty_hidden(prompt)) return *line;
    throw core::Error(std::string("No password given: run from a terminal or set ") +
                      PASSWORD_ENV + ".");
}

std::string read_new_password(const char* env_name) {
    if (const char* v = std::getenv(env_name)) return v;
    auto first = read_tty_hidden("New password: ");
    if (!first) throw core::Error(std::string("No new password given: run from a terminal or set ") +
                                  env_name + ".");
    if (first->empty()) return *first;  // the caller refuses an empty password
    // Both sides are optionals, so a terminal that cannot be opened the second time counts as a
    // difference too.
    if (read_tty_hidden("Repeat the new password: ") != first)
        throw core::Error("The two passwords differ.");
    return *first;
}

// The user named by --user, checked once per run.
core::User signed_in() {
    // Stays empty after a failed login, which throws, so only a verified user is ever returned
    // from here.
    static std::optional<core::User> user;
    if (user) return *user;
    const auto& name = context().user;
    if (name.empty()) throw UsageError("This command records: sign in with --user NAME.");
    if (core::list_users().empty())
        throw core::Error("No administrator yet: run `quorvel admin init`.");
    user = core::verify_login(name, read_secret("Password for " + name + ": "));
    if (!user) throw core::Error("Wrong username or password.");
    return *user;
}

core::User writer() {
    auto user = signed_in();
    core::require_record(user.role);
    return user;
}

core::User admin() {
    auto user = signed_in();
    core::require_admin(user.role);
    return user;
}

core::Id account_id(const std::string& code) {
    auto row = core::account_by_code(core::trim(code));
    if (!row) throw core::Error("No account has the code " + code + ".");
    return row->id;
}

core::Id contact_named(const std::string& name) {
    return named(core::contacts(), &core::Contact::name, core::trim(name), "contact").id;
}

void refuse_unless_one(std::size_t hits, const std::string& name, const std::string& what) {
    if (hits == 0) throw core::Error("No " + what + " is named " + name + ".");
    if (hits > 1) throw core::Error(std::to_string(hits) + " " + what + "s are named " + name + ".");
}

// Thousands commas are allowed, as in the desktop's number fields.
std::optional<double> number(const std::string& text) {
    std::string plain = core::trim(text);
    // "1,250,000" reaches the parser as "1250000".
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    return core::parse_number(plain);
}

double number_of(const std::string& text, const char* what) {
    auto v = number(text);
    // `what` brings its own article: "an amount" gives "Not an amount: abc".
    if (!v) throw UsageError(std::string("Not ") + what + ": " + text);
    return *v;
}

double amount(const std::string& text) { return number_of(text, "an amount"); }

core::Money money_of(const std::string& text, const char* what) {
    auto v = core::parse_amount(text);
    if (!v) throw UsageError(std::string("Not ") + what + ": " + text);
    return *v;
}

core::Money money_amount(const std::string& text) { return money_of(text, "an amount"); }

std::string date_or_today(const std::string& text) { return text.empty() ? core::today() : text; }

CLI::Validator choice(const std::vector<std::pair<std::string, std::string>>& words) {
    std::vector<std::string> names;
    for (const auto& w : words) names.push_back(w.first);
    // The lists are captured by value because the validator outlives this call.
    return CLI::Validator(
        [words, names](std::string& s) -> std::string {
            std::string lower = CLI::detail::to_lower(s);
            for (const auto& [word, engine_word] : words)
                if (lower == word) {
                    // Writing to `s` replaces the option's value under transform(). "Invoices" is
                    // lowered to "invoices" and can become "Invoice"; the words in the list must
                    // therefore be lower case. An empty result means success.
                    s = engine_word;
                    return {};
                }
            return s + " is not one of " + CLI::detail::join(names, ", ");
        },
        CLI::detail::join(names, "|"));
}

CLI::Validator iso_date() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            static const std::regex shape(R"((\d{4})-(\d{2})-(\d{2}))");
            std::smatch m;
            if (std::regex_match(s, m, shape)) {
                std::chrono::year_month_day day{std::chrono::year(std::stoi(m[1])),
                                                std::chrono::month(std::stoul(m[2])),
                                                std::chrono::day(std::stoul(m[3]))};
                // The pattern checks only the shape: 2023-02-29 passes it but is refused here,
                // while 2024-02-29 is a real day.
                if (day.ok()) return {};
            }
            return "not a date YYYY-MM-DD: " + s;
        },
        "YYYY-MM-DD");
}

void add_format_option(CLI::App* cmd, Format& format) {
    // The digits are the positions in Format, which CLI11 converts to the enum, so reordering
    // Format means changing them too. The parser keeps a reference to `format`, which must live
    // until parsing ends.
    cmd->add_option("--format", format, "text (default), csv or json")
        ->transform(choice({{"text", "0"}, {"csv", "1"}, {"json", "2"}}));
}

// `book copy SRC DST`: a book file onto a server's empty database, or a server book into a
// new book file. The book file is the one opened for the run.
void add_book_commands(CLI::App& app) {
    struct Options {
        std::string from, to;
    };
    auto o = std::make_shared<Options>();
    auto* book = app.add_subcommand("book", "The book as a whole: copies between stores");
    book->require_subcommand(1);
    auto* create = book->add_subcommand(
        "create", "Make a new book in the empty PostgreSQL database ADDRESS "
                  "(postgresql://user@host/dbname): the tables, the chart of accounts and the first "
                  "administrator (with the installation's password), in one transaction");
    auto address = std::make_shared<std::string>();
    create->add_option("ADDRESS", *address, "The server and database")->required();
    create->callback([address] {
        auto& ctx = context();
        if (!core::is_server_book(*address)) {
            ctx.action = []() -> int {
                throw UsageError("Name the database as postgresql://user@host/dbname; a new book "
                                 "file is made by opening it.");
            };
            return;
        }
        g_command_opens_book = true;  // the book is made, not opened
        ctx.action = [address] {
            core::create_server_book(*address);
            std::cout << "Made a new book in the database.\n";
            return 0;
        };
    });
    auto* copy = book->add_subcommand(
        "copy", "Copy the book SRC to DST: a book file onto an empty PostgreSQL database "
                "(postgresql://host/dbname), or a server book into a new book file");
    copy->add_option("SRC", o->from, "The book to copy")->required();
    copy->add_option("DST", o->to, "Where the copy goes")->required();
    copy->callback([o] {
        auto& ctx = context();
        bool from_server = core::is_server_book(o->from), to_server = core::is_server_book(o->to);
        std::string refusal;
        if (from_server == to_server)
            refusal = from_server ? "Copy a server book to a book file first, then that file to the other server."
                                  : "Both are book files: copy one with quorvel --book SRC backup DST.";
        else if (from_server && access(o->to.c_str(), F_OK) == 0)
            refusal = "The book file " + o->to + " exists already; name a new one.";
        else if (!from_server && access(o->from.c_str(), F_OK) != 0)
            refusal = "There is no book file " + o->from + ".";
        if (!refusal.empty()) {
            ctx.action = [refusal]() -> int { throw UsageError(refusal); };
            return;
        }
        ctx.book = from_server ? o->to : o->from;
        ctx.action = [o, from_server] {
            if (!from_server) {
                core::copy_book_to_server(o->to);
            } else {
                try {
                    core::copy_server_book_here(o->from);
                } catch (...) {
                    core::close_db();  // the new file holds nothing of the server's book
                    std::remove(o->to.c_str());
                    throw;
                }
            }
            // (a server's address may hold a password: it is not repeated)
            if (from_server) std::cout << "Copied the server's book to " << o->to << ".\n";
            else std::cout << "Copied the book " << o->from << " to the server.\n";
            return 0;
        };
    });
}

int run(int argc, char** argv) {
    CLI::App app{std::string(core::APP_NAME) +
                     " from the command line; without a command, the book's two-line summary",
                 "quorvel"};
    add_global_options(app);
    add_report_commands(app);
    add_recording_commands(app);
    add_exchange_commands(app);
    add_statement_commands(app);
    add_user_commands(app);
    add_tax_commands(app);
    add_efris_commands(app);
    add_stock_commands(app);
    add_people_commands(app);
    add_tax_law_commands(app);
    add_settings_commands(app);
    add_online_commands(app);
    add_attachment_commands(app);
    add_send_commands(app);
    add_currency_commands(app);
    add_book_commands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    try {
        return run_action();
    } catch (const UsageError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}  // namespace cli
