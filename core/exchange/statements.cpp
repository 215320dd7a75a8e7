// Posting a statement to a cash account: the running balance checked first, each successful
// row one entry with its fee and tax on their own lines, the transaction id as the key that
// keeps a row from being posted twice.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "exchange/balances.h"
#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

using namespace statement_rows;
using layouts::lower;

const CounterpartyRule* rule_for(const std::vector<CounterpartyRule>& rs, const StatementRecord& r) {
    const std::string name = lower(r.name + " " + r.description);
    for (const auto& rule : rs) {
        std::string c = lower(trim(rule.counterparty));
        if (c.empty()) continue;
        if (!r.phone.empty() && layouts::normalise_phone(c) == r.phone) return &rule;
        if (name.find(c) != std::string::npos) return &rule;
    }
    return nullptr;
}

// The entry a rollback or reversal undoes, posted to the cash account: with that entry's
// account (its line after the cash) and the invoice or bill it paid, if any.
struct Original {
    std::string id;
    Id entry = 0, account = 0;
    std::string document;  // the number of the document the entry paid
};

// An entry posted from a statement to the cash account, not void and not reversed already.
const char* const ORIGINAL_SQL =
    "SELECT j.id, COALESCE(j.statement_id, '') AS statement_id, COALESCE(d.number, '') AS document, "
    "(SELECT l.account_id FROM journal_lines l WHERE l.journal_id = j.id AND l.account_id != ? "
    "ORDER BY l.id LIMIT 1) AS account FROM journal j LEFT JOIN documents d ON d.id = j.document_id "
    "WHERE j.voided = 0 AND j.statement_id IS NOT NULL AND EXISTS (SELECT 1 FROM journal_lines c "
    "WHERE c.journal_id = j.id AND c.account_id = ?) AND NOT EXISTS (SELECT 1 FROM journal r "
    "WHERE r.reversal_of = j.id AND r.voided = 0) ";

std::optional<Original> original_from(const Row& hit) {
    if (hit["account"].is_null()) return std::nullopt;
    return Original{hit.s("statement_id"), hit.i("id"), hit.i("account"), hit.s("document")};
}

// The first transaction id the row's description or type names.
std::optional<Original> original_by_id(const StatementRecord& r, Id cash) {
    const std::string text = r.description + " " + r.type;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        const std::string id = text.substr(start, i - start);
        if (id.size() < 6 || id == r.id) continue;
        if (auto hit = q1(std::string(ORIGINAL_SQL) + "AND j.statement_id = ? ORDER BY j.id LIMIT 1", {cash, cash, id}))
            if (auto o = original_from(*hit)) return o;
    }
    return std::nullopt;
}

// A name as a reversal row prints it, without the word that says it is one.
std::string party_name(const StatementRecord& r) {
    std::string n = trim(r.name);
    for (const char* w : {" reversed", " reversal"})
        if (n.size() > std::strlen(w) && lower(n).ends_with(w)) n = trim(n.substr(0, n.size() - std::strlen(w)));
    return lower(n);
}

// The entries of the amount the row gives back, with its counterparty (the phone number, else
// the name, in the entry's text), dated on or before it: at most two, enough to know when the
// row alone cannot say which one it undoes.
std::vector<Original> originals_by_fields(const StatementRecord& r, Id cash) {
    std::string party = r.phone.size() >= 9 ? r.phone.substr(r.phone.size() - 9) : party_name(r);
    if (party.size() < 3) return {};
    const Money amount = r.amount->abs();
    std::vector<Original> out;
    for (const auto& hit : q(std::string(ORIGINAL_SQL) +
                                 "AND j.entry_date <= ? AND j.statement_id != ? AND j.reversal_of IS NULL "
                                 "AND lower(j.memo) LIKE ? AND EXISTS (SELECT 1 FROM journal_lines o WHERE "
                                 "o.journal_id = j.id AND o.account_id != ? AND " +
                                 std::string(*r.amount > Money() ? "o.debit" : "o.credit") +
                                 " = ?) ORDER BY j.id LIMIT 2",
                             {cash, cash, r.date, r.id, "%" + party + "%", cash, amount}))
        if (auto o = original_from(hit)) out.push_back(*o);
    return out;
}

// The accounts a row's lines go to besides the cash account and its own.
struct ChargeAccounts {
    Id fee = 0, tax = 0, commission_income = 0, commission_wallet = 0;
};

JournalLines lines_of(const StatementRecord& r, Id cash, Id other, const ChargeAccounts& to) {
    const Money a = *r.amount, net = movement(r);
    JournalLines lines;
    auto line = [&](Id acc, Money debit) {
        lines.push_back({acc, debit > Money() ? debit : Money(), debit < Money() ? -debit : Money(), ""});
    };
    line(cash, net);
    line(other, -a);
    if (!r.fee.is_zero()) line(to.fee, r.fee);
    if (!r.tax.is_zero()) line(to.tax, r.tax);
    if (!r.commission.is_zero()) {
        line(to.commission_wallet, r.commission);
        line(to.commission_income, -r.commission);
    }
    return lines;
}

