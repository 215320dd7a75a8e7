// Files kept with entries and documents: attach, list, open, save, remove and the period's
// export.
#include <filesystem>
#include <iostream>

#include "app.h"
#include "programs.h"
#include "table.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

std::string size_text(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1024 * 1024) return core::grouped(static_cast<double>(bytes) / 1024, 0) + " KB";
    return core::grouped(static_cast<double>(bytes) / (1024 * 1024), 1) + " MB";
}

std::string owner_of(const core::Attachment& a) {
    return a.journal_id ? "entry " + std::to_string(*a.journal_id)
                        : "document " + std::to_string(a.document_id.value_or(0));
}

void add_attach(CLI::App& app) {
    struct Options {
        std::string owner, file;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("attach", "Keep a file (receipt, bill, contract) with an entry or a document");
    cmd->add_option("ENTRY|DOC", o->owner,
                    "An entry number, or a document number (INV-0042); entry:N or doc:N")
        ->required();
    cmd->add_option("FILE", o->file, "The file (at most 20 MB)")->required();
    on_run(cmd, [o] {
        auto user = writer();
        auto owner = core::attachment_owner(o->owner);
        core::Id id = core::attach_file(owner, o->file, user.username);
        auto a = *core::get_attachment(id);
        std::cout << "Attached " << shown(a.name) << " (" << size_text(a.size) << ") to "
                  << owner_of(a) << " as attachment " << a.id << ".\n";
        return 0;
    });
}

void add_list(CLI::App& app) {
    auto owner = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("attachments", "The files kept with an entry or a document");
    cmd->add_option("ENTRY|DOC", *owner, "An entry number or a document number")->required();
    on_run(cmd, [owner] {
        signed_in();
        Table t({{"Id", Table::right}, {"Name"}, {"Type"}, {"Size", Table::right}, {"Added"}, {"By"}});
        for (const auto& a : core::attachments_of(core::attachment_owner(*owner)))
            t.row({std::to_string(a.id), shown(a.name), a.media_type, size_text(a.size),
                   a.added_at, shown(a.added_by)});
        t.print(std::cout);
        return 0;
    });
}

void add_attachment_group(CLI::App& app) {
    auto* group = app.add_subcommand("attachment", "Open, save, remove or export attached files");
    group->require_subcommand(1);

    auto id = std::make_shared<core::Id>(0);
    auto* open = group->add_subcommand("open", "Open an attached file with the desktop's program");
    open->add_option("ID", *id, "The attachment's id")->required();
    on_run(open, [id] {
        signed_in();
        std::string path = core::attachment_view_copy(*id);
        if (!run_program({"xdg-open", path}))
            throw core::Error("No program opened the file; it was saved as " + path);
        std::cout << "Opened " << path << "\n";
        return 0;
    });

    struct SaveOptions {
        core::Id id = 0;
        std::string path;
        bool force = false;
    };
    auto s = std::make_shared<SaveOptions>();
    auto* save = group->add_subcommand("save", "Save an attached file");
    save->add_option("ID", s->id, "The attachment's id")->required();
    save->add_option("PATH", s->path, "Where to save it (its own name in this folder)");
    save->add_flag("--force", s->force, "Replace a file of that name");
    on_run(save, [s] {
        signed_in();
        auto a = core::get_attachment(s->id);
        if (!a) throw core::Error("Attachment " + std::to_string(s->id) + " does not exist.");
        fs::path to = s->path.empty() ? fs::path(a->name) : fs::path(s->path);
        if (fs::is_directory(to)) to /= a->name;
        if (fs::exists(fs::symlink_status(to)) && !s->force)
            throw core::Error("The file " + to.string() + " exists; add --force to replace it.");
        core::save_attachment(s->id, to.string());
        std::cout << "Saved: " << to.string() << "\n";
        return 0;
    });

    struct RemoveOptions {
        core::Id id = 0;
        bool yes = false;
    };
    auto r = std::make_shared<RemoveOptions>();
    auto* remove = group->add_subcommand("remove", "Take an attached file off its entry or document");
    remove->add_option("ID", r->id, "The attachment's id")->required();
    remove->add_flag("--yes", r->yes, "Confirm the removal")->required();
    on_run(remove, [r] {
        auto user = writer();
        auto a = core::get_attachment(r->id);
        if (!a) throw core::Error("Attachment " + std::to_string(r->id) + " does not exist.");
        core::remove_attachment(r->id, user.username);
        std::cout << "Removed " << shown(a->name) << " from " << owner_of(*a) << ".\n";
        return 0;
    });

    struct ExportOptions {
        std::string folder, from, to;
    };
    auto e = std::make_shared<ExportOptions>();
    auto* exp = group->add_subcommand("export", "Write every attachment of a period into a folder, or a zip when FOLDER ends in .zip");
    exp->add_option("FOLDER", e->folder, "The folder (made when absent) or NAME.zip")->required();
    exp->add_option("--from", e->from, "Period start (the financial-year start)")->check(iso_date());
    exp->add_option("--to", e->to, "Period end (today)")->check(iso_date());
    on_run(exp, [e] {
        signed_in();
        std::string from = e->from.empty() ? core::fy_start() : e->from;
        std::string to = e->to.empty() ? core::today() : e->to;
        int n = core::export_attachments(from, to, e->folder);
        std::cout << "Wrote " << n << (n == 1 ? " attachment" : " attachments") << " of " << from
                  << " to " << to << " into " << e->folder << "\n";
        return 0;
    });
}

}  // namespace

void add_attachment_commands(CLI::App& app) {
    add_attach(app);
    add_list(app);
    add_attachment_group(app);
}

}  // namespace cli
