// The plain per-account computation of the statements, built from account_activity and
// account_balance with one query pair per account and per journal. The fast statements must
// agree with it figure by figure, to the last bit.
#pragma once

#include <string>
#include <vector>

#include "quorvel.h"

namespace testing_support::plain {

core::TrialBalance trial_balance(const std::string& as_of);
core::IncomeStatement income_statement(const std::string& from, const std::string& to);
core::BalanceSheet balance_sheet(std::string as_of);  // empty: today
core::CashFlow cash_flow(const std::string& from, const std::string& to);
core::Dashboard dashboard();
core::GeneralLedger general_ledger(core::Id account_id, const std::string& from, const std::string& to);
// The cash accounts' balances through as_of (only active ones when told).
core::Money cash(const std::string& as_of, bool active_only);
// Each month from first to last (YYYY-MM): its income statement's totals and its closing cash.
std::vector<core::MonthTotals> monthly_totals(const std::string& first_month, const std::string& last_month);

}  // namespace testing_support::plain