// The book's connection keeps up to 64 MiB of changed pages for a large scope; a statement is
// posted keeping at most 8 MiB of them (the rest wait in the book's journal file until the
// commit), so that a statement of any length is imported in little memory at the same speed.
class PageCap {
public:
    PageCap() : was_(store().cap_page_cache(8192)) {}
    ~PageCap() {
        try {
            store().cap_page_cache(was_);
        } catch (...) {  // the next opening of the book sets it again
        }
    }
    PageCap(const PageCap&) = delete;
    PageCap& operator=(const PageCap&) = delete;

private:
    std::int64_t was_;
};

// The account of that name and type, else one added under the first free code from `code`.
Id named_account(const std::string& name, const std::string& type, const std::string& subtype, int code) {
    if (auto a = q1("SELECT id FROM accounts WHERE lower(name) = ? AND type = ? ORDER BY code LIMIT 1",
                    {lower(name), type}))
        return a->i("id");
    while (account_by_code(std::to_string(code))) ++code;
    return add_account(std::to_string(code), name, type, subtype, false);
}

}  // namespace

Id layouts::charges_account(const StatementLayout& layout, bool tax) {
    const std::string& given = tax ? layout.tax_account : layout.fee_account;
    if (!given.empty()) {
        auto a = account_by_code(given);
        if (!a) throw Error("No account has the code \"" + given + "\".");
        return a->id;
    }
    return tax ? named_account("Mobile money tax", "Expense", "Operating Expense", 5720)
               : named_account("Mobile money charges", "Expense", "Operating Expense", 5710);
}

Id layouts::commission_wallet(const StatementLayout& layout) {
    if (!layout.commission_account.empty()) {
        auto a = account_by_code(layout.commission_account);
        if (!a) throw Error("No account has the code \"" + layout.commission_account + "\".");
        return a->id;
    }
    return named_account("Mobile money commission wallet", "Asset", "Current Asset", 1030);
}

