// The lines of an entry as (account code, debit, credit) in posting order, amounts as
// two-decimal text: what a test of a posting compares.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "store/store.h"

namespace testing_support {

using Posted = std::vector<std::tuple<std::string, std::string, std::string>>;

inline Posted posted(core::Id journal_id) {
    Posted out;
    for (const auto& r : core::q("SELECT a.code, l.debit, l.credit FROM journal_lines l "
                                 "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? "
                                 "ORDER BY l.id",
                                 {journal_id}))
        out.emplace_back(r.s("code"), r.m("debit").fixed2(), r.m("credit").fixed2());
    return out;
}

}  // namespace testing_support
