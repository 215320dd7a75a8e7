// Sending a printed document (an invoice, a quotation, any other document, a customer's
// statement) through the desktop's mail program: the message from the book's templates, the
// program's exact arguments, and the record of each send.
#include <algorithm>
#include <array>
#include <map>

#include "store/store.h"

namespace core {

namespace {

const std::vector<std::string> PLACEHOLDERS = {"{document}", "{number}", "{company}", "{customer}",
                                               "{amount}",   "{date}",   "{due}"};

const std::map<std::string, MailTemplate>& default_templates() {
    static const std::map<std::string, MailTemplate> t = {
        {"invoice",
         {"Invoice {number} from {company}, {amount}, due {due}",
          "Dear {customer},\n\nPlease find attached invoice {number} of {date} for {amount}, "
          "due {due}.\n\nThank you for your business.\n{company}"}},
        {"quotation",
         {"Quotation {number} from {company}, {amount}, valid until {due}",
          "Dear {customer},\n\nPlease find attached our quotation {number} of {date} for "
          "{amount}, valid until {due}.\n\n{company}"}},
        {"credit_note",
         {"Credit note {number} from {company}, {amount}",
          "Dear {customer},\n\nPlease find attached credit note {number} of {date} for {amount}.\n\n"
          "{company}"}},
        {"statement",
         {"Statement of account from {company}, {amount} owed on {date}",
          "Dear {customer},\n\nPlease find attached your statement of account on {date}: "
          "{amount} is owed.\n\n{company}"}},
        {"document",
         {"{document} {number} from {company}, {amount}",
          "Dear {customer},\n\nPlease find attached {document} {number} of {date} for "
          "{amount}.\n\n{company}"}},
    };
    return t;
}

void check_kind(const std::string& kind) {
    if (!default_templates().count(kind))
        throw Error("There is no mail template for " + kind + ".");
}

// Every {word} of the text is one the messages fill in.
void check_placeholders(const std::string& text, std::string_view what) {
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        std::size_t close = text.find('}', open);
        std::string name = text.substr(open, close == std::string::npos ? 20 : close - open + 1);
        bool known = false;
        for (const auto& p : PLACEHOLDERS) known = known || p == name;
        if (!known) {
            std::string list;
            for (const auto& p : PLACEHOLDERS) list += (list.empty() ? "" : ", ") + p;
            throw Error("The " + std::string(what) + " uses " + name +
                        ", which is not one of " + list + ".");
        }
    }
}

std::string fill(std::string text, const std::map<std::string, std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        if (text[i] == '{')
            for (const auto& [key, value] : values)
                if (text.compare(i, key.size(), key) == 0) {
                    out += value;
                    i += key.size();
                    done = true;
                    break;
                }
        if (!done) out += text[i++];
    }
    return out;
}

// The text of an address the mail program is given as an address and nothing else: one word
// with one @, never read as an option or as several addresses.
bool usable_address(const std::string& a) {
    auto at = a.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    if (a[0] == '-') return false;
    for (unsigned char c : a)
        if (c <= ' ' || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' ||
            c == '(' || c == ')' || c == '\\' || c == '?' || c == '&')
            return false;
    return true;
}

std::string address_of(const std::string& email, const std::string& who) {
    std::string a = trim(email);
    if (!a.empty() && !usable_address(a))
        throw Error("The e-mail address of " + who + " cannot be used: " + a);
    return a;
}

std::string company() {
    std::string name = trim(get_setting("company_name", ""));
    return name.empty() ? std::string("us") : name;
}

std::string kind_of(const std::string& doctype) {
    if (doctype == "Invoice") return "invoice";
    if (doctype == "Quote") return "quotation";
    if (doctype == "Credit note") return "credit_note";
    return "document";
}

std::string document_word(const std::string& doctype) {
    if (doctype == "Quote") return "Quotation";
    if (doctype == "Bill") return "Bill";
    return doctype;
}

MailMessage message(const std::string& kind, const std::map<std::string, std::string>& values,
                    const std::string& to, const std::string& pdf_path) {
    MailTemplate t = mail_template(kind);
    return {to, fill(t.subject, values), fill(t.body, values), pdf_path};
}

