// The EFRIS queue beyond export and submission: the queue itself and its status, marking an
// invoice fiscalised by hand, looking a document up with URA, and the EFRIS settings of both
// modes, with the API token and the registration key's password read from files.
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "output.h"

namespace cli {

namespace {

using out::Cells;

void add_queue(CLI::App* efris) {
    struct Options {
        std::string status;
        int limit = 300;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* queue = efris->add_subcommand("queue", "The invoices in the EFRIS queue, newest first");
    queue->add_option("--status", o->status, "Only rows of this status")
        ->transform(choice({{"pending", "Pending"},
                            {"exported", "Exported"},
                            {"submitted", "Submitted"},
                            {"fiscalised", "Fiscalised"}}));
    queue->add_option("--limit", o->limit, "How many (300)")->check(CLI::Range(1, 1000000));
    add_format_option(queue, o->format);
    on_run(queue, [o] {
        auto rows = core::efris_queue_rows(
            o->status.empty() ? std::nullopt : std::optional(o->status), o->limit);
        if (o->format == Format::json) return out::json(rows), 0;
        if (o->format == Format::csv) {
            std::vector<Cells> cells;
            for (const auto& r : rows)
                cells.push_back({r.id, r.invoice_no, r.doc_date, r.buyer, r.buyer_tin, r.net, r.vat,
                                 r.total, r.status, r.fiscal_no, r.verification_code});
            out::csv({"Id", "Invoice", "Date", "Buyer", "Buyer TIN", "Net", "VAT", "Total",
                      "Status", "Fiscal no.", "Verification code"},
                     cells);
            return 0;
        }
        Table t({{"Id", Table::right}, {"Invoice"}, {"Date"}, {"Buyer"}, {"Total", Table::right},
                 {"EFRIS status"}, {"Fiscal no."}});
        for (const auto& r : rows)
            t.row({std::to_string(r.id), r.invoice_no, r.doc_date, r.buyer, out::m(r.total),
                   r.status, r.fiscal_no.value_or("").empty() ? "—" : *r.fiscal_no});
        t.print(std::cout);
        if (rows.empty()) std::cout << "The queue is empty.\n";
        return 0;
    });
}

void add_mark(CLI::App* efris) {
    struct Options {
        std::string number, fiscal, code;
        bool replace = false;
    };
    auto o = std::make_shared<Options>();
    auto* mark = efris->add_subcommand("mark", "Mark an invoice fiscalised (numbers from EFRIS/EFD)");
    mark->add_option("NUMBER", o->number, "The invoice number")->required();
    mark->add_option("--fiscal-no", o->fiscal, "Fiscal document number")->required();
    mark->add_option("--code", o->code, "Verification code");
    mark->add_flag("--replace", o->replace, "Replace a fiscal number the invoice already has");
    on_run(mark, [o] {
        writer();
        core::EfrisQueueRow row = named(core::efris_queue_rows(std::nullopt, 1000000),
                                        &core::EfrisQueueRow::invoice_no, o->number, "queued invoice");
        std::string old = row.fiscal_no.value_or("");
        if (!old.empty() && !o->replace)
            throw core::Error("Invoice " + o->number + " already has the fiscal number " + shown(old) +
                              ": add --replace to replace it.");
        core::efris_mark_fiscalised(row.id, o->fiscal, o->code);
        std::cout << "Marked invoice " << o->number << " fiscalised (" << shown(core::trim(o->fiscal))
                  << ").\n";
        return 0;
    });
}

// The whole file (or standard input for "-"), without the line end that editors add.
std::string read_token(const std::string& file) {
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw core::Error("Cannot read the token file " + file + ".");
        // Reads up to the end of the file, so a token spread over several lines is kept whole.
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text = core::trim(text);
    // Tested after trimming, so a file with nothing but blanks or line ends is refused too and
    // does not go on as a token.
    if (text.empty()) throw core::Error("The token file " + file + " is empty.");
    return text;
}

std::string read_password(const std::string& file) {
    std::string text;
    if (file == "-") {
        std::getline(std::cin, text);
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw core::Error("Cannot read the password file " + file + ".");
        std::getline(in, text);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

void print_config() {
    auto c = core::efris_config();
    auto d = core::efris_direct_config();
    bool saved = core::efris_token_saved();
    auto value = [](const std::string& v) { return v.empty() ? std::string("(none)") : shown(v); };
    const bool direct = d.mode == "direct";
    std::cout << "EFRIS mode: " << (direct ? "directly with URA" : "through an integrator") << "\n"
              << "Seller TIN: " << value(c.tin) << "\n"
              << "EFRIS device no.: " << value(c.device_no) << "\n";
    if (!direct) {
        std::cout << "Integration API URL: " << value(c.api_url) << "\n"
                  << "API token: " << (saved ? "saved" : "(none)") << "\n";
        return;
    }
    std::cout << "URA address: " << value(d.server_url) << "\n"
              << "Registration key: "
              << (d.key_saved ? "saved (" + shown(d.key_subject) + ", expires " + d.key_expires + " UTC)"
                              : std::string("(none)"))
              << "\n"
              << "URA certificate: "
              << (d.ura_subject.empty() ? std::string("(none: replies are taken unchecked)") : shown(d.ura_subject))
              << "\n"
              << "Seller e-mail: " << value(d.email) << "\n"
              << "Default commodity category: " << value(d.goods_category) << "\n";
}

void add_buyer(CLI::App* efris) {
    struct Options {
        std::string contact, type, passport;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = efris->add_subcommand("buyer", "How URA sees a customer: B2B, B2C, foreigner or B2G");
    cmd->add_option("CONTACT", o->contact, "The customer's name")->required();
    cmd->add_option("--type", o->type, "B2B, B2C, foreigner or B2G")->required();
    cmd->add_option("--passport", o->passport, "A foreign buyer's passport or ID number");
    on_run(cmd, [o] {
        writer();
        core::set_efris_buyer(contact_named(o->contact), o->type, o->passport);
        std::cout << "URA sees " << o->contact << " as " << o->type << ".\n";
        return 0;
    });
}

void add_item(CLI::App* efris) {
    struct Options {
        std::string item, code, category, unit;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = efris->add_subcommand("item", "A stock item's goods code, commodity category and unit with URA");
    cmd->add_option("ITEM", o->item, "The item's name")->required();
    cmd->add_option("--code", o->code, "The goods code registered with URA")->required();
    cmd->add_option("--category", o->category, "URA's commodity category");
    cmd->add_option("--unit", o->unit, "URA's unit of measure code");
    on_run(cmd, [o] {
        writer();
        core::Item item = named(core::items(false), &core::Item::name, o->item, "item");
        core::set_efris_item(item.id, o->code, o->category, o->unit);
        std::cout << "Saved the URA goods details of " << o->item << ".\n";
        return 0;
    });
}

void add_config(CLI::App* efris) {
    struct Options {
        std::optional<std::string> tin, device, url, mode, server, ura_cert, email, category;
        std::string token_file, key_file, cert_file, password_file;
        bool remove_token = false, remove_key = false;
    };
    auto o = std::make_shared<Options>();
    auto* cfg = efris->add_subcommand(
        "config", "Show or change the EFRIS settings; the API token is read from a file, never typed");
    cfg->add_option("--mode", o->mode, "How invoices are fiscalised: integrator or direct")
        ->check(CLI::IsMember({"integrator", "direct"}));
    cfg->add_option("--tin", o->tin, "Seller TIN");
    cfg->add_option("--device-no", o->device, "EFRIS device number");
    cfg->add_option("--api-url", o->url, "Integration API address (https://…; empty: none)");
    auto* file = cfg->add_option("--token-file", o->token_file,
                                 "Read the API token from this file (\"-\": standard input)");
    cfg->add_flag("--remove-token", o->remove_token, "Remove the saved API token")->excludes(file);
    cfg->add_option("--server", o->server,
                    "URA's address for the direct mode: test, production or an https:// address");
    auto* key = cfg->add_option("--key-file", o->key_file,
                                "The key file issued at registration (PKCS#12 or PEM), kept in the "
                                "credential store");
    cfg->add_option("--cert-file", o->cert_file, "Its certificate, when the key file holds none")->needs(key);
    cfg->add_option("--password-file", o->password_file,
                    "Read the key file's password from this file (\"-\": standard input)")
        ->needs(key);
    cfg->add_flag("--remove-key", o->remove_key, "Remove the saved registration key")->excludes(key);
    cfg->add_option("--ura-cert", o->ura_cert,
                    "URA's certificate that checks its replies' signatures (empty: none)");
    cfg->add_option("--email", o->email, "The seller's e-mail address URA requires");
    cfg->add_option("--goods-category", o->category,
                    "URA's commodity category of lines whose item names none");
    on_run(cfg, [o] {
        bool change = o->tin || o->device || o->url || !o->token_file.empty() || o->remove_token ||
                      o->mode || o->server || !o->key_file.empty() || o->remove_key || o->ura_cert ||
                      o->email || o->category;
        if (!change) return print_config(), 0;
        writer();
        std::optional<std::string> token;
        if (!o->token_file.empty()) token = read_token(o->token_file);
        if (o->remove_token) token = "";
        std::optional<std::string> server = o->server;
        if (server && *server == "test") server = core::EFRIS_URA_TEST;
        if (server && *server == "production") server = core::EFRIS_URA_PRODUCTION;
        // everything is checked before anything is saved
        std::string password;
        if (!o->password_file.empty())
            password = read_password(o->password_file);
        else if (!o->key_file.empty())
            password = read_tty_hidden("Password of the key file (Enter for none): ").value_or("");
        core::set_efris_config(o->tin, o->device, o->url, token);
        if (server || o->email || o->category)
            core::set_efris_direct(server, std::nullopt, std::nullopt, o->email, o->category);
        if (o->mode) core::set_efris_mode(*o->mode);
        bool memory_only = token && !token->empty() && !core::tokens_remembered();
        if (!o->key_file.empty()) {
            auto info = core::efris_import_key(o->key_file, password, o->cert_file);
            memory_only = memory_only || !info.remembered;
        }
        if (o->remove_key) core::efris_remove_key();
        if (o->ura_cert) core::efris_set_ura_certificate(*o->ura_cert);
        std::cout << "EFRIS settings saved.\n";
        if (memory_only)
            std::cout << "No credential store answered: the token lasts only until this command "
                         "ends.\n";
        print_config();
        return 0;
    });
}

void add_status(CLI::App* efris) {
    auto* status = efris->add_subcommand("status", "The EFRIS queue by status, and what needs attention");
    on_run(status, [] {
        auto rows = core::efris_queue_rows(std::nullopt, 1000000);
        std::map<std::string, int> counts;
        for (const auto& r : rows) ++counts[r.status];
        std::cout << "EFRIS mode: "
                  << (core::efris_mode() == "direct" ? "directly with URA" : "through an integrator") << "\n";
        if (rows.empty()) {
            std::cout << "The queue is empty.\n";
            return 0;
        }
        for (const char* s : {"Pending", "Exported", "Submitted", "Fiscalised", "Rejected"})
            if (counts[s]) std::cout << s << ": " << counts[s] << "\n";
        Table t({{"Document"}, {"Type"}, {"Status"}, {"Fiscal no."}, {"Message"}});
        bool any = false;
        for (const auto& r : rows) {
            bool open = r.status != "Fiscalised" || !r.last_message.empty();
            if (!open) continue;
            any = true;
            std::string state = r.status;
            if (!r.approval_status.empty() && r.status == "Submitted") state += " (awaiting URA's approval)";
            t.row({r.invoice_no, r.doctype, state, r.fiscal_no.value_or("").empty() ? "—" : *r.fiscal_no,
                   r.last_message.empty() ? "—" : r.last_message});
        }
        if (any) t.print(std::cout);
        return 0;
    });
}

void add_lookup(CLI::App* efris) {
    auto number = std::make_shared<std::string>();
    auto* lookup = efris->add_subcommand("lookup", "What URA holds of an invoice or credit note (directly with URA)");
    lookup->add_option("DOC", *number, "The document's number")->required();
    on_run(lookup, [number] {
        writer();
        core::EfrisLookup found = core::efris_lookup(*number);
        std::cout << found.message << "\n";
        if (!found.found) return 1;
        auto line = [](const char* label, const std::string& v) {
            if (!v.empty()) std::cout << label << ": " << v << "\n";
        };
        line("Fiscal document no.", found.fiscal_no);
        line("Verification code", found.verification_code);
        line("URA invoice id", found.invoice_id);
        line("Issued", found.issued_at);
        return 0;
    });
}

}  // namespace

void add_efris_commands(CLI::App& app) {
    auto* efris = out::group(app, "efris", "Fiscal invoices for EFRIS");
    add_queue(efris);
    add_mark(efris);
    add_config(efris);
    add_status(efris);
    add_lookup(efris);
    add_buyer(efris);
    add_item(efris);
}

}  // namespace cli
