// The checks of a statement before anything of it is posted: its running balance row by row,
// and the balances and period above its header against the book. Of the exchange subsystem only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/layouts.h"
#include "quorvel.h"

namespace core::statement_rows {

// What the row did to the account's balance.
inline Money movement(const StatementRecord& r) { return *r.amount - r.fee - r.tax; }

// The rows a wallet's statement shows besides payments: commissions paid to an agent, and the
// rollbacks, reversals, refunds and deallocations that undo an earlier row.
enum class Special { none, commission, reversal };
Special special_of(const StatementRecord& r);

// What the balance check keeps of a usable row: a few words, so that a statement of any
// length is checked without holding its rows.
struct Step {
    int row = 0;
    std::int64_t when = 0;  // YYYYMMDDHHMMSS
    Money move;
    std::optional<Money> balance;
    bool special = false;  // a commission, rollback or reversal row: see check_balances
    int repeats = 0;       // the earlier row of its transaction id: left out of the balances
    Money commission;
    std::optional<Money> commission_balance;
    bool operator==(const Step&) const = default;
};
Step step_of(const StatementRecord& r, int repeats = 0);

// Follows the running balance with the rows in time order (rows of one time stamp in whichever
// order their balances chain) from `opening` when the statement gives it; refuses the file at
// the first row whose balance does not follow from the one before. A commission, rollback or
// reversal row is let through and noted: those are known to be printed with balances of their
// own, and the balance goes on from theirs. A commission balance that does not follow is noted
// (the commission wallet is also paid out from outside the statement). Returns the balance the
// rows end at, when known.
std::optional<Money> check_balances(std::vector<const Step*> rows, std::optional<Money> opening,
                                    std::vector<SkippedRow>& notes);
// The refusals of the lines above the header: an opening balance that is not the book's balance
// of the cash account before the statement, and rows that do not end at the closing balance.
void check_head(const layouts::Head& head, const std::vector<Step>& steps, std::optional<Money> end, Id cash);

}  // namespace core::statement_rows
