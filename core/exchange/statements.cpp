// Posting a statement to a cash account: the running balance checked first, each successful
// row one entry with its fee and tax on their own lines, the transaction id as the key that
// keeps a row from being posted twice.
#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_map>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

// What the row did to the account's balance.
Money movement(const StatementRecord& r) { return *r.amount - r.fee - r.tax; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The rows a wallet's statement shows besides payments: commissions paid to an agent, and the
// rollbacks, reversals, refunds and deallocations that undo an earlier row.
enum class Special { none, commission, reversal };

Special special_of(const StatementRecord& r) {
    const std::string t = lower(r.type + " " + r.description);
    if (t.find("commission") != std::string::npos) return Special::commission;
    for (const char* w : {"reversal", "reversed", "rollback", "roll back", "refund", "deallocation"})
        if (t.find(w) != std::string::npos) return Special::reversal;
    return Special::none;
}

// What the balance check keeps of a usable row: a few words, so that a statement of any
// length is checked without holding its rows.
struct Step {
    int row = 0;
    std::string when;
    Money move;
    std::optional<Money> balance;
    bool special = false;  // a commission, rollback or reversal row: see check_balances
    bool operator==(const Step&) const = default;
};

Step step_of(const StatementRecord& r) {
    return {r.row, r.date + ' ' + r.time, movement(r), r.balance, special_of(r) != Special::none};
}

std::string break_message(const Step& r, Money before) {
    return "The running balance breaks at row " + std::to_string(r.row) + ": the balance before it is " +
           before.grouped() + " and the row moves " + r.move.grouped() + " (fee and tax included), so it "
           "should show " + (before + r.move).grouped() + ", but the statement shows " +
           r.balance->grouped() + ". Nothing was posted.";
}

// Follows the running balance with the rows in time order (rows of one time stamp in whichever
// order their balances chain); refuses the file at the first row whose balance does not follow
// from the one before. A commission, rollback or reversal row is let through and noted: those
// are known to be printed with balances of their own, and the balance goes on from theirs.
void check_balances(std::vector<const Step*> rows, std::vector<SkippedRow>& notes) {
    std::stable_sort(rows.begin(), rows.end(), [](const Step* a, const Step* b) { return a->when < b->when; });
    std::optional<Money> prev;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && rows[end]->when == rows[i]->when) ++end;
        std::vector<const Step*> group(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(end));
        // chains the group from `start`; true when every row followed
        std::vector<const Step*> let_through;
        auto chain = [&](std::optional<Money> start, const Step** broken) {
            std::vector<const Step*> left = group;
            std::optional<Money> bal = start;
            let_through.clear();
            while (!left.empty()) {
                auto it = std::find_if(left.begin(), left.end(), [&](const Step* r) {
                    return !r->balance || !bal || *bal + r->move == *r->balance;
                });
                if (it == left.end()) it = std::find_if(left.begin(), left.end(), [](const Step* r) { return r->special; });
                if (it == left.end()) {
                    *broken = left.front();
                    return false;
                }
                const Step* r = *it;
                if (r->balance && bal && *bal + r->move != *r->balance) let_through.push_back(r);
                bal = r->balance ? *r->balance : bal ? std::optional<Money>(*bal + r->move) : std::nullopt;
                left.erase(it);
            }
            prev = bal;
            return true;
        };
        const Step* broken = nullptr;
        bool ok = false;
        if (prev) {
            std::optional<Money> start = prev;
            ok = chain(start, &broken);
            if (!ok) throw Error(break_message(*broken, *start));
        } else {
            // the first time stamp: try each row as the first one
            for (std::size_t k = 0; k < group.size() && !ok; ++k) {
                std::rotate(group.begin(), group.begin() + static_cast<long>(k ? 1 : 0), group.end());
                const Step* first = group.front();
                std::optional<Money> start;
                if (first->balance) start = *first->balance - first->move;
                ok = chain(start, &broken);
            }
            if (!ok) throw Error(break_message(*broken, *group.front()->balance - group.front()->move));
        }
        for (const Step* r : let_through)
            notes.push_back({r->row, "its balance does not follow from the row before (a commission, rollback "
                                     "or reversal row): posted as printed; check it against the statement"});
        i = end;
    }
}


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

