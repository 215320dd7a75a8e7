// Posting a statement to a cash account: the running balance checked first, each successful
// row one entry with its fee and tax on their own lines, the transaction id as the key that
// keeps a row from being posted twice.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

// What the row did to the account's balance.
Money movement(const StatementRecord& r) { return *r.amount - r.fee - r.tax; }

// What the balance check keeps of a usable row: a few words, so that a statement of any
// length is checked without holding its rows.
struct Step {
    int row = 0;
    std::string when;
    Money move;
    std::optional<Money> balance;
    bool operator==(const Step&) const = default;
};

Step step_of(const StatementRecord& r) { return {r.row, r.date + ' ' + r.time, movement(r), r.balance}; }

std::string break_message(const Step& r, Money before) {
    return "The running balance breaks at row " + std::to_string(r.row) + ": the balance before it is " +
           before.grouped() + " and the row moves " + r.move.grouped() + " (fee and tax included), so it "
           "should show " + (before + r.move).grouped() + ", but the statement shows " +
           r.balance->grouped() + ". Nothing was posted.";
}

// Follows the running balance with the rows in time order (rows of one time stamp in whichever
// order their balances chain); refuses the file at the first row whose balance does not follow
// from the one before.
void check_balances(std::vector<const Step*> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Step* a, const Step* b) { return a->when < b->when; });
    std::optional<Money> prev;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && rows[end]->when == rows[i]->when) ++end;
        std::vector<const Step*> group(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(end));
        // chains the group from `start`; true when every row followed
        auto chain = [&](std::optional<Money> start, const Step** broken) {
            std::vector<const Step*> left = group;
            std::optional<Money> bal = start;
            while (!left.empty()) {
                auto it = std::find_if(left.begin(), left.end(), [&](const Step* r) {
                    return !r->balance || !bal || *bal + r->move == *r->balance;
                });
                if (it == left.end()) {
                    *broken = left.front();
                    return false;
                }
                const Step* r = *it;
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
        i = end;
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

JournalLines lines_of(const StatementRecord& r, Id cash, Id other, Id fee_acc, Id tax_acc) {
    const Money a = *r.amount, net = movement(r);
    JournalLines lines;
    auto line = [&](Id acc, Money debit) {
        lines.push_back({acc, debit > Money() ? debit.to_double() : 0.0,
                         debit < Money() ? (-debit).to_double() : 0.0, ""});
    };
    line(cash, net);
    line(other, -a);
    if (!r.fee.is_zero()) line(fee_acc, r.fee);
    if (!r.tax.is_zero()) line(tax_acc, r.tax);
    return lines;
}

}  // namespace

Id layouts::charges_account(const StatementLayout& layout, bool tax) {
    const std::string& given = tax ? layout.tax_account : layout.fee_account;
    if (!given.empty()) {
        auto a = account_by_code(given);
        if (!a) throw Error("No account has the code \"" + given + "\".");
        return a->id;
    }
    const std::string name = tax ? "Mobile money tax" : "Mobile money charges";
    if (auto a = q1("SELECT id FROM accounts WHERE lower(name) = ? AND type = 'Expense' ORDER BY code LIMIT 1",
                    {lower(name)}))
        return a->i("id");
    int code = tax ? 5720 : 5710;
    while (account_by_code(std::to_string(code))) ++code;
    return add_account(std::to_string(code), name, "Expense", "Operating Expense", false);
}

ImportReport import_statement_transactions(const std::string& path, const std::string& layout_name,
                                           Id cash_account_id, Id income_account_id,
                                           Id expense_account_id, const std::string& created_by,
                                           const std::function<void(double)>& progress) {
    const auto given = layouts::by_name(layout_name);
    if (!account(cash_account_id)) throw Error("The cash account does not exist.");
    auto report = [&](double share) {
        if (progress) progress(share);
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
        check_balances(std::move(order));
    }
    report(0.2);
    // Second reading: the usable rows posted in file order, in one scope.
    tx([&] {
        const auto rs = counterparty_rules();
        OptId fee_acc, tax_acc;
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
    std::sort(out.skipped.begin(), out.skipped.end(),
              [](const SkippedRow& a, const SkippedRow& b) { return a.row < b.row; });
    return out;
}

}  // namespace core