void record(OptId doc_id, OptId contact_id, const MailMessage& m, const std::string& username,
            const std::string& what) {
    tx([&] {
        ex("INSERT INTO sent_mail(document_id, contact_id, address, subject, sent_at, sent_by) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           {Value(doc_id), Value(contact_id), m.to,
            m.subject, now_ts(), username});
        log_audit(username, "Sent by mail", what + (m.to.empty() ? "" : " to " + m.to) + ": " + m.subject);
    });
}

}  // namespace

std::string long_date(const std::string& iso) {
    static const std::array<const char*, 12> MONTHS = {"January", "February", "March",     "April",
                                                       "May",     "June",     "July",      "August",
                                                       "September", "October", "November", "December"};
    if (!is_iso_date(iso)) return iso;
    int month = std::stoi(iso.substr(5, 2));
    return std::to_string(std::stoi(iso.substr(8, 2))) + " " + MONTHS[static_cast<std::size_t>(month - 1)] +
           " " + iso.substr(0, 4);
}

MailTemplate mail_template(const std::string& kind) {
    check_kind(kind);
    MailTemplate t = default_templates().at(kind);
    if (auto s = get_setting("mail_subject." + kind)) t.subject = *s;
    if (auto b = get_setting("mail_body." + kind)) t.body = *b;
    return t;
}

void save_mail_template(const std::string& kind, const MailTemplate& t) {
    check_kind(kind);
    std::string subject = trim(t.subject);
    _check_line(subject, "subject");
    _check_text(t.body, "text");
    if (subject.empty()) throw Error("Enter a subject.");
    check_placeholders(subject, "subject");
    check_placeholders(t.body, "text");
    tx([&] {
        set_setting("mail_subject." + kind, subject);
        set_setting("mail_body." + kind, t.body);
    });
}

MailMessage document_mail(Id doc_id, const std::string& pdf_path) {
    auto p = document_for_print(doc_id);
    if (!p) throw Error("Document " + std::to_string(doc_id) + " does not exist.");
    const Document& d = p->document;
    if (d.status == "Void") throw Error("Document " + (d.number.empty() ? std::to_string(d.id) : d.number) +
                                        " is void; it is not sent.");
    std::string customer = d.contact_name.empty() ? std::string("customer") : d.contact_name;
    std::string due = d.due_date.empty() ? (d.doctype == "Invoice" ? "on receipt" : long_date(d.doc_date))
                                         : long_date(d.due_date);
    return message(kind_of(d.doctype),
                   {{"{document}", document_word(d.doctype)},
                    {"{number}", d.number},
                    {"{company}", company()},
                    {"{customer}", customer},
                    {"{amount}", money_in(d.total.cents(), d.currency)},
                    {"{date}", long_date(d.doc_date)},
                    {"{due}", due}},
                   address_of(p->contact_email, customer), pdf_path);
}

CustomerStatement customer_statement(Id contact_id, const std::string& as_of) {
    std::string date = as_of.empty() ? today() : _check_date(as_of);
    auto c = q1("SELECT name, email FROM contacts WHERE id = ?", {contact_id});
    if (!c) throw Error("Contact " + std::to_string(contact_id) + " does not exist.");
    CustomerStatement out;
    out.contact_id = contact_id;
    out.name = c->s("name");
    out.email = c->s("email");
    out.as_of = date;
    Money owed_total;
    each("SELECT doctype, number, doc_date, due_date, total, paid, credited, currency FROM documents "
         "WHERE contact_id = ? AND doctype IN ('Invoice', 'Credit note') "
         "AND status IN ('Open', 'Part') AND doc_date <= ? ORDER BY doc_date, id",
         {contact_id, date}, [&](const Row& r) {
             Money owed = (r.m("total") - r.m("paid") - r.m("credited")).cents();
             if (owed <= Money()) return;
             if (r.s("doctype") != "Invoice") owed = -owed;  // a note's rest is the customer's
             std::string cur = r.s("currency");
             if (cur.empty()) {
                 owed_total += owed;
             } else {
                 auto it = std::find_if(out.owed_foreign.begin(), out.owed_foreign.end(),
                                        [&](const auto& p) { return p.first == cur; });
                 if (it == out.owed_foreign.end())
                     out.owed_foreign.emplace_back(cur, owed);
                 else
                     it->second += owed;
             }
             out.lines.push_back({r.s("number"), r.s("doc_date"), r.s("due_date"), r.m("total").cents(),
                                  r.m("paid").cents(), r.m("credited").cents(), owed, cur});
         });
    out.owed = owed_total;
    std::sort(out.owed_foreign.begin(), out.owed_foreign.end());
    return out;
}

