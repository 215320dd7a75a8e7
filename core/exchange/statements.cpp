// Posting a statement to a cash account: the running balance checked first, each successful
// row one entry with its fee and tax on their own lines, the transaction id as the key that
// keeps a row from being posted twice.
#include <algorithm>
#include <map>

#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

// What the row did to the account's balance.
Money movement(const StatementRecord& r) { return *r.amount - r.fee - r.tax; }

std::string when(const StatementRecord& r) { return r.date + ' ' + r.time; }

std::string break_message(const StatementRecord& r, Money before) {
    return "The running balance breaks at row " + std::to_string(r.row) + ": the balance before it is " +
           before.grouped() + " and the row moves " + movement(r).grouped() + " (fee and tax included), so it "
           "should show " + (before + movement(r)).grouped() + ", but the statement shows " +
           r.balance->grouped() + ". Nothing was posted.";
}

// Rows in time order; rows of one time stamp in the order their balances chain. Refuses the
// file at the first row whose balance does not follow from the one before.
std::vector<const StatementRecord*> in_balance_order(std::vector<const StatementRecord*> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto* a, const auto* b) { return when(*a) < when(*b); });
    std::vector<const StatementRecord*> out;
    out.reserve(rows.size());
    std::optional<Money> prev;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && when(*rows[end]) == when(*rows[i])) ++end;
        std::vector<const StatementRecord*> group(rows.begin() + static_cast<long>(i),
                                                  rows.begin() + static_cast<long>(end));
        // chains the group from `start`; true when every row followed
        auto chain = [&](std::optional<Money> start, std::vector<const StatementRecord*>& order,
                         const StatementRecord** broken) {
            std::vector<const StatementRecord*> left = group;
            std::optional<Money> bal = start;
            while (!left.empty()) {
                auto it = std::find_if(left.begin(), left.end(), [&](const StatementRecord* r) {
                    return !r->balance || !bal || *bal + movement(*r) == *r->balance;
                });
                if (it == left.end()) {
                    *broken = left.front();
                    return false;
                }
                const StatementRecord* r = *it;
                bal = r->balance ? *r->balance : bal ? std::optional<Money>(*bal + movement(*r)) : std::nullopt;
                order.push_back(r);
                left.erase(it);
            }
            prev = bal;
            return true;
        };
        std::vector<const StatementRecord*> order;
        const StatementRecord* broken = nullptr;
        bool ok = false;
        if (prev) {
            std::optional<Money> start = prev;
            ok = chain(start, order, &broken);
            if (!ok) throw Error(break_message(*broken, *start));
        } else {
            // the first time stamp: try each row as the first one
            for (std::size_t k = 0; k < group.size() && !ok; ++k) {
                std::rotate(group.begin(), group.begin() + static_cast<long>(k ? 1 : 0), group.end());
                order.clear();
                const StatementRecord* first = group.front();
                std::optional<Money> start;
                if (first->balance) start = *first->balance - movement(*first);
                ok = chain(start, order, &broken);
            }
            if (!ok) throw Error(break_message(*broken, *group.front()->balance - movement(*group.front())));
        }
        out.insert(out.end(), order.begin(), order.end());
        i = end;
    }
    return out;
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
        lines.push_back({acc, debit > Money() ? debit : Money(), debit < Money() ? -debit : Money(), ""});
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
                                           Id expense_account_id, const std::string& created_by) {
    Statement st = read_statement(path, layout_name);
    auto layout = statement_layout(st.layout);
    ImportReport out;
    std::vector<const StatementRecord*> usable;
    for (const auto& r : st.rows) {
        if (!r.problem.empty())
            out.skipped.push_back({r.row, r.problem});
        else if (!r.success)
            out.skipped.push_back({r.row, "the status is \"" + r.status + "\": not posted"});
        else
            usable.push_back(&r);
    }
    if (!account(cash_account_id)) throw Error("The cash account does not exist.");
    auto ordered = in_balance_order(std::move(usable));
    tx([&] {
        const auto rs = counterparty_rules();
        OptId fee_acc, tax_acc;
        std::map<std::string, int> seen;  // transaction id → row of this file
        for (const StatementRecord* r : ordered) {
            if (!r->id.empty()) {
                if (auto it = seen.find(r->id); it != seen.end()) {
                    out.skipped.push_back({r->row, "repeats row " + std::to_string(it->second) + " of this file"});
                    ++out.duplicates;
                    continue;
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
                    continue;
                }
            }
            if (!r->fee.is_zero() && !fee_acc)
                fee_acc = layouts::charges_account(*layout, false);
            if (!r->tax.is_zero() && !tax_acc)
                tax_acc = layouts::charges_account(*layout, true);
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
        }
    });
    std::sort(out.skipped.begin(), out.skipped.end(),
              [](const SkippedRow& a, const SkippedRow& b) { return a.row < b.row; });
    return out;
}

}  // namespace core
