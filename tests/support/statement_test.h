// A book for the statement tests: statement files written into the test's folder, and what
// was posted from them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "book_fixture.h"
#include "posted_lines.h"
#include "store/store.h"

namespace testing_support {

class StatementTest : public BookTest {
protected:
    // Writes `content` byte for byte into the test's folder; returns the path.
    std::string file(const std::string& name, const std::string& content) {
        const std::string path = dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The lines of the entries posted under a statement's transaction id, in the order written.
    Posted posting(const std::string& statement_id) {
        Posted out;
        for (const auto& r : core::q("SELECT l.journal_id FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                                     "WHERE j.statement_id = ? GROUP BY l.journal_id ORDER BY l.journal_id",
                                     {statement_id})) {
            auto lines = posted(r.i("journal_id"));
            out.insert(out.end(), lines.begin(), lines.end());
        }
        return out;
    }
    std::string code_named(const std::string& name) {
        return core::q1("SELECT code FROM accounts WHERE name = ?", {name})->s("code");
    }
    // Debits less credits of the account's lines, void entries left out.
    core::Money balance(const std::string& code) {
        return core::q1("SELECT COALESCE(SUM(l.debit), 0) - COALESCE(SUM(l.credit), 0) AS b FROM journal_lines l "
                        "JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0 AND l.account_id = ?",
                        {acc(code)})
            ->m("b");
    }
    std::int64_t entries() { return core::q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
};

}  // namespace testing_support
