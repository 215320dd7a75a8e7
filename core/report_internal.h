// Shared steps of the statement and ratio computations (engine-internal).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "quorvel.h"

namespace core::reports {

// Debit and credit sums of one account's counted lines, and the same restricted to a window.
struct AccountSums {
    double debit = 0, credit = 0;
    double window_debit = 0, window_credit = 0;
};
using SumsById = std::unordered_map<Id, AccountSums>;

// Every account's sums over the counted lines within [date_from, date_to] in one grouped
// query; the window sums also require entry_date >= window_from (equal to the plain sums
// when no window, or an empty one, is given).
SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::optional<std::string>& window_from = std::nullopt);
// (debits, credits) of one account, 0.0 each when it has no counted lines.
std::pair<double, double> sums_of(const SumsById& sums, Id account_id, bool window);
// Balance in the normal direction of the account type.
double normal_amount(const std::string& type, std::pair<double, double> dr_cr);

}  // namespace core::reports
