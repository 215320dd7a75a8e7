// Sending a document or a customer's statement through the desktop's mail program, its PDF
// attached; or, with --print, the message's parts for another way of sending it.
#include <iostream>

#include "app.h"
#include "programs.h"

namespace cli {

namespace {

struct SendOptions {
    std::string doc, statement, date;
    bool print = false;
};

core::Id document_named(const std::string& text) {
    auto owner = core::attachment_owner(text);
    if (owner.kind != core::AttachmentOwner::Kind::document)
        throw UsageError("Name a document by its number (INV-0042) or as doc:N.");
    return owner.id;
}

void print_parts(const core::MailMessage& m) {
    std::cout << "To: " << (m.to.empty() ? "(no address kept)" : m.to) << "\n"
              << "Subject: " << m.subject << "\n"
              << "Attachment: " << m.attachment << "\n"
              << "\n"
              << m.body << "\n";
}

// Hands the message to the mail program; says where the PDF is when none answers.
int hand_over(const core::MailMessage& m, const std::string& what,
              const std::function<void()>& record) {
    if (!run_program(core::mail_command(m))) {
        std::cerr << "No mail program answered (" << core::MAIL_PROGRAM << "); the PDF is saved as "
                  << m.attachment << "\n";
        return 1;
    }
    record();
    std::cout << "Handed " << what << " to the mail program"
              << (m.to.empty() ? std::string(" (no address kept)") : " for " + m.to) << ".\n";
    return 0;
}

}  // namespace

void add_send_commands(CLI::App& app) {
    auto o = std::make_shared<SendOptions>();
    auto* cmd = app.add_subcommand(
        "send", "Open a message in the mail program with a document's PDF attached");
    auto* doc = cmd->add_option("DOC", o->doc, "The document: its number (INV-0042) or doc:N");
    auto* statement =
        cmd->add_option("--statement", o->statement, "A customer's statement of account instead");
    doc->excludes(statement);
    cmd->add_option("--date", o->date, "The statement's date (today)")->check(iso_date());
    cmd->add_flag("--print", o->print, "Print the message's parts; nothing is sent");
    on_run(cmd, [o] {
        auto user = writer();
        if (o->doc.empty() && o->statement.empty())
            throw UsageError("Name the document (DOC) or --statement CUSTOMER.");
        if (!o->statement.empty()) {
            auto c = named(core::contacts(), &core::Contact::name, o->statement, "contact");
            auto s = core::customer_statement(c.id, o->date);
            auto t = core::statement_table(s);
            std::string pdf = pdf_module().table_pdf(t.title, t.subtitle, t.headings, t.rows,
                                                     t.file_name, t.align_right_from);
            auto m = core::statement_mail(s, pdf);
            if (o->print) return print_parts(m), 0;
            return hand_over(m, "the statement of " + c.name,
                             [&] { core::record_statement_sent(c.id, m, user.username); });
        }
        core::Id id = document_named(o->doc);
        auto m = core::document_mail(id, "");  // refuses a void document before any PDF is made
        m = core::document_mail(id, pdf_module().invoice_pdf(id, pdfs::DocumentCopy::customer));
        if (o->print) return print_parts(m), 0;
        return hand_over(m, o->doc, [&] { core::record_sent(id, m, user.username); });
    });
}

}  // namespace cli
