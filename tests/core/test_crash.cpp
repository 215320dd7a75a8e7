// Crash safety: a child posts income and invoices in a loop and is killed with SIGKILL at
// random moments; after every kill the book is sound and holds every posting the child
// reported as done. A few dozen kills here; a few hundred in the labelled long run.
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "book_fixture.h"
#include "child_process.h"
#include "store/store.h"

using namespace core;
using namespace testing_support;

class Crash : public BookTest {};

TEST_F(Crash, KilledWriterLeavesASoundBookWithEveryReportedPosting) {
    const int kills = long_run() ? 400 : 30;
    std::mt19937 rng(20260615);
    std::set<Id> done_entries;
    std::set<std::string> done_numbers;
    int survived = 0;
    for (int k = 0; k < kills; ++k) {
        ChildProcess child({BOOK_CHILD, "post", book(), "0", std::to_string(k + 1)});
        ASSERT_EQ(child.line(), "ready");
        // a random moment within the first posts, where a commit is likeliest to be cut
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
        child.kill(SIGKILL);
        for (const auto& l : child.rest()) {
            std::istringstream in(l);
            std::string word, number;
            Id journal = 0;
            in >> word >> journal >> number;
            ASSERT_EQ(word, "done") << l;
            done_entries.insert(journal);
            if (number != "-") done_numbers.insert(number);
        }
        int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        ASSERT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok") << "kill " << k;
        ASSERT_FALSE(q1("SELECT journal_id FROM journal_lines GROUP BY journal_id "
                        "HAVING exact_units(debit) <> exact_units(credit) LIMIT 1"));
        ASSERT_FALSE(q1("SELECT id FROM journal j WHERE NOT EXISTS "
                        "(SELECT 1 FROM journal_lines l WHERE l.journal_id = j.id) LIMIT 1"));
        ASSERT_FALSE(q1("SELECT number FROM documents GROUP BY doctype, number "
                        "HAVING COUNT(*) > 1 LIMIT 1"));
        ASSERT_FALSE(q1("SELECT id FROM documents d WHERE doctype = 'Invoice' AND NOT EXISTS "
                        "(SELECT 1 FROM journal j WHERE j.id = d.journal_id) LIMIT 1"));
        ++survived;
    }
    long present = 0;
    for (Id j : done_entries) present += q1("SELECT 1 FROM journal WHERE id = ?", {j}) ? 1 : 0;
    for (const auto& n : done_numbers)
        EXPECT_TRUE(q1("SELECT 1 FROM documents WHERE number = ?", {n})) << n;
    EXPECT_EQ(present, static_cast<long>(done_entries.size()));
    std::cout << "[ counts   ] kills survived " << survived << " of " << kills << "; postings "
              << "reported done " << done_entries.size() << ", all present\n";
}
