// Shared steps of the statement and ratio computations (engine-internal).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvel.h"

namespace core::reports {

// (sum of debits, sum of credits) per account id.
using SumsById = std::unordered_map<Id, std::pair<double, double>>;

// Every account's sums over the counted lines within [date_from, date_to] (an empty bound is
// no bound) in one grouped query; only the listed accounts when `only` is not empty.
SumsById grouped_sums(const std::string& date_from, const std::string& date_to,
                      const std::vector<Id>& only = {});
// (debits, credits) of one account, 0.0 each when it has no counted lines.
std::pair<double, double> sums_of(const SumsById& sums, Id account_id);
// Balance in the normal direction of the account type.
double normal_amount(const std::string& type, std::pair<double, double> dr_cr);

}  // namespace core::reports
