// Users: the first administrator, listing, adding and changing users, the audit log.
#include <cstdlib>
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

// Read by `user add` and `user edit`. `admin init` uses another variable, so the first
// administrator's password is not taken for a new user's. The help texts spell this name out, so a
// change here has to be made there as well.
constexpr const char* NEW_PASSWORD_ENV = "QUORVEL_FIN_NEW_PASSWORD";

void add_admin_init(CLI::App& app) {
    auto* admin_cmd = app.add_subcommand("admin", "The book's first administrator");
    admin_cmd->require_subcommand(1);
    auto* init = admin_cmd->add_subcommand(
        "init", "Choose the password of the first administrator \"admin\" (a book without users)");
    on_run(init, [] {
        if (!core::list_users().empty()) throw core::Error("The book has an administrator already.");
        // QUORVEL_FIN_PASSWORD too, for the scripts written when it was read here
        core::create_first_admin(
            read_new_password(std::getenv(NEW_PASSWORD_ENV) ? NEW_PASSWORD_ENV : "QUORVEL_FIN_PASSWORD"));
        std::cout << "Administrator \"admin\" created.\n";
        return 0;
    });
}

void add_list(CLI::App* user_cmd) {
    auto* list = user_cmd->add_subcommand("list", "Every user of the book");
    on_run(list, [] {
        admin();
        Table t({{"Username"}, {"Full name"}, {"Role"}, {"PIN"}, {"Active"}});
        for (const auto& u : core::list_users())
            t.row({u.username, u.full_name, u.role, u.has_pin ? "yes" : "no",
                   u.active ? "Yes" : "No"});
        t.print(std::cout);
        return 0;
    });
}

// Shared by add and edit. The role default is meant for add, and edit clears it.
struct UserOptions {
    std::string name, full_name, role = "Accountant", rename, active;
    bool new_password = false;
};

void add_add(CLI::App* user_cmd) {
    auto o = std::make_shared<UserOptions>();
    auto* add = user_cmd->add_subcommand(
        "add", "Add a user; the password comes from the terminal or QUORVEL_FIN_NEW_PASSWORD");
    add->add_option("NAME", o->name, "User name")->required();
    add->add_option("--full-name", o->full_name, "Full name");
    add->add_option("--role", o->role, "Admin, Accountant (default) or Viewer")
        ->check(CLI::IsMember(core::ROLES));
    on_run(add, [o] {
        auto me = admin();
        std::string password = read_new_password(NEW_PASSWORD_ENV);
        // Both are checked before add_user runs, so a name of spaces or an empty password creates
        // nothing and leaves no audit entry.
        if (core::trim(o->name).empty() || password.empty())
            throw core::Error("Enter username and password.");
        core::add_user(o->name, password, o->full_name, o->role);
        // Logged after the user is added, so an add_user that throws leaves no entry. The entry is
        // made under the administrator who ran the command, with the new name as its detail.
        core::log_audit(me.username, "Added user", core::trim(o->name));
        std::cout << "Added user " << shown(core::trim(o->name)) << " (" << o->role << ").\n";
        return 0;
    });
}

void add_edit(CLI::App* user_cmd) {
    auto o = std::make_shared<UserOptions>();
    o->role.clear();
    auto* edit = user_cmd->add_subcommand("edit", "Change a user; options left out keep their value");
    edit->add_option("NAME", o->name, "User name")->required();
    edit->add_option("--rename", o->rename, "New user name");
    edit->add_option("--full-name", o->full_name, "Full name");
    edit->add_option("--role", o->role, "Admin, Accountant or Viewer")->check(CLI::IsMember(core::ROLES));
    edit->add_option("--active", o->active, "yes or no")->check(CLI::IsMember({"yes", "no"}));
    edit->add_flag("--new-password", o->new_password,
                   "Choose a new password (terminal or QUORVEL_FIN_NEW_PASSWORD)");
    on_run(edit, [o, edit] {
        auto me = admin();
        auto row = core::user_named(o->name);
        auto opt = [edit](const char* flag, const std::string& v) {
            return edit->count(flag) ? std::optional<std::string>(v) : std::nullopt;
        };
        std::optional<std::string> password;
        if (o->new_password) password = read_new_password(NEW_PASSWORD_ENV);
        std::optional<bool> active;
        if (edit->count("--active")) active = o->active == "yes";
        core::update_user(row.id, opt("--rename", o->rename), opt("--full-name", o->full_name),
                          password, std::nullopt, opt("--role", o->role), active);
        std::string name = o->rename.empty() ? o->name : core::trim(o->rename);
        core::log_audit(me.username, "Edited user", name);
        std::cout << "Changed user " << shown(name) << ".\n";
        return 0;
    });
}

void add_audit(CLI::App& app) {
    auto limit = std::make_shared<int>(300);
    auto* audit = app.add_subcommand("audit", "The audit log, newest first");
    audit->add_option("--limit", *limit, "How many entries (300)")->check(CLI::Range(1, 1000000));
    on_run(audit, [limit] {
        admin();
        Table t({{"When"}, {"User"}, {"Action"}, {"Details"}});
        for (const auto& r : core::audit_log(*limit))
            t.row({r.ts, r.username, r.action, r.details});
        t.print(std::cout);
        return 0;
    });
}

}  // namespace

// `admin` and `audit` are attached to the program itself, so they are typed without `user` in
// front; only list, add and edit belong to that group.
void add_user_commands(CLI::App& app) {
    add_admin_init(app);
    auto* user_cmd = app.add_subcommand("user", "Users of the book (administrators only)");
    user_cmd->require_subcommand(1);
    add_list(user_cmd);
    add_add(user_cmd);
    add_edit(user_cmd);
    add_audit(app);
}

}  // namespace cli
