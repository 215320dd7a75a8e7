#include <cmath>
#include <functional>
#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::M;

class Ledger : public BookTest {
protected:
    // Counts the table itself, voided entries included, so a stray header row cannot hide behind a
    // filter in the reading functions.
    std::int64_t entries() { return q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
    std::int64_t lines() { return q1("SELECT COUNT(*) AS n FROM journal_lines")->i("n"); }
    // Date and memo are fixed and valid, so a message can only come from the lines. When the
    // result is "" the entry has been posted and stays in the book for later counts.
    std::string post_error(const JournalLines& ls) {
        return post_error_of([&] { post_journal("2026-01-10", "m", ls); });
    }
    // The message of the refusal, or "" when `call` went through.
    std::string post_error_of(const std::function<void()>& call) {
        // Only Error is turned into text; an exception of another type leaves the helper and fails
        // the test.
        try {
            call();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Ledger, SeededChartHasEveryAccountInCodeOrder) {
    auto all = accounts();
    ASSERT_EQ(all.size(), 35u);
    EXPECT_EQ(all.front().code, "1000");
    EXPECT_EQ(all.front().name, "Cash on Hand");
    EXPECT_EQ(all.front().is_cash, 1);
    EXPECT_EQ(all.back().code, "5900");
    EXPECT_EQ(account_by_code("5010")->name, "Farm Inputs (seed, fertilizer)");
    EXPECT_EQ(account_by_code("2500")->subtype, "Long-term Liability");
    int cash = 0;
    for (const auto& a : all) cash += a.is_cash;
    EXPECT_EQ(cash, 3);
}

TEST_F(Ledger, AccountListsFilterByTypeAndActivity) {
    // An empty list of types means no filter, not an empty result. The 17 further down are the 5
    // income accounts plus 12 expense accounts.
    EXPECT_EQ(accounts(true, {}).size(), 35u);
    EXPECT_EQ(accounts(true, {"Income"}).size(), 5u);
    EXPECT_EQ(accounts(true, {"Income", "Expense"}).size(), 17u);
    // The last argument clears the active flag. The account then drops out of the default list (35
    // - 1 = 34) but stays in the book, as accounts(false) shows.
    update_account(acc("5900"), "Other Expenses", "5900", "", false, false);
    EXPECT_EQ(accounts().size(), 34u);
    EXPECT_EQ(accounts(false).size(), 35u);
}

TEST_F(Ledger, CodesSortAsPlainText) {
    add_account("10000", "Petty", "Asset");
    auto all = accounts();
    EXPECT_EQ(all[0].code, "1000");
    EXPECT_EQ(all[1].code, "10000");
    EXPECT_EQ(all[2].code, "1010");
}

TEST_F(Ledger, AddAccountTrimsAndChecksTheType) {
    Id id = add_account(" 5950 ", "  Fuel levy ", "Expense");
    auto a = account(id);
    EXPECT_EQ(a->code, "5950");
    EXPECT_EQ(a->name, "Fuel levy");
    EXPECT_EQ(a->active, 1);
    try {
        add_account("5951", "x", "expense");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Invalid account type");
    }
}

TEST_F(Ledger, UpdateAccountWritesEveryColumn) {
    Id id = add_account("1030", "Till", "Asset", "Current Asset", true);
    update_account(id, " Till 2 ", " 1031 ");
    auto a = account(id);
    EXPECT_EQ(a->name, "Till 2");
    EXPECT_EQ(a->code, "1031");
    EXPECT_EQ(a->subtype, "");
    EXPECT_EQ(a->is_cash, 0);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(a->type, "Asset");
    EXPECT_EQ(post_error_of([] { update_account(987654, "x", "y"); }),
              "Account 987654 does not exist.");
    EXPECT_NO_THROW(update_account(id, "Till 3", "1031"));  // its own code
}

TEST_F(Ledger, ACodeInUseIsRefusedInTheUsersWords) {
    Id till = add_account("1030", "Till", "Asset");
    const auto before = accounts(false).size();
    struct Case {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[] { add_account("1000", "Again", "Asset"); }, "Account code 1000 is already in use."},
        {[] { add_account(" 1030 ", "Again", "Asset"); }, "Account code 1030 is already in use."},
        {[&] { update_account(till, "Till", " 1010"); }, "Account code 1010 is already in use."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(accounts(false).size(), before);
    EXPECT_EQ(account(till)->code, "1030");
}

TEST_F(Ledger, AccountByCodeReadsNumbersAsText) {
    EXPECT_EQ(account_by_code(1590)->id, account_by_code("1590")->id);
    EXPECT_FALSE(account_by_code("0000"));
}

TEST_F(Ledger, BalanceRuleRoundsEachSide) {
    struct Case {
        double dr, cr;
        const char* error;
    };
    const Case cases[] = {
        {100.004, 100, ""},
        {100, 100.01, "Entry is not balanced: debits 100.00 ≠ credits 100.01"},
        {0, 5, "Entry is not balanced: debits 0.00 ≠ credits 5.00"},
        {0.004, 0.004, "Entry has no amounts."},
        {0.005, 0.005, ""},
        {1234567.5, 1234567.5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post_error({{acc("1000"), M(c.dr), 0, ""}, {acc("4000"), 0, M(c.cr), ""}}), c.error)
            << c.dr << " / " << c.cr;
}

TEST_F(Ledger, EmptyOrZeroEntriesHaveNoAmounts) {
    EXPECT_EQ(post_error({}), "Entry has no amounts.");
    EXPECT_EQ(post_error({{acc("1000"), 0, 0, ""}, {acc("4000"), 0, 0, ""}}),
              "Entry has no amounts.");
    // The final true permits unbalanced entries, yet an entry without lines is refused all the
    // same.
    EXPECT_THROW(post_journal("2026-01-01", "m", {}, "", "Manual", {}, "", true), Error);
    EXPECT_EQ(entries(), 0);
}

TEST_F(Ledger, LineAmountsMustBeNotNegativeAndWithinRange) {
    struct {
        Money dr, cr;
        const char* error;
    } cases[] = {
        {-5, -5, "The amount must not be negative: -5"},
        {100000000000000, 100000000000000, "The amount is too large: 100000000000000"},
        {9999999999999.991_m, 0, "The amount is too large: 9999999999999.991"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post_error({{acc("1000"), c.dr, 0, ""}, {acc("4000"), 0, c.cr, ""}}), c.error)
            << c.dr.exact_text() << " / " << c.cr.exact_text();
    // the largest amount keeps its cents
    const Money largest = 9999999999999.99_m;
    Id id = post_journal("2026-01-10", "m", {{acc("1000"), largest, 0, ""},
                                             {acc("4000"), 0, largest, ""}});
    EXPECT_EQ(journal_detail(id)->lines[0].debit.fixed2(), "9999999999999.99");
    EXPECT_EQ(entries(), 1);
}

TEST_F(Ledger, EntryDatesMustBeCalendarDatesWrittenIso) {
    // 2028 is a leap year and 2026 is not, which decides the 29 February rows. The form is strict
    // too: a missing leading zero, a trailing space or full-width digits are refused although a
    // person could read the date.
    struct {
        const char* date;
        bool kept;
    } cases[] = {
        {"2028-02-29", true},  {"2026-02-28", true},  {"2026-02-29", false},
        {"2026-13-01", false}, {"2026-00-10", false}, {"2026-04-31", false},
        {"21/12/2026", false}, {"2026-2-5", false},   {"", false},
        {"2026-02-05 ", false}, {"２０２６-02-05", false},
    };
    for (const auto& c : cases) {
        std::string error = post_error_of([&] {
            post_journal(c.date, "m", {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}});
        });
        EXPECT_EQ(error, c.kept ? "" : std::string("The date must be written YYYY-MM-DD: ") + c.date)
            << c.date;
    }
    // Just the two rows marked as kept were stored.
    EXPECT_EQ(entries(), 2);
}

TEST_F(Ledger, EntryTextsMustBeUtf8) {
    // The byte FF occurs nowhere in valid UTF-8.
    const std::string bad = "bad\xFF";
    const JournalLines ok = {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}};
    // Each call spoils one text and leaves the others valid, so the message has to name the right
    // field.
    struct {
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {[&] { post_journal("2026-01-10", bad, ok); }, "The memo is not valid UTF-8 text."},
        {[&] { post_journal("2026-01-10", "m", ok, bad); }, "The reference is not valid UTF-8 text."},
        {[&] { post_journal("2026-01-10", "m", {{acc("1000"), 5, 0, bad}, {acc("4000"), 0, 5, ""}}); },
         "The line description is not valid UTF-8 text."},
        {[&] { post_journal("2026-01-10", "m", ok, "", "Manual", std::nullopt, "\xED\xA0\x80"); },
         "The user name is not valid UTF-8 text."},  // an encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(post_error_of(c.call), c.error);
    post_journal("2026-01-10", "Café \u202E ok", ok);  // any valid text is kept as it is
    EXPECT_EQ(entries(), 1);
}

TEST_F(Ledger, AnAccountOnBothSidesIsRefused) {
    EXPECT_EQ(post_error({{acc("1000"), 5, 0, ""}, {acc("1000"), 0, 5, ""}}),
              "The entry debits and credits the same account: 1000.");
    // This entry balances at 10 against 10, so only the rule about the same account can refuse it.
    // It also shows that the two lines need not be neighbours.
    EXPECT_EQ(post_error({{acc("1000"), 5, 0, ""}, {acc("1010"), 5, 0, ""},
                          {acc("1000"), 0, 10, ""}}),
              "The entry debits and credits the same account: 1000.");
    // the same account twice on one side is a split, not a contradiction
    EXPECT_EQ(post_error({{acc("1000"), 5, 0, ""}, {acc("1000"), 5, 0, ""},
                          {acc("4000"), 0, 10, ""}}),
              "");
}

TEST_F(Ledger, VoidingRefusesMissingAndVoidEntries) {
    Id id = post_journal("2026-01-10", "m", {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}});
    void_journal(id);
    EXPECT_EQ(journal_detail(id)->entry.voided, 1);
    EXPECT_EQ(post_error_of([&] { void_journal(id); }),
              "Entry " + std::to_string(id) + " is already void.");
    EXPECT_EQ(post_error_of([] { void_journal(424242); }), "Entry 424242 does not exist.");
}

TEST_F(Ledger, UnbalancedEntriesPostWhenAllowed) {
    // A single debit of 10 has no credit against it; the final true lifts the balance rule.
    Id id = post_journal("2026-01-01", "m", {{acc("1000"), 10, 0, ""}}, "", "Manual", {}, "", true);
    EXPECT_GT(id, 0);
}

TEST_F(Ledger, PostingStoresHeaderAndLinesUnrounded) {
    set_now("2026-03-04T05:06:07");
    Id cid = ex("INSERT INTO contacts(name) VALUES ('Kato')");
    Id id = post_journal("2026-03-01", "Maize", {{acc("1000"), 100.004_m, 0, ""},
                                                 {acc("4010"), 0, 100, "sold"}},
                         "INV-1", "Sale", cid, "amina");
    auto entry_detail = journal_detail(id);
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& ls = entry_detail->lines;
    EXPECT_EQ(entry.entry_date, "2026-03-01");
    EXPECT_EQ(entry.reference, "INV-1");
    EXPECT_EQ(entry.source, "Sale");
    EXPECT_EQ(entry.contact_id, cid);
    EXPECT_EQ(entry.created_by, "amina");
    EXPECT_EQ(entry.created_at, "2026-03-04T05:06:07");
    EXPECT_EQ(entry.voided, 0);
    EXPECT_EQ(entry.fx_rate, 1.0);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].debit, 100.004_m);
    EXPECT_EQ(ls[0].description, "Maize");
    EXPECT_EQ(ls[1].description, "sold");
    EXPECT_EQ(ls[1].code, "4010");
    EXPECT_EQ(ls[1].name, "Produce Sales");
}

TEST_F(Ledger, DefaultsOfAPosting) {
    Id id = post_journal("2026-03-01", "", {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}});
    auto entry_detail = journal_detail(id);
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& ls = entry_detail->lines;
    EXPECT_EQ(entry.source, "Manual");
    EXPECT_EQ(entry.reference, "");
    EXPECT_TRUE(!entry.contact_id);
    EXPECT_EQ(ls[0].description, "");
}

TEST_F(Ledger, UnknownAccountRollsTheWholeEntryBack) {
    EXPECT_EQ(post_error({{acc("1000"), 5, 0, ""}, {424242, 0, 5, ""}}),
              "Account 424242 does not exist.");
    // The empty braces stand for a line without an account id, which gets its own message, apart
    // from that for an id that is not found.
    EXPECT_EQ(post_error({{acc("1000"), 5, 0, ""}, {{}, 0, 5, ""}}),
              "A line of the entry has no account.");
    EXPECT_EQ(post_error_of([] {
                  post_journal("2026-01-10", "m", {{1, 5, 0, ""}, {2, 0, 5, ""}}, "", "Manual", 4242);
              }),
              "Contact 4242 does not exist.");
    // Both tables are checked, since a header could be written before a bad line is met. An entry
    // is stored whole or not at all.
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(lines(), 0);
}

TEST_F(Ledger, DetailListsDebitsFirstLargestFirst) {
    Id id = post_journal("2026-03-01", "m", {{acc("4000"), 0, 300, ""},
                                             {acc("1000"), 100, 0, ""},
                                             {acc("1010"), 200, 0, ""}});
    auto ls = journal_detail(id)->lines;
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[0].debit, 200);
    EXPECT_EQ(ls[1].debit, 100);
    EXPECT_EQ(ls[2].credit, 300);
    EXPECT_FALSE(journal_detail(999));
}

TEST_F(Ledger, RecentJournalsNewestFirstWithoutVoided) {
    Id cid = ex("INSERT INTO contacts(name) VALUES ('Kato')");
    Id a = post_journal("2026-03-01", "a", {{acc("1000"), 5, 0, ""}, {acc("4000"), 0, 5, ""}});
    Id b = post_journal("2026-03-01", "b", {{acc("1000"), 7, 0, ""}, {acc("4000"), 0, 7, ""}}, "",
                        "Manual", cid);
    Id c = post_journal("2026-02-01", "c", {{acc("1000"), 9, 0, ""}, {acc("4000"), 0, 9, ""}});
    auto rows = recent_journals();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.id, b);
    EXPECT_EQ(rows[0].amount, 7);
    EXPECT_EQ(rows[0].contact_name, "Kato");
    EXPECT_FALSE(rows[1].contact_name);
    EXPECT_EQ(rows[1].entry.id, a);
    EXPECT_EQ(rows[2].entry.id, c);
    EXPECT_EQ(recent_journals(1).size(), 1u);
    void_journal(b);
    rows = recent_journals();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(journal_detail(b)->entry.voided, 1);
}
