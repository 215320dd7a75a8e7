// Sales and purchase documents: contacts, invoices, bills, quotations, payments and
// the conversion of a quotation. Documents are named by their numbers.
#include <iostream>

#include <algorithm>

#include "output.h"

namespace cli {

namespace {

struct DocOptions {
    std::string net, vat = "0", account, contact, date, due, number, memo;
    std::vector<std::string> lines;
    bool inclusive = false;
    std::optional<int> terms;
    std::string currency, rate;
};

core::Money vat_amount(const std::string& text) { return money_of(text, "a VAT amount"); }

// `numbered`: what the number is when none is given ("the next one"), else it is required.
void add_doc_options(CLI::App* cmd, DocOptions& o, const char* contact_flag,
                     const char* numbered = nullptr) {
    cmd->add_option("AMOUNT", o.net, "Amount before VAT (or give --line)");
    cmd->add_option("--vat", o.vat, "VAT amount (0), with AMOUNT");
    cmd->add_option("--line", o.lines,
                    "A line \"ITEM_OR_TEXT;QTY;PRICE[;VAT_CATEGORY[;ACCOUNT[;DISCOUNT]]]\" "
                    "(repeatable); VAT category standard (default), zero-rated, exempt or deemed; "
                    "discount 10% or an amount");
    cmd->add_flag("--prices-include-vat", o.inclusive, "The lines' prices include VAT");
    cmd->add_option("--terms", o.terms, "Payment terms in days (the contact's)")
        ->check(CLI::Range(0, 3650));
    cmd->add_option(contact_flag, o.contact, "Contact name")->required();
    cmd->add_option("--date", o.date, "Document date YYYY-MM-DD (today)");
    auto* number = cmd->add_option("--number", o.number,
                                   numbered ? std::string(numbered) + " number (the next one)"
                                            : std::string("Document number"));
    if (!numbered) number->required();
    cmd->add_option("--memo", o.memo, "Description");
    cmd->add_option("--currency", o.currency, "The document's currency, e.g. USD (the book's), with --line");
    cmd->add_option("--rate", o.rate, "Its exchange rate: shillings for one unit (the book's rate on the date)");
}

// A document's amount in its currency.
std::string figure(core::Money m, const core::Document& d) { return core::money_in(m, d.currency); }

}  // namespace

core::DocumentLineInput document_line(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(';', from);
        parts.push_back(core::trim(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    if (parts.size() < 3 || parts.size() > 6)
        throw UsageError("A line is \"ITEM_OR_TEXT;QTY;PRICE[;VAT_CATEGORY[;ACCOUNT[;DISCOUNT]]]\": " +
                         text);
    core::DocumentLineInput l;
    for (const auto& item : core::items())
        if (item.name == parts[0]) l.item_id = item.id;
    if (!l.item_id) l.description = parts[0];
    l.qty = number_of(parts[1], "a quantity");
    l.unit_price = money_of(parts[2], "a price");
    if (parts.size() > 3 && !parts[3].empty()) l.vat_category = parts[3];
    if (parts.size() > 4 && !parts[4].empty()) l.account_id = account_id(parts[4]);
    if (parts.size() > 5 && !core::parse_discount(parts[5], l))
        throw UsageError("Not a discount (10% or an amount): " + parts[5]);
    return l;
}

namespace {

// A document of lines when --line is given, else nothing (the single-amount form).
std::optional<core::DocumentInput> lines_input(const DocOptions& o, const std::string& user) {
    if (o.lines.empty()) {
        if (o.net.empty()) throw UsageError("Give the amount or at least one --line.");
        if (!o.currency.empty() || !o.rate.empty()) throw UsageError("A document in a foreign currency is given by --line.");
        return std::nullopt;
    }
    if (!o.net.empty()) throw UsageError("Give the amount or --line, not both.");
    core::DocumentInput in;
    for (const auto& text : o.lines) in.lines.push_back(document_line(text));
    in.doc_date = date_or_today(o.date);
    in.contact_id = contact_named(o.contact);
    in.prices_include_vat = o.inclusive;
    in.terms_days = o.terms;
    in.due_date = o.due;
    in.number = o.number;
    in.memo = o.memo;
    in.created_by = user;
    in.currency = o.currency;
    if (!o.rate.empty()) in.fx_rate = number_of(o.rate, "a rate");
    if (!o.account.empty()) in.account_id = account_id(o.account);
    return in;
}

std::string number_of_document(core::Id id) { return core::document_for_print(id)->document.number; }

void add_invoice(CLI::App& app) {
    auto o = std::make_shared<DocOptions>();
    auto* cmd = app.add_subcommand("invoice", "A sale on credit: the customer owes you");
    add_doc_options(cmd, *o, "--customer", "Invoice");
    cmd->add_option("--account", o->account, "Income account code (with --line: of lines naming none)");
    cmd->add_option("--due", o->due, "Due date YYYY-MM-DD");
    on_run(cmd, [o] {
        auto user = writer();
        core::Id id = 0;
        if (auto in = lines_input(*o, user.username)) {
            id = core::create_invoice(*in);
        } else {
            if (o->account.empty()) throw UsageError("--account is required with AMOUNT.");
            core::Money net = money_amount(o->net), vat = vat_amount(o->vat);
            core::Id contact = contact_named(o->contact), acc = account_id(o->account);
            id = core::tx([&] {
                std::string no = o->number.empty() ? core::next_invoice_number() : o->number;
                return core::create_invoice(date_or_today(o->date), contact, net, acc, vat, o->due,
                                            no, o->memo, user.username);
            });
        }
        std::cout << "Invoice " << shown(number_of_document(id)) << " recorded (document " << id
                  << ").\n";
        return 0;
    });
}

void add_bill(CLI::App& app) {
    auto o = std::make_shared<DocOptions>();
    auto* cmd = app.add_subcommand("bill", "A supplier's bill: you owe the supplier");
    add_doc_options(cmd, *o, "--supplier");
    cmd->add_option("--account", o->account, "Expense account code (with --line: of lines naming none)");
    cmd->add_option("--due", o->due, "Due date YYYY-MM-DD");
    auto again = std::make_shared<bool>(false);
    cmd->add_flag("--again", *again, "Record it even though the supplier's number is recorded");
    on_run(cmd, [o, again] {
        auto user = writer();
        core::Id id = 0;
        try {
            if (auto in = lines_input(*o, user.username)) {
                in->again = *again;
                id = core::create_bill(*in);
            } else {
                if (o->account.empty()) throw UsageError("--account is required with AMOUNT.");
                core::Money net = money_amount(o->net), vat = vat_amount(o->vat);
                core::Id contact = contact_named(o->contact), acc = account_id(o->account);
                id = core::create_bill(date_or_today(o->date), contact, net, acc, vat, o->due,
                                       o->number, o->memo, user.username, *again);
            }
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
        auto user = writer();
        core::Id id = 0;
        if (auto in = lines_input(*o, user.username)) {
            id = core::create_quote(*in);
        } else {
            core::Money net = money_amount(o->net), vat = vat_amount(o->vat);
            core::Id contact = contact_named(o->contact);
            id = core::tx([&] {
                std::string no = o->number.empty() ? core::next_quote_number() : o->number;
                return core::create_quote(date_or_today(o->date), contact, net, vat, no, o->memo,
                                          o->due);
            });
        }
        std::cout << "Quotation " << shown(number_of_document(id)) << " recorded (document "
                  << id << ").\n";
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
        std::string rate;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("pay", "A payment received on an invoice or made on a bill");
    cmd->add_option("DOCUMENT-NUMBER", o->number, "Invoice or bill number")->required();
    cmd->add_option("AMOUNT", o->amount, "Amount paid, in the document's currency")->required();
    cmd->add_option("--rate", o->rate, "A foreign document's: the payment's exchange rate (the book's rate on the date)");
    cmd->add_option("--account", o->account, "Cash or bank account code")->required();
    cmd->add_option("--date", o->date, "Payment date YYYY-MM-DD (today)");
    auto* inv = cmd->add_flag("--invoice", o->invoice, "The number is an invoice's");
    cmd->add_flag("--bill", o->bill, "The number is a bill's")->excludes(inv);
    on_run(cmd, [o] {
        auto user = writer();
        core::Money value = money_amount(o->amount);
        core::Id cash = account_id(o->account);
        std::vector<std::string> types;
        if (!o->bill) types.push_back("Invoice");
        if (!o->invoice) types.push_back("Bill");
        core::Document doc = document(o->number, types);
        core::Money paid = core::pay_document(doc.id, value, cash, date_or_today(o->date), user.username,
                                              o->rate.empty() ? std::nullopt
                                                              : std::optional<double>(number_of(o->rate, "a rate")));
        core::Money owed = (doc.total - doc.credited - paid).cents();
        std::cout << doc.doctype << " " << shown(o->number) << ": paid " << figure(paid, doc) << ", owed "
                  << figure(owed, doc) << ".\n";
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

// `credit-note` and `debit-note`: what is taken back of an invoice or bill.
void add_note(CLI::App& app, const char* name, const char* doctype, const char* what) {
    struct Options {
        std::string number, reason, reason_text, date, note_number, memo;
        std::vector<std::string> lines;
    };
    auto o = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(name, what);
    cmd->add_option("DOCUMENT-NUMBER", o->number, std::string("The ") + doctype + "'s number")
        ->required();
    cmd->add_option("--reason", o->reason, "return, cancellation, wrong-amount, waiver or other")
        ->required()
        ->transform(choice({{"return", "Return, expiry or damage"},
                            {"cancellation", "Cancellation"},
                            {"wrong-amount", "Wrong amount"},
                            {"waiver", "Waiver"},
                            {"other", "Other"}}));
    cmd->add_option("--why", o->reason_text, "The reason in words (required with other)");
    cmd->add_option("--line", o->lines,
                    "\"LINE;QTY\": that much of the document's line LINE (repeatable); "
                    "none: all that is not yet credited");
    cmd->add_option("--date", o->date, "Date YYYY-MM-DD (today)");
    cmd->add_option("--number", o->note_number, "Note number (the next one)");
    cmd->add_option("--memo", o->memo, "Description");
    on_run(cmd, [o, doctype] {
        auto user = writer();
        core::Document doc = document(o->number, {doctype});
        auto lines = core::document_lines(doc.id);
        core::CreditNoteInput in;
        in.document_id = doc.id;
        in.doc_date = date_or_today(o->date);
        in.reason = o->reason;
        in.reason_text = o->reason_text;
        in.number = o->note_number;
        in.memo = o->memo;
        in.created_by = user.username;
        for (const auto& text : o->lines) {
            auto at = text.find(';');
            if (at == std::string::npos) throw UsageError("A line is \"LINE;QTY\": " + text);
            double position = number_of(text.substr(0, at), "a line number");
            double qty = number_of(text.substr(at + 1), "a quantity");
            auto hit = std::find_if(lines.begin(), lines.end(), [&](const core::DocumentLine& l) {
                return l.position == position;
            });
            if (hit == lines.end())
                throw core::Error(doc.number + " has no line " + core::trim(text.substr(0, at)) + ".");
            in.lines.push_back({hit->id, qty});
        }
        core::Id id = core::create_credit_note(in);
        auto note = core::document_for_print(id)->document;
        std::cout << note.doctype << " " << shown(note.number) << " for " << shown(doc.number)
                  << ": " << figure(note.total, note) << " (document " << id << ").\n";
        return 0;
    });
}

// `documents show DOC`: one document with its lines.
void show_document(const core::Document& d, Format format) {
    auto printed = *core::document_for_print(d.id);
    if (format == Format::json) {
        std::vector<std::string> notes;
        for (const auto& n : core::credit_notes_of(d.id)) notes.push_back(n.number);
        core::ojson j = printed.document;
        j.update(core::ojson{{"lines", printed.lines},
                             {"by_category", printed.by_category},
                             {"deemed_vat", core::money_json(printed.deemed_vat)},
                             {"credits_number", printed.credits_number},
                             {"credit_notes", notes}});
        out::json(j);
        return;
    }
    std::cout << d.doctype << " " << shown(d.number) << " · " << d.doc_date << " · "
              << shown(d.contact_name.empty() ? "Cash customer" : d.contact_name) << "\n";
    if (!printed.credits_number.empty()) std::cout << "Credits " << shown(printed.credits_number) << "\n";
    if (!d.due_date.empty()) std::cout << (d.doctype == "Quote" ? "Valid until " : "Due ") << d.due_date << "\n";
    std::cout << "Status " << d.status << (d.prices_include_vat ? " · prices include VAT" : "") << "\n\n";
    Table t({{"#", Table::right}, {"Description"}, {"Qty", Table::right}, {"Unit"},
             {"Unit price", Table::right}, {"Discount", Table::right}, {"VAT"},
             {"Net", Table::right}, {"VAT amount", Table::right}, {"Amount", Table::right}});
    for (const auto& l : printed.lines)
        t.row({std::to_string(l.position), l.description, core::qty_text(l.qty), l.unit,
               l.unit_price.grouped(), l.discount.is_zero() ? "" : l.discount.grouped(),
               l.vat_category, l.net.grouped(), l.vat.grouped(), l.gross.grouped()});
    t.rule();
    for (const auto& c : printed.by_category)
        t.row({"", "VAT " + c.category, "", "", "", "", "", c.net.grouped(), c.vat.grouped(), ""});
    t.print(std::cout);
    std::cout << "Total " << figure(d.total, d) << " · paid " << figure(d.paid, d);
    if (!d.credited.is_zero()) std::cout << " · credited " << figure(d.credited, d);
    std::cout << "\n";
    if (!d.currency.empty())
        std::cout << "Rate " << core::rate_text_of(d.fx_rate) << " " << core::base_currency() << " for 1 "
                  << d.currency << " · booked " << core::money(d.base_total) << " · VAT "
                  << core::money(d.base_vat) << " · open " << core::money(d.base_open) << "\n";
    for (const auto& n : core::credit_notes_of(d.id))
        std::cout << n.doctype << " " << shown(n.number) << " · " << n.doc_date << " · "
                  << figure(n.total, n) << (n.status == "Void" ? " · void" : "") << "\n";
}

void add_documents_list(CLI::App& app) {
    auto type = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("documents", "Invoices, bills or quotations, newest first");
    cmd->add_option("TYPE", *type, "invoices, bills, quotes, credit-notes or debit-notes")
        ->transform(choice({{"invoices", "Invoice"},
                            {"bills", "Bill"},
                            {"quotes", "Quote"},
                            {"credit-notes", "Credit note"},
                            {"debit-notes", "Debit note"}}));
    auto list = [type] {
        if (type->empty()) throw UsageError("Name the documents: invoices, bills, quotes, credit-notes or debit-notes.");
        Table t({{"Number"}, {"Date"}, {"Contact"}, {"Total", Table::right},
                 {"Paid", Table::right}, {"Status"}});
        for (const auto& d : core::open_documents(*type))
            t.row({d.number, d.doc_date, d.contact_name,
                   d.currency.empty() ? core::money(d.total, false) : figure(d.total, d),
                   d.currency.empty() ? core::money(d.paid, false) : figure(d.paid, d), d.status});
        t.print(std::cout);
        return 0;
    };
    struct Options {
        std::string number;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* show = cmd->add_subcommand("show", "One document with its lines");
    show->add_option("DOCUMENT-NUMBER", o->number, "Its number")->required();
    add_format_option(show, o->format);
    on_run(show, [o] {
        show_document(document(o->number, {"Invoice", "Bill", "Quote", "Credit note", "Debit note"}),
                      o->format);
        return 0;
    });
    // the list unless `show` was chosen (its callback runs first)
    cmd->callback([show, list] {
        if (!show->parsed()) context().action = list;
    });
}

void add_contacts(CLI::App& app) {
    struct Options {
        std::string name, kind = "Customer", phone, email, tin, address, account;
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
    add->add_option("--account", o->account,
                    "Income or expense account code its lines post to when they name none");
    on_run(add, [o] {
        writer();
        core::tx([&] {
            core::Id id = core::add_contact(o->name, o->kind, o->phone, o->email, o->tin, o->address);
            if (!o->account.empty()) core::set_contact_account(id, account_id(o->account));
        });
        std::cout << "Added " << o->kind << " " << shown(core::trim(o->name)) << ".\n";
        return 0;
    });
    auto account = std::make_shared<std::pair<std::string, std::string>>();
    auto* acc = contact->add_subcommand("account", "The account a contact's lines post to when they name none");
    acc->add_option("NAME", account->first, "The contact's name")->required();
    acc->add_option("CODE", account->second, "An income or expense account code, or none")->required();
    on_run(acc, [account] {
        writer();
        core::Id id = contact_named(account->first);
        core::set_contact_account(id, account->second == "none" ? core::OptId() : core::OptId(account_id(account->second)));
        std::cout << "Lines of " << shown(core::trim(account->first)) << " post to "
                  << (account->second == "none" ? std::string("the document's account") : account->second) << ".\n";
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
    add_note(app, "credit-note", "Invoice", "A credit note: what is taken back of an invoice");
    add_note(app, "debit-note", "Bill", "A debit note: what is sent back against a bill");
    add_documents_list(app);
}

}  // namespace cli