// The entry a rollback or reversal undoes: the first transaction id its description or type
// names that is posted to the cash account; with that entry's account (its line after the cash).
struct Original {
    std::string id;
    Id entry = 0, account = 0;
};
std::optional<Original> original_of(const StatementRecord& r, Id cash) {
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
        if (auto hit = q1("SELECT j.id, (SELECT l.account_id FROM journal_lines l WHERE l.journal_id = j.id "
                          "AND l.account_id != ? ORDER BY l.id LIMIT 1) AS account FROM journal j "
                          "WHERE j.statement_id = ? AND j.voided = 0 AND EXISTS (SELECT 1 FROM journal_lines c "
                          "WHERE c.journal_id = j.id AND c.account_id = ?) ORDER BY j.id LIMIT 1",
                          {cash, id, cash});
            hit && !(*hit)["account"].is_null())
            return Original{id, hit->i("id"), hit->i("account")};
    }
    return std::nullopt;
}

JournalLines lines_of(const StatementRecord& r, Id cash, Id other, Id fee_acc, Id tax_acc) {
    const Money a = *r.amount, net = movement(r);
    JournalLines lines;
    auto line = [&](Id acc, Money debit) {
        lines.push_back({acc, debit > Money() ? debit : Money(), debit < Money() ? -debit : Money(), ""});
    };
    line(cash, net);
    line(other, -a);
    if (!r.fee.is_zero()) line(fee_acc, r.fee);
    if (!r.tax.is_zero()) line(tax_acc, r.tax);
    return lines;
}

