// Sales and purchase documents: contacts, invoices, bills, quotations, payments and
// the conversion of a quotation. Documents are named by their numbers.
#include <iostream>

#include "app.h"
#include "table.h"

namespace cli {

namespace {

struct DocOptions {
    std::string net, vat = "0", account, contact, date, due, number, memo;
};

double vat_amount(const std::string& text) { return number_of(text, "a VAT amount"); }

// `numbered`: what the number is when none is given ("the next one"), else it is required.
void add_doc_options(CLI::App* cmd, DocOptions& o, const char* contact_flag,
                     const char* numbered = nullptr) {
    cmd->add_option("AMOUNT", o.net, "Amount before VAT")->required();
    cmd->add_option("--vat", o.vat, "VAT amount (0)");
    cmd->add_option(contact_flag, o.contact, "Contact name")->required();
    cmd->add_option("--date", o.date, "Document date YYYY-MM-DD (today)");
    auto* number = cmd->add_option("--number", o.number,
                                   numbered ? std::string(numbered) + " number (the next one)"
                                            : std::string("Document number"));
    if (!numbered) number->required();
    cmd->add_option("--memo", o.memo, "Description");
}

void add_invoice(CLI::App& app) {
    auto o = std::make_shared<DocOptions>();
    auto* cmd = app.add_subcommand("invoice", "A sale on credit: the customer owes you");
    add_doc_options(cmd, *o, "--customer", "Invoice");
    cmd->add_option("--account", o->account, "Income account code")->required();
    cmd->add_option("--due", o->due, "Due date YYYY-MM-DD");
    on_run(cmd, [o] {
        auto user = writer();
        double net = amount(o->net), vat = vat_amount(o->vat);
        core::Id contact = contact_named(o->contact), acc = account_id(o->account);
        auto [number, id] = core::tx([&] {
            std::string no = o->number.empty() ? core::next_invoice_number() : o->number;
            return std::pair(no, core::create_invoice(date_or_today(o->date), contact, net, acc, vat,
                                                      o->due, no, o->memo, user.username));
        });
        std::cout << "Invoice " << shown(number) << " recorded (document " << id << ").\n";
        return 0;
    });
}

void add_bill(CLI::App& app) {
    auto o = std::make_shared<DocOptions>();
    auto* cmd = app.add_subcommand("bill", "A supplier's bill: you owe the supplier");
    add_doc_options(cmd, *o, "--supplier");
    cmd->add_option("--account", o->account, "Expense account code")->required();
    cmd->add_option("--due", o->due, "Due date YYYY-MM-DD");
    auto again = std::make_shared<bool>(false);
    cmd->add_flag("--again", *again, "Record it even though the supplier's number is recorded");
    on_run(cmd, [o, again] {
        auto user = writer();
        double net = amount(o->net), vat = vat_amount(o->vat);
        core::Id contact = contact_named(o->contact), acc = account_id(o->account);
        core::Id id = 0;
        try {
            id = core::create_bill(date_or_today(o->date), contact, net, acc, vat, o->due,
                                   o->number, o->memo, user.username, *again);
        } catch (const core::NeedsConfirmation& e) {
            throw core::Error(std::string(e.what()) + " Add --again to record it once more.");
        }
        std::cout << "Bill " << shown(o->number) << " recorded (document " << id << ").\n";
        return 0;
    });
}

void add_quote(CLI::App& app) {
    auto o = std::make_shared<DocOptions>();
    auto* cmd = app.add_subcommand("quote", "A quotation: stored, posts nothing");
    add_doc_options(cmd, *o, "--customer", "Quotation");
    cmd->add_option("--valid-until", o->due, "Last day of the offer YYYY-MM-DD");
    on_run(cmd, [o] {
        writer();
        double net = amount(o->net), vat = vat_amount(o->vat);
        core::Id contact = contact_named(o->contact);
        auto [number, id] = core::tx([&] {
            std::string no = o->number.empty() ? core::next_quote_number() : o->number;
            return std::pair(no, core::create_quote(date_or_today(o->date), contact, net, vat, no,
                                                    o->memo, o->due));
        });
        std::cout << "Quotation " << shown(number) << " recorded (document " << id << ").\n";
        return 0;
    });
}

// The one document of those types (voided ones left out) with that number.
core::Document document(const std::string& number, const std::vector<std::string>& types) {
    std::vector<core::Document> hits;
    for (const auto& t : types)
        for (auto& r : core::open_documents(t))
            if (r.number == number) hits.push_back(std::move(r));
    if (hits.empty()) throw core::Error("No document has the number " + number + ".");
    if (hits.size() > 1)
        throw core::Error(std::to_string(hits.size()) + " documents have the number " + number +
                          ": add --invoice or --bill.");
    return hits.front();
}

void add_pay(CLI::App& app) {
    struct Options {
        std::string number, amount, account, date;
        bool bill = false, invoice = false;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("pay", "A payment received on an invoice or made on a bill");
    cmd->add_option("DOCUMENT-NUMBER", o->number, "Invoice or bill number")->required();
    cmd->add_option("AMOUNT", o->amount, "Amount paid")->required();
    cmd->add_option("--account", o->account, "Cash or bank account code")->required();
    cmd->add_option("--date", o->date, "Payment date YYYY-MM-DD (today)");
    auto* inv = cmd->add_flag("--invoice", o->invoice, "The number is an invoice's");
    cmd->add_flag("--bill", o->bill, "The number is a bill's")->excludes(inv);
    on_run(cmd, [o] {
        auto user = writer();
        double value = amount(o->amount);
        core::Id cash = account_id(o->account);
        std::vector<std::string> types;
        if (!o->bill) types.push_back("Invoice");
        if (!o->invoice) types.push_back("Bill");
        core::Document doc = document(o->number, types);
        double paid = core::pay_document(doc.id, value, cash, date_or_today(o->date),
                                         user.username);
        double owed = core::round2(doc.total - paid);
        std::cout << doc.doctype << " " << shown(o->number) << ": paid " << core::money(paid)
                  << ", owed " << core::money(owed) << ".\n";
        return 0;
    });
}

void add_convert(CLI::App& app) {
    struct Options {
        std::string number, account;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("convert", "Turn a quotation into an invoice dated today");
    cmd->add_option("QUOTE-NUMBER", o->number, "The quotation's number")->required();
    cmd->add_option("--account", o->account, "Income account code")->required();
    on_run(cmd, [o] {
        auto user = writer();
        core::Id acc = account_id(o->account);
        core::Document quote = document(o->number, {"Quote"});
        core::Id id = core::convert_quote(quote.id, acc, user.username);
        std::string number;
        for (const auto& d : core::open_documents("Invoice"))
            if (d.id == id) number = d.number;
        std::cout << "Quotation " << shown(o->number) << " became invoice " << shown(number) << " (document " << id
                  << ").\n";
        return 0;
    });
}

void add_documents_list(CLI::App& app) {
    auto type = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("documents", "Invoices, bills or quotations, newest first");
    cmd->add_option("TYPE", *type, "invoices, bills or quotes")
        ->required()
        ->transform(choice({{"invoices", "Invoice"}, {"bills", "Bill"}, {"quotes", "Quote"}}));
    on_run(cmd, [type] {
        Table t({{"Number"}, {"Date"}, {"Contact"}, {"Total", Table::right},
                 {"Paid", Table::right}, {"Status"}});
        for (const auto& d : core::open_documents(*type))
            t.row({d.number, d.doc_date, d.contact_name, core::money(d.total, false),
                   core::money(d.paid, false), d.status});
        t.print(std::cout);
        return 0;
    });
}

void add_contacts(CLI::App& app) {
    struct Options {
        std::string name, kind = "Customer", phone, email, tin, address;
    };
    auto o = std::make_shared<Options>();
    auto* contact = app.add_subcommand("contact", "Customers and suppliers");
    contact->require_subcommand(1);
    auto* add = contact->add_subcommand("add", "Add a customer or supplier");
    add->add_option("NAME", o->name, "Name")->required();
    add->add_option("--kind", o->kind, "Customer (default), Supplier or Both")
        ->check(CLI::IsMember(core::CONTACT_KINDS));
    add->add_option("--phone", o->phone, "Phone");
    add->add_option("--email", o->email, "E-mail");
    add->add_option("--tin", o->tin, "Tax identification number");
    add->add_option("--address", o->address, "Address");
    on_run(add, [o] {
        writer();
        core::add_contact(o->name, o->kind, o->phone, o->email, o->tin, o->address);
        std::cout << "Added " << o->kind << " " << shown(core::trim(o->name)) << ".\n";
        return 0;
    });
    auto* list = contact->add_subcommand("list", "The active contacts");
    on_run(list, [] {
        Table t({{"Name"}, {"Type"}, {"Phone"}, {"TIN"}});
        for (const auto& c : core::contacts()) t.row({c.name, c.kind, c.phone, c.tin});
        t.print(std::cout);
        return 0;
    });
}

}  // namespace

void add_document_commands(CLI::App& app) {
    add_contacts(app);
    add_invoice(app);
    add_bill(app);
    add_quote(app);
    add_pay(app);
    add_convert(app);
    add_documents_list(app);
}

}  // namespace cli