namespace {
// What is owed in each currency: "UGX 1,195,000 and USD 2,000".
std::string owed_text(const CustomerStatement& s) {
    std::string text = !s.owed.is_zero() || s.owed_foreign.empty() ? money(s.owed) : "";
    for (const auto& [cur, amount] : s.owed_foreign)
        text += (text.empty() ? "" : " and ") + money_in(amount, cur);
    return text;
}
}  // namespace

MailMessage statement_mail(const CustomerStatement& s, const std::string& pdf_path) {
    return message("statement",
                   {{"{document}", "Statement of account"},
                    {"{number}", ""},
                    {"{company}", company()},
                    {"{customer}", s.name},
                    {"{amount}", owed_text(s)},
                    {"{date}", long_date(s.as_of)},
                    {"{due}", long_date(s.as_of)}},
                   address_of(s.email, s.name), pdf_path);
}

PrintedTable statement_table(const CustomerStatement& s) {
    PrintedTable t;
    t.title = "Statement of account";
    t.subtitle = s.name + " · " + long_date(s.as_of);
    t.headings = {"Document", "Date", "Due", "Amount", "Paid", "Credited", "Owed"};
    // a foreign document's figures name their currency
    auto figure = [](Money m, const std::string& cur) { return cur.empty() ? money(m, false) : money_in(m, cur); };
    for (const auto& l : s.lines)
        t.rows.push_back({l.number, l.date, l.due, figure(l.total, l.currency), figure(l.paid, l.currency),
                          figure(l.credited, l.currency), figure(l.owed, l.currency)});
    for (const auto& [cur, amount] : s.owed_foreign)
        t.rows.push_back({"Owed in " + cur, "", "", "", "", "", money_in(amount, cur)});
    t.rows.push_back({"Total owed", "", "", "", "", "", money(s.owed)});
    t.file_name = "Statement " + s.name + " " + s.as_of;
    t.align_right_from = 3;
    return t;
}

std::vector<std::string> mail_command(const MailMessage& m) {
    std::vector<std::string> argv = {MAIL_PROGRAM, "--utf8", "--subject", m.subject, "--body", m.body};
    if (!m.attachment.empty()) {
        argv.push_back("--attach");
        argv.push_back(m.attachment);
    }
    if (!m.to.empty()) argv.push_back(m.to);
    return argv;
}

void record_sent(Id doc_id, const MailMessage& m, const std::string& username) {
    auto d = q1("SELECT doctype, number, contact_id FROM documents WHERE id = ?", {doc_id});
    if (!d) throw Error("Document " + std::to_string(doc_id) + " does not exist.");
    std::string label = d->s("number").empty() ? "document " + std::to_string(doc_id) : d->s("number");
    OptId contact;
    if (!(*d)["contact_id"].is_null()) contact = d->i("contact_id");
    record(doc_id, contact, m, username, document_word(d->s("doctype")) + " " + label);
}

void record_statement_sent(Id contact_id, const MailMessage& m, const std::string& username) {
    auto c = q1("SELECT name FROM contacts WHERE id = ?", {contact_id});
    if (!c) throw Error("Contact " + std::to_string(contact_id) + " does not exist.");
    record(std::nullopt, contact_id, m, username, "Statement of account of " + c->s("name"));
}

std::optional<std::string> sent_on(Id doc_id) {
    auto r = q1("SELECT MAX(sent_at) AS at FROM sent_mail WHERE document_id = ?", {doc_id});
    if (!r || r->s("at").empty()) return std::nullopt;
    return r->s("at");
}

std::string sent_text(Id doc_id) {
    auto at = sent_on(doc_id);
    return at ? "Sent on " + long_date(at->substr(0, 10)) : "";
}

}  // namespace core