// The book's connection keeps up to 64 MiB of changed pages for a large scope; a statement is
// posted keeping at most 8 MiB of them (the rest wait in the book's journal file until the
// commit), so that a statement of any length is imported in little memory at the same speed.
class PageCap {
public:
    // a server book keeps its changed pages on the server: nothing to cap there
    PageCap() : on_(store().dialect() == Dialect::sqlite) {
        if (!on_) return;
        was_ = q1("PRAGMA cache_size")->i("cache_size");
        ex("PRAGMA cache_size = -8192");
    }
    ~PageCap() {
        if (!on_) return;
        try {
            ex("PRAGMA cache_size = " + std::to_string(was_));
        } catch (...) {  // the next opening of the book sets it again
        }
    }
    PageCap(const PageCap&) = delete;
    PageCap& operator=(const PageCap&) = delete;

private:
    bool on_;
    std::int64_t was_ = 0;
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

ImportReport import_statement_transactions(const std::string& path, const std::string& layout_name,
                                           Id cash_account_id, Id income_account_id,
                                           Id expense_account_id, const std::string& created_by,
                                           const std::function<void(int)>& progress) {
    const auto given = layouts::by_name(layout_name);
    if (!account(cash_account_id)) throw Error("The cash account does not exist.");
    auto report = [&](double share) {
        if (progress) progress(static_cast<int>(share * 1000));
    };
    // First reading: which rows are posted, and whether their balances chain.
    ImportReport out;
    std::vector<Step> steps;  // of the usable rows, in file order
    const StatementLayout layout =
        layouts::each_row(path, given ? &*given : nullptr, [&](StatementRecord&& r, double done) {
            if (!r.problem.empty())
                out.skipped.push_back({r.row, r.problem});
            else if (!r.success)
                out.skipped.push_back({r.row, "the status is \"" + r.status + "\": not posted"});
            else
                steps.push_back(step_of(r));
            if (steps.size() % 1024 == 0) report(done * 0.2);
            return true;
        });
    {
        std::vector<const Step*> order;
        order.reserve(steps.size());
        for (const auto& st : steps) order.push_back(&st);
        check_balances(std::move(order), out.notes);
    }
    report(0.2);
    // Second reading: the usable rows posted in file order, in one scope.
    PageCap small_cache;
    tx([&] {
        const auto rs = counterparty_rules();
        OptId fee_acc, tax_acc, commission_acc;
        std::unordered_map<std::string, int> seen;  // transaction id → row of this file
        std::size_t next = 0;
        layouts::each_row(path, &layout, [&](StatementRecord&& row, double done) {
            if (!row.problem.empty() || !row.success) return true;
            if (next >= steps.size() || !(steps[next] == step_of(row)))
                throw Error(path + " changed while it was imported. Nothing was posted.");
            ++next;
            if (next % 256 == 0) report(0.2 + done * 0.8);
            const StatementRecord* r = &row;
            if (!r->id.empty()) {
                if (auto it = seen.find(r->id); it != seen.end()) {
                    out.skipped.push_back({r->row, "repeats row " + std::to_string(it->second) + " of this file"});
                    ++out.duplicates;
                    return true;
                }
                seen.emplace(r->id, r->row);
                auto in_book = q1("SELECT j.id FROM journal j WHERE j.statement_id = ? AND j.voided = 0 "
                                  "AND EXISTS (SELECT 1 FROM journal_lines l WHERE l.journal_id = j.id "
                                  "AND l.account_id = ?) ORDER BY j.id LIMIT 1",
                                  {r->id, cash_account_id});
                if (in_book) {
                    out.skipped.push_back({r->row, "already in the book (entry " +
                                                       std::to_string(in_book->i("id")) + ")"});
                    ++out.duplicates;
                    return true;
                }
            }
            if (!r->fee.is_zero() && !fee_acc) fee_acc = layouts::charges_account(layout, false);
            if (!r->tax.is_zero() && !tax_acc) tax_acc = layouts::charges_account(layout, true);
            const CounterpartyRule* rule = rule_for(rs, *r);
            Id other = rule ? rule->account_id : *r->amount < Money() ? expense_account_id : income_account_id;
            const Special kind = rule ? Special::none : special_of(*r);
            if (kind == Special::commission && *r->amount > Money()) {
                if (!commission_acc)
                    commission_acc = named_account("Mobile money commission", "Income", "Other Income", 4210);
                other = *commission_acc;
            } else if (kind == Special::reversal) {
                if (auto original = original_of(*r, cash_account_id)) {
                    other = original->account;
                    out.notes.push_back({r->row, "reverses " + original->id + " (entry " +
                                                     std::to_string(original->entry) + "): posted back to its account"});
                } else {
                    out.notes.push_back({r->row, "a rollback or reversal whose original is not in the book: "
                                                 "posted as money " + std::string(*r->amount < Money() ? "out" : "in") +
                                                 "; check it"});
                }
            }
            std::string memo = r->description;
            const std::string party = r->name.empty() ? r->phone : r->name;
            if (!party.empty() && memo.find(party) == std::string::npos)
                memo += (memo.empty() ? "" : " · ") + party;
            if (memo.empty()) memo = "Statement row";
            try {
                Id jid = post_journal(r->date, memo, lines_of(*r, cash_account_id, other, fee_acc.value_or(0),
                                                              tax_acc.value_or(0)),
                                      r->id, "Import", rule ? rule->contact_id : std::nullopt, created_by);
                if (!r->id.empty()) ex("UPDATE journal SET statement_id = ? WHERE id = ?", {r->id, jid});
            } catch (const DbError&) {
                throw;
            } catch (const Error& e) {
                throw Error("Row " + std::to_string(r->row) + ": " + e.what() + " Nothing was posted.");
            }
            ++out.posted;
            return true;
        });
        if (next != steps.size()) throw Error(path + " changed while it was imported. Nothing was posted.");
        report(1.0);
    });
    for (auto* list : {&out.skipped, &out.notes})
        std::stable_sort(list->begin(), list->end(), [](const SkippedRow& a, const SkippedRow& b) { return a.row < b.row; });
    return out;
}

}  // namespace core
