// A statement's running balance checked row by row, and its opening and closing balances.
#include "exchange/balances.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/store.h"

namespace core::statement_rows {

namespace {

using layouts::lower;

std::string break_message(const Step& r, Money before) {
    return "The running balance breaks at row " + std::to_string(r.row) + ": the balance before it is " +
           before.grouped() + " and the row moves " + r.move.grouped() + " (fee and tax included), so it "
           "should show " + (before + r.move).grouped() + ", but the statement shows " +
           r.balance->grouped() + ". Nothing was posted.";
}

}  // namespace

Special special_of(const StatementRecord& r) {
    const std::string t = lower(r.type + " " + r.description);
    if (t.find("commission") != std::string::npos) return Special::commission;
    for (const char* w : {"reversal", "reversed", "rollback", "roll back", "refund", "deallocation"})
        if (t.find(w) != std::string::npos) return Special::reversal;
    return Special::none;
}

// The digits of a date and a time as one number that sorts as they do.
std::int64_t when_of(const std::string& date, const std::string& time) {
    std::int64_t d = 0, t = 0;
    int nd = 0, nt = 0;
    for (char c : date)
        if (std::isdigit(static_cast<unsigned char>(c)) && nd < 8) d = d * 10 + (c - '0'), ++nd;
    for (char c : time)
        if (std::isdigit(static_cast<unsigned char>(c)) && nt < 6) t = t * 10 + (c - '0'), ++nt;
    for (; nt < 6; ++nt) t *= 10;
    return d * 1000000 + t;
}

Step step_of(const StatementRecord& r, int repeats) {
    return {r.row, when_of(r.date, r.time), movement(r), r.balance, special_of(r) != Special::none, repeats,
            r.commission, r.commission_balance};
}

std::optional<Money> check_balances(std::vector<const Step*> rows, std::optional<Money> opening,
                                    std::vector<SkippedRow>& notes) {
    std::erase_if(rows, [](const Step* r) { return r->repeats != 0; });
    std::stable_sort(rows.begin(), rows.end(), [](const Step* a, const Step* b) { return a->when < b->when; });
    std::optional<Money> prev = opening;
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
    std::optional<Money> wallet;  // the commission wallet's balance
    for (const Step* r : rows) {
        if (!r->commission_balance) continue;
        if (wallet && *wallet + r->commission != *r->commission_balance)
            notes.push_back({r->row, "the commission balance " + r->commission_balance->grouped() +
                                         " does not follow from " + wallet->grouped() + " and the commission of " +
                                         r->commission.grouped() + "; check the commission wallet"});
        wallet = r->commission_balance;
    }
    return prev;
}



void check_head(const layouts::Head& head, const std::vector<Step>& steps, std::optional<Money> end, Id cash) {
    if (head.opening) {
        std::string first = head.period_from;
        std::int64_t earliest = 0;
        for (const auto& st : steps)
            if (!earliest || st.when < earliest) earliest = st.when;
        if (earliest) {
            char day[16];
            const long long d = earliest / 1000000;
            std::snprintf(day, sizeof day, "%04lld-%02lld-%02lld", d / 10000 % 10000, d / 100 % 100, d % 100);
            if (first.empty() || day < first) first = day;
        }
        if (!first.empty()) {
            const Money book = q1("SELECT COALESCE(SUM(l.debit), 0) - COALESCE(SUM(l.credit), 0) AS b "
                                  "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                                  "WHERE l.account_id = ? AND j.voided = 0 AND j.entry_date < ?",
                                  {cash, first})
                                   ->m("b");
            if (book != *head.opening) {
                const auto a = account(cash);
                throw Error("The statement opens with a balance of " + head.opening->grouped() + ", but the book has " +
                            book.grouped() + " on " + a->code + " " + a->name + " before " + first +
                            ": record the account's opening balance or the missing entries first. Nothing was posted.");
            }
        }
    }
    if (head.closing && end && *end != *head.closing)
        throw Error("The statement's rows end at a balance of " + end->grouped() + ", but it gives a closing balance of " +
                    head.closing->grouped() + ": the file may be cut short. Nothing was posted.");
}

}  // namespace core::statement_rows
