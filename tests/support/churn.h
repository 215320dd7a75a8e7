// The writes of the churning child (book_child churn) and what they leave unchanged. Each
// write is a pair of entries of the same amount X, committed together: an expense paid from
// the bank before the checked period, and income banked within it. So in every committed
// state the bank's balance through the period's end, the cash flow's and the bank ledger's
// closing figures, the balance sheet's totals and the net profit over both years are the
// same; a report that mixed two states would be off by some X.
#pragma once

#include <string>
#include <utility>

#include "quorvel.h"

namespace testing_support {

inline constexpr const char* CHURN_BEFORE = "2025-06-01";  // the expense, before the period
inline constexpr const char* CHURN_WITHIN = "2026-03-01";  // the income, within it
inline constexpr const char* CHURN_FROM = "2026-01-01";    // the checked period
inline constexpr const char* CHURN_TO = "2026-12-31";

// Posts one pair (inside the caller's scope); returns the two entry ids.
inline std::pair<core::Id, core::Id> post_churn_pair(double amount) {
    core::Money x = *core::Money::of(amount);
    core::Id bank = core::required_account("1010").id;
    core::Id rent = core::required_account("5300").id;
    core::Id sales = core::required_account("4000").id;
    core::Id a = core::post_journal(CHURN_BEFORE, "churn out", {{rent, x, 0, ""}, {bank, 0, x, ""}});
    core::Id b = core::post_journal(CHURN_WITHIN, "churn in", {{bank, x, 0, ""}, {sales, 0, x, ""}});
    return {a, b};
}

// The same pair as a transactions file, imported in one scope.
inline std::string churn_csv(double x) {
    std::string amount = core::fixed2(x);
    return std::string("date,kind,amount,account_code,cash_code,memo\n") + CHURN_BEFORE +
           ",expense," + amount + ",5300,1010,churn out\n" + CHURN_WITHIN + ",income," + amount +
           ",4000,1010,churn in\n";
}

}  // namespace testing_support
