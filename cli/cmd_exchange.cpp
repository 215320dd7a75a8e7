// Exchange: copies of the book, imports and exports, the fiscal-invoice batch and the
// demo company.
#include <sqlite3.h>

#include <filesystem>
#include <iostream>

#include "app.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// Copies the open book page by page into `target` through SQLite's backup interface,
// so the copy is consistent even while another program writes to the book.
void copy_book(const std::string& target) {
    core::connect();
    sqlite3* dest = nullptr;
    int rc = sqlite3_open(target.c_str(), &dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", core::sql::handle(), "main");
        if (b) {
            while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY ||
                   rc == SQLITE_LOCKED)
                if (rc != SQLITE_OK) sqlite3_sleep(50);
            sqlite3_backup_finish(b);
        }
        rc = sqlite3_errcode(dest);
    }
    std::string message = dest ? sqlite3_errmsg(dest) : "out of memory";
    sqlite3_close(dest);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw core::DbError(message);
}

// The copy is written beside the target and renamed into place only when complete.
void backup_to(const std::string& file, bool force) {
    fs::path target = fs::absolute(file);
    std::error_code ec;
    if (fs::equivalent(target, core::db_path(), ec))
        throw core::Error("The backup cannot overwrite the book itself.");
    if (fs::exists(target) && !force)
        throw core::Error(target.string() + " exists already (add --force to replace it).");
    fs::path partial = target;
    partial += ".partial";
    fs::remove(partial, ec);
    try {
        copy_book(partial.string());
        fs::rename(partial, target);
    } catch (...) {
        fs::remove(partial, ec);
        throw;
    }
}

void add_backup(CLI::App& app) {
    struct Options {
        std::string file;
        bool force = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("backup", "Write a consistent copy of the book to FILE");
    cmd->add_option("FILE", o->file, "The copy to write")->required();
    cmd->add_flag("--force", o->force, "Replace FILE when it exists");
    on_run(cmd, [o] {
        backup_to(o->file, o->force);
        std::cout << "Backed up the book to " << o->file << ".\n";
        return 0;
    });
}

}  // namespace

void add_exchange_commands(CLI::App& app) { add_backup(app); }

}  // namespace cli