ImportReport import_statement_transactions(const std::string& path, const std::string& layout_name,
                                           Id cash_account_id, Id income_account_id,
                                           Id expense_account_id, const std::string& created_by,
                                           const std::function<void(int)>& progress) {
    const auto given = layouts::by_name(layout_name);
    const auto cash = account(cash_account_id);
    if (!cash) throw Error("The cash account does not exist.");
    if (!cash->is_cash) throw Error("Account " + cash->code + " is not a cash or bank account.");
    auto report = [&](double share) {
        if (progress) progress(static_cast<int>(share * 1000));
    };
    // First reading: which rows are posted, and whether their balances chain.
    ImportReport out;
    std::vector<Step> steps;  // of the usable rows, in file order
    layouts::Head head;
    std::unordered_map<std::string, int> ids;  // transaction id → the usable row that has it first
    const StatementLayout layout = layouts::each_row(
        path, given ? &*given : nullptr,
        [&](StatementRecord&& r, double done) {
            if (!r.problem.empty())
                out.skipped.push_back({r.row, r.problem});
            else if (!r.success)
                out.skipped.push_back({r.row, "the status is \"" + r.status + "\": not posted"});
            else {
                int repeats = 0;
                if (!r.id.empty()) {
                    auto [at, fresh] = ids.emplace(r.id, r.row);
                    if (!fresh) repeats = at->second;
                }
                steps.push_back(step_of(r, repeats));
            }
            if (steps.size() % 1024 == 0) report(done * 0.2);
            return true;
        },
        &head);
    ids = {};
    {
        std::vector<const Step*> order;
        order.reserve(steps.size());
        for (const auto& st : steps) order.push_back(&st);
        const auto end = check_balances(std::move(order), head.opening, out.notes);
        ReadScope one_state;
        check_head(head, steps, end, cash_account_id);
    }
    report(0.2);
    // Second reading: the usable rows posted in file order, in one scope; rollbacks and reversals
    // last, once every row they may undo is in the book.
    PageCap small_cache;
    tx([&] {
        const auto rs = counterparty_rules();
        ChargeAccounts to;
        std::vector<StatementRecord> undoing;       // the rollbacks and reversals
        std::size_t next = 0;
        auto post = [&](const StatementRecord& row) {
            const StatementRecord* r = &row;
            if (!r->fee.is_zero() && !to.fee) to.fee = layouts::charges_account(layout, false);
            if (!r->tax.is_zero() && !to.tax) to.tax = layouts::charges_account(layout, true);
            if (!r->commission.is_zero() && !to.commission_wallet)
                to.commission_wallet = layouts::commission_wallet(layout);
            const CounterpartyRule* rule = rule_for(rs, *r);
            Id other = rule ? rule->account_id : *r->amount < Money() ? expense_account_id : income_account_id;
            const Special kind = rule ? Special::none : special_of(*r);
            if ((kind == Special::commission && *r->amount > Money()) || !r->commission.is_zero())
                if (!to.commission_income)
                    to.commission_income = named_account("Mobile money commission", "Income", "Other Income", 4210);
            if (kind == Special::commission && *r->amount > Money()) other = to.commission_income;
            OptId undoes;  // the entry this row is linked to as its reversal
            if (kind == Special::reversal) {
                std::optional<Original> original = original_by_id(*r, cash_account_id);
                std::string found;
                if (!original) {
                    auto fits = originals_by_fields(*r, cash_account_id);
                    if (fits.size() == 1) {
                        original = fits[0];
                        found = ", found by its amount and counterparty";
                    } else if (fits.size() > 1) {
                        out.notes.push_back({r->row, "a rollback or reversal that could undo entry " +
                                                         std::to_string(fits[0].entry) + " or entry " +
                                                         std::to_string(fits[1].entry) +
                                                         " (the same amount and counterparty): linked to neither, "
                                                         "posted as money " +
                                                         std::string(*r->amount < Money() ? "out" : "in") + "; check it"});
                    }
                }
                if (original) {
                    other = original->account;
                    std::string note = "reverses " + original->id + " (entry " + std::to_string(original->entry) +
                                       found + "): posted back to its account";
                    if (original->document.empty())
                        undoes = original->entry;
                    else
                        note += "; it paid " + original->document + ", which still shows it paid: check it";
                    out.notes.push_back({r->row, note});
                } else if (out.notes.empty() || out.notes.back().row != r->row) {
                    out.notes.push_back({r->row, "a rollback or reversal whose original is not in the book: "
                                                 "posted as money " + std::string(*r->amount < Money() ? "out" : "in") +
                                                 "; check it"});
                }
            }
            std::string memo = r->description;
            const std::string party = r->name.empty() ? r->phone : r->name;
            if (!party.empty() && memo.find(party) == std::string::npos)
                memo += (memo.empty() ? "" : " · ") + party;
            if (!r->commission.is_zero() && !r->commission_party.empty())
                memo += " · commission to " + r->commission_party;
            if (memo.empty()) memo = "Statement row";
            try {
                Id jid = post_journal(r->date, memo, lines_of(*r, cash_account_id, other, to), r->id, "Import",
                                      rule ? rule->contact_id : std::nullopt, created_by);
                if (!r->id.empty()) ex("UPDATE journal SET statement_id = ? WHERE id = ?", {r->id, jid});
                if (undoes) ex("UPDATE journal SET reversal_of = ? WHERE id = ?", {*undoes, jid});
            } catch (const DbError&) {
                throw;
            } catch (const Error& e) {
                throw Error("Row " + std::to_string(r->row) + ": " + e.what() + " Nothing was posted.");
            }
            ++out.posted;
        };
        layouts::each_row(path, &layout, [&](StatementRecord&& row, double done) {
            if (!row.problem.empty() || !row.success) return true;
            if (next >= steps.size() || !(steps[next] == step_of(row, steps[next].repeats)))
                throw Error(path + " changed while it was imported. Nothing was posted.");
            const int repeats = steps[next++].repeats;
            if (next % 256 == 0) report(0.2 + done * 0.8);
            if (repeats) {
                out.skipped.push_back({row.row, "repeats row " + std::to_string(repeats) + " of this file"});
                ++out.duplicates;
                return true;
            }
            if (!row.id.empty()) {
                auto in_book = q1("SELECT j.id FROM journal j WHERE j.statement_id = ? AND j.voided = 0 "
                                  "AND EXISTS (SELECT 1 FROM journal_lines l WHERE l.journal_id = j.id "
                                  "AND l.account_id = ?) ORDER BY j.id LIMIT 1",
                                  {row.id, cash_account_id});
                if (in_book) {
                    out.skipped.push_back({row.row, "already in the book (entry " +
                                                        std::to_string(in_book->i("id")) + ")"});
                    ++out.duplicates;
                    return true;
                }
            }
            if (special_of(row) == Special::reversal && !rule_for(rs, row))
                undoing.push_back(std::move(row));
            else
                post(row);
            return true;
        });
        if (next != steps.size()) throw Error(path + " changed while it was imported. Nothing was posted.");
        for (const auto& r : undoing) post(r);
        report(1.0);
    });
    for (auto* list : {&out.skipped, &out.notes})
        std::stable_sort(list->begin(), list->end(), [](const SkippedRow& a, const SkippedRow& b) { return a.row < b.row; });
    return out;
}

}  // namespace core
