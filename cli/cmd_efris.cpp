// The EFRIS queue beyond export and submission: the queue itself, marking an invoice
// fiscalised by hand, and the EFRIS settings with the API token read from a file.
#include <fstream>
#include <iterator>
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
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text = core::trim(text);
    if (text.empty()) throw core::Error("The token file " + file + " is empty.");
    return text;
}

void print_config() {
    auto c = core::efris_config();
    bool saved = core::efris_token_saved();
    auto value = [](const std::string& v) { return v.empty() ? std::string("(none)") : shown(v); };
    std::cout << "Seller TIN: " << value(c.tin) << "\n"
              << "EFRIS device no.: " << value(c.device_no) << "\n"
              << "Integration API URL: " << value(c.api_url) << "\n"
              << "API token: " << (saved ? "saved" : "(none)") << "\n";
}

void add_config(CLI::App* efris) {
    struct Options {
        std::optional<std::string> tin, device, url;
        std::string token_file;
        bool remove_token = false;
    };
    auto o = std::make_shared<Options>();
    auto* cfg = efris->add_subcommand(
        "config", "Show or change the EFRIS settings; the API token is read from a file, never typed");
    cfg->add_option("--tin", o->tin, "Seller TIN");
    cfg->add_option("--device-no", o->device, "EFRIS device number");
    cfg->add_option("--api-url", o->url, "Integration API address (https://…; empty: none)");
    auto* file = cfg->add_option("--token-file", o->token_file,
                                 "Read the API token from this file (\"-\": standard input)");
    cfg->add_flag("--remove-token", o->remove_token, "Remove the saved API token")->excludes(file);
    on_run(cfg, [o] {
        bool change = o->tin || o->device || o->url || !o->token_file.empty() || o->remove_token;
        if (!change) return print_config(), 0;
        writer();
        std::optional<std::string> token;
        if (!o->token_file.empty()) token = read_token(o->token_file);
        if (o->remove_token) token = "";
        core::set_efris_config(o->tin, o->device, o->url, token);
        std::cout << "EFRIS settings saved.\n";
        if (token && !token->empty() && !core::tokens_remembered())
            std::cout << "No credential store answered: the token lasts only until this command "
                         "ends.\n";
        print_config();
        return 0;
    });
}

}  // namespace

void add_efris_commands(CLI::App& app) {
    auto* efris = out::group(app, "efris", "Fiscal invoices for EFRIS");
    add_queue(efris);
    add_mark(efris);
    add_config(efris);
}

}  // namespace cli
