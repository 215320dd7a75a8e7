// Incoming statement payments proposed as payments of open invoices (by the payer's phone
// number or name and the amount due), confirmed by the bookkeeper; and the rules that send
// a counterparty's rows to an account.
#include <algorithm>
#include <cctype>
#include <set>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

// Lower case, runs of blanks as one, trimmed: how two spellings of a name are compared.
std::string name_key(const std::string& s) {
    std::string out;
    bool blank = false;
    for (unsigned char c : trim(s)) {
        if (std::isspace(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

struct OpenInvoice {
    Id id;
    std::string number, contact, phone, date;
    Money due;
};

std::vector<OpenInvoice> open_invoices() {
    std::vector<OpenInvoice> out;
    for (const auto& r : q("SELECT d.id, COALESCE(d.number, '') AS number, d.doc_date, "
                           "COALESCE(c.name, '') AS contact, COALESCE(c.phone, '') AS phone, "
                           "d.total - COALESCE(d.paid, 0) - COALESCE(d.credited, 0) AS due FROM documents d "
                           "LEFT JOIN contacts c ON c.id = d.contact_id "
                           "WHERE d.doctype = 'Invoice' AND COALESCE(d.status, 'Open') NOT IN ('Paid', 'Void', 'Credited') "
                           "AND COALESCE(d.currency, '') = '' "  // a statement in the book's currency
                           "ORDER BY d.doc_date, d.id")) {
        const Money due = r.m("due").cents();
        if (!(due > Money())) continue;
        out.push_back({r.i("id"), r.s("number"), r.s("contact"),
                       r.s("phone").empty() ? "" : layouts::normalise_phone(r.s("phone")), r.s("doc_date"),
                       due});
    }
    return out;
}

bool posted(const std::string& id, Id cash) {
    return !id.empty() &&
           q1("SELECT 1 FROM journal j WHERE j.statement_id = ? AND j.voided = 0 AND EXISTS "
              "(SELECT 1 FROM journal_lines l WHERE l.journal_id = j.id AND l.account_id = ?)",
              {id, cash})
               .has_value();
}

}  // namespace

std::vector<PaymentMatch> propose_payment_matches(const std::string& path, const std::string& layout,
                                                  Id cash_account_id) {
    ReadScope one_state;
    Statement st = read_statement(path, layout);
    auto invoices = open_invoices();
    std::set<Id> taken;
    std::vector<PaymentMatch> out;
    for (const auto& r : st.rows) {
        if (!r.problem.empty() || !r.success || !r.amount || !(*r.amount > Money())) continue;
        if (posted(r.id, cash_account_id)) continue;
        const std::string name = name_key(r.name);
        const OpenInvoice* found = nullptr;
        std::string why;
        for (const auto& inv : invoices) {
            if (taken.count(inv.id) || inv.due != *r.amount) continue;
            // a number on both sides decides; a name counts only when either side has none
            if (!r.phone.empty() && !inv.phone.empty()) {
                if (r.phone != inv.phone) continue;
                why = "the phone number and the amount";
            } else if (!name.empty() && name == name_key(inv.contact)) {
                why = "the name and the amount";
            } else {
                continue;
            }
            found = &inv;
            break;
        }
        if (!found) continue;
        taken.insert(found->id);
        out.push_back({r.row, st.layout, r.id, r.date, r.name.empty() ? r.phone : r.name, *r.amount, r.fee,
                       r.tax, found->id, found->number, found->contact, why});
    }
    return out;
}

int confirm_payment_matches(const std::vector<PaymentMatch>& matches, Id cash_account_id,
                            const std::string& created_by) {
    return tx([&] {
        int n = 0;
        for (const auto& m : matches) {
            if (posted(m.statement_id, cash_account_id)) continue;
            pay_document(m.document_id, m.amount, cash_account_id, m.date, created_by);
            if (!m.statement_id.empty())
                ex("UPDATE journal SET statement_id = ? WHERE id = (SELECT MAX(id) FROM journal "
                   "WHERE document_id = ?)",
                   {m.statement_id, m.document_id});
            if (!m.fee.is_zero() || !m.tax.is_zero()) {
                auto layout = statement_layout(m.layout);
                if (!layout) throw Error("No layout is named " + m.layout + ".");
                JournalLines lines{{cash_account_id, Money(), m.fee + m.tax, ""}};
                if (!m.fee.is_zero()) lines.push_back({layouts::charges_account(*layout, false), m.fee, Money(), ""});
                if (!m.tax.is_zero()) lines.push_back({layouts::charges_account(*layout, true), m.tax, Money(), ""});
                Id jid = post_journal(m.date, "Charges on the payment of " + (m.number.empty() ? m.contact : m.number),
                                      lines, m.statement_id, "Import", std::nullopt, created_by);
                if (!m.statement_id.empty()) ex("UPDATE journal SET statement_id = ? WHERE id = ?", {m.statement_id, jid});
            }
            ++n;
        }
        return n;
    });
}

std::vector<CounterpartyRule> counterparty_rules() {
    std::vector<CounterpartyRule> out;
    for (const auto& r : q("SELECT r.id, r.counterparty, r.account_id, r.contact_id, a.code "
                           "FROM counterparty_rules r JOIN accounts a ON a.id = r.account_id ORDER BY r.id"))
        out.push_back({r.i("id"), r.s("counterparty"), r.i("account_id"), r.s("code"),
                       r["contact_id"].is_null() ? OptId() : OptId(r.i("contact_id"))});
    return out;
}

Id add_counterparty_rule(const std::string& counterparty, Id account_id, OptId contact_id) {
    const std::string c = trim(counterparty);
    if (c.empty()) throw Error("A rule needs the counterparty's name or phone number.");
    if (!account(account_id)) throw Error("The rule's account does not exist.");
    return ex("INSERT INTO counterparty_rules(counterparty, account_id, contact_id) VALUES (?, ?, ?)",
              {c, account_id, contact_id ? Value(*contact_id) : Value()});
}

void remove_counterparty_rule(Id rule_id) {
    if (!q1("SELECT 1 FROM counterparty_rules WHERE id = ?", {rule_id}))
        throw Error("No rule has the number " + std::to_string(rule_id) + ".");
    ex("DELETE FROM counterparty_rules WHERE id = ?", {rule_id});
}

}  // namespace core
