#include <cmath>
#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Recurring : public BookTest {
protected:
    Rows posted() {
        return q("SELECT j.*, l.debit, a.code AS dr_code FROM journal j "
                 "JOIN journal_lines l ON l.journal_id = j.id AND l.debit > 0 "
                 "JOIN accounts a ON a.id = l.account_id ORDER BY j.id");
    }
    Id rent_of(double amount) {
        return add_recurring("Expense", "Rent", M(amount), acc("5200"), acc("1010"));
    }
    Id rent(int day) { return add_recurring("Expense", "Rent", 300000, acc("5200"), acc("1010"), day); }
    std::string last_applied(Id rid) {
        return q1("SELECT last_applied FROM recurring WHERE id = ?", {rid})->s("last_applied");
    }
};

TEST_F(Recurring, AddStoresTheTemplate) {
    Id rid = add_recurring("Income", "  Shop let  ", 250000, acc("4200"), acc("1000"), 5);
    auto rows = list_recurring();
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r.id, rid);
    EXPECT_EQ(r.kind, "Income");
    EXPECT_EQ(r.memo, "Shop let");
    EXPECT_EQ(r.amount, 250000);
    EXPECT_EQ(r.day_of_month, 5);
    EXPECT_FALSE(r.last_applied);
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.account_name, "Other Income");
    EXPECT_EQ(r.cash_name, "Cash on Hand");
}

// The day is clamped to 1..31 on storing, without regard to the length of a month: -4 becomes 1
// and 45 becomes 31.
TEST_F(Recurring, DayIsBroughtIntoTheMonth) {
    const std::pair<int, int> cases[] = {{0, 1}, {-4, 1}, {1, 1}, {28, 28}, {31, 31}, {45, 31}};
    for (auto [given, stored] : cases) {
        Id rid = rent(given);
        EXPECT_EQ(q1("SELECT day_of_month FROM recurring WHERE id = ?", {rid})->i("day_of_month"),
                  stored)
            << given;
    }
}

TEST_F(Recurring, TemplatesThatCouldNeverPostAreRefused) {
    struct {
        const char* kind;
        double amount;
        const char *account, *cash, *error;
    } cases[] = {
        {"Expense", -300, "5200", "1000", "The amount must be greater than zero: -300"},
        {"Expense", 300, "4000", "1000", "Account 4000 is not an account of type Expense."},
        {"Income", 300, "5200", "1000", "Account 5200 is not an account of type Income."},
        {"Income", 300, "4000", "1100", "Account 1100 is not a cash or bank account."},
        {"Fee", 300, "5200", "1000", "A recurring template is Income or Expense, not Fee."},
    };
    for (const auto& c : cases) {
        try {
            add_recurring(c.kind, "", M(c.amount), acc(c.account), acc(c.cash));
            ADD_FAILURE() << c.error;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_TRUE(list_recurring().empty());
}

TEST_F(Recurring, ListingKeepsIdOrderAndNamesMissingAccountsEmpty) {
    Id a = rent(1);
    Id b = add_recurring("Expense", "Gone", 10, acc("5900"), acc("1000"));
    // accounts deleted since, as an older book may hold them
    ex("UPDATE recurring SET account_id = 99998, cash_account_id = 99999 WHERE id = ?", {b});
    auto rows = list_recurring();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, a);
    EXPECT_EQ(rows[1].id, b);
    EXPECT_EQ(rows[1].account_name, "");
    EXPECT_EQ(rows[1].cash_name, "");
}

TEST_F(Recurring, DeleteRemovesOnlyTheTemplate) {
    set_now("2026-06-20");
    Id rid = rent(15);
    ASSERT_EQ(apply_recurring(), 1);
    delete_recurring(rid);
    delete_recurring(rid);  // no row: nothing happens
    EXPECT_TRUE(list_recurring().empty());
    EXPECT_EQ(posted().size(), 1u);
}

TEST_F(Recurring, DueFromItsDayOncePerMonth) {
    Id rid = rent(15);
    set_now("2026-06-14");
    EXPECT_EQ(apply_recurring("amina"), 0);
    set_now("2026-06-15");
    EXPECT_EQ(apply_recurring("amina"), 1);
    EXPECT_EQ(apply_recurring("amina"), 0);
    auto rows = posted();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].s("entry_date"), "2026-06-15");
    EXPECT_EQ(rows[0].s("memo"), "Rent (recurring)");
    EXPECT_EQ(rows[0].s("source"), "Expense");
    EXPECT_EQ(rows[0].s("created_by"), "amina");
    EXPECT_EQ(rows[0].s("dr_code"), "5200");
    EXPECT_EQ(rows[0].m("debit").to_double(), 300000);
    EXPECT_EQ(rows[0].s("currency"), "UGX");
    EXPECT_EQ(last_applied(rid), "2026-06");
}

// Posting takes the smaller of the stored day and 28, a date that exists in any month. Day 31 is
// thus not due on 27 February but is due on the 28th, and a run on 30 April is dated 28 April. The
// entry bears the due day, not the day of the run: day 9 applied on 30 June is dated 9 June.
TEST_F(Recurring, EffectiveDayAndEntryDate) {
    struct Case {
        int day;
        const char* today;
        const char* posted_on;  // empty: not due
    };
    const Case cases[] = {
        {31, "2026-02-27", ""},
        {31, "2026-02-28", "2026-02-28"},
        {30, "2026-04-28", "2026-04-28"},
        {31, "2026-04-30", "2026-04-28"},
        {0, "2026-06-01", "2026-06-01"},
        {-3, "2026-06-01", "2026-06-01"},
        {9, "2026-06-30", "2026-06-09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " on " + c.today);
        Id rid = rent(c.day);
        set_now(c.today);
        int n = apply_recurring();
        auto rows = posted();
        if (*c.posted_on) {
            // Must stop the test on failure, since rows.back() on an empty result would be
            // undefined.
            ASSERT_EQ(n, 1);
            EXPECT_EQ(rows.back().s("entry_date"), c.posted_on);
        } else {
            EXPECT_EQ(n, 0);
        }
        // Clears the book for the next case: a template left behind would post as well and make n
        // 2. Lines go before the journal rows they refer to.
        delete_recurring(rid);
        ex("DELETE FROM journal_lines");
        ex("DELETE FROM journal");
    }
}

TEST_F(Recurring, DayStoredOutsideTheRangeIsStillSafe) {
    // Older books may hold any day; it is read as 1 and never gives an invalid date.
    Id rid = rent(1);
    ex("UPDATE recurring SET day_of_month = -5 WHERE id = ?", {rid});
    set_now("2026-06-01");
    EXPECT_EQ(apply_recurring(), 1);
    EXPECT_EQ(posted()[0].s("entry_date"), "2026-06-01");
}

// The run on 9 April finds February applied and day 10 not yet reached, so March is skipped for
// good; the next entry is April's own.
TEST_F(Recurring, NoCatchingUpOfMissedMonths) {
    Id rid = rent(10);
    set_now("2026-02-12");
    ASSERT_EQ(apply_recurring(), 1);
    set_now("2026-04-09");
    EXPECT_EQ(apply_recurring(), 0);
    set_now("2026-04-10");
    EXPECT_EQ(apply_recurring(), 1);
    auto rows = posted();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].s("entry_date"), "2026-02-10");
    EXPECT_EQ(rows[1].s("entry_date"), "2026-04-10");
    EXPECT_EQ(last_applied(rid), "2026-04");
}

// The stored month is tested for equality with the current one, not for order: 2027-01 lies after
// the fixture's June 2026 and the template still posts.
TEST_F(Recurring, AnyOtherMonthInLastAppliedIsDue) {
    Id rid = rent(1);
    ex("UPDATE recurring SET last_applied = '2027-01' WHERE id = ?", {rid});
    EXPECT_EQ(apply_recurring(), 1);
}

TEST_F(Recurring, InactiveTemplatesNeverPost) {
    Id rid = rent(1);
    ex("UPDATE recurring SET active = 0 WHERE id = ?", {rid});
    EXPECT_EQ(apply_recurring(), 0);
}

// Income debits the cash account and an expense debits its own account. An empty memo gives way to
// the kind before the suffix is added.
TEST_F(Recurring, KindsAndMemos) {
    add_recurring("Income", "Shop let", 250000, acc("4200"), acc("1000"));
    add_recurring("Expense", "", 1000, acc("5700"), acc("1010"));
    Id fee = add_recurring("Expense", "", 500, acc("5900"), acc("1000"));
    ex("UPDATE recurring SET kind = 'Fee' WHERE id = ?", {fee});  // an older book's kind
    EXPECT_EQ(apply_recurring(), 3);
    auto rows = posted();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].s("memo"), "Shop let (recurring)");
    EXPECT_EQ(rows[0].s("source"), "Income");
    EXPECT_EQ(rows[0].s("dr_code"), "1000");
    EXPECT_EQ(rows[1].s("memo"), "Expense (recurring)");
    EXPECT_EQ(rows[1].s("dr_code"), "5700");
    // an unknown kind posts as an expense, its memo built from the kind
    EXPECT_EQ(rows[2].s("memo"), "Fee (recurring)");
    EXPECT_EQ(rows[2].s("source"), "Expense");
    EXPECT_EQ(rows[2].s("dr_code"), "5900");
}

// Templates are applied in id order and each success is kept: a is posted and marked before b
// throws, and c is not reached. A single transaction around the whole run would undo a too.
TEST_F(Recurring, StopsAtTheFirstFailure) {
    Id a = rent(1);
    Id b = add_recurring("Expense", "Nothing", 10, acc("5900"), acc("1000"));
    ex("UPDATE recurring SET amount = 0 WHERE id = ?", {b});  // as an older book may hold it
    Id c = rent(1);
    try {
        apply_recurring();
        FAIL() << "expected a failure";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The amount must be greater than zero: 0");
    }
    EXPECT_EQ(last_applied(a), "2026-06");
    EXPECT_EQ(last_applied(b), "");
    EXPECT_EQ(last_applied(c), "");
    EXPECT_EQ(posted().size(), 1u);
}

// The mark must not survive a failed posting, or the template would count as done for the month
// with no entry in the journal.
TEST_F(Recurring, AFailedPostingLeavesTheTemplateUnmarked) {
    Id rid = add_recurring("Expense", "Broken", 100, acc("5900"), acc("1000"));
    ex("UPDATE recurring SET account_id = 99999 WHERE id = ?", {rid});
    EXPECT_THROW(apply_recurring(), Error);
    EXPECT_EQ(last_applied(rid), "");
    EXPECT_TRUE(q("SELECT * FROM journal").empty());
}

// Only last_applied guards against a second posting; the entries already in the journal are not
// consulted.
TEST_F(Recurring, ClearedLastAppliedPostsAgainThisMonth) {
    rent(1);
    rent(2);
    ASSERT_EQ(apply_recurring(), 2);
    ex("UPDATE recurring SET last_applied = NULL");
    EXPECT_EQ(apply_recurring(), 2);
}

// An invoice or bill template keeps its lines and makes its document on its day each month,
// with the stock and the entry the document would have; a shortfall posts nothing.
TEST_F(Recurring, AnInvoiceOfLinesIsMadeOnItsDay) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 3);
    Id shop = add_contact("Gulu shop");
    DocumentInput in;
    in.contact_id = shop;
    in.memo = "Weekly flour";
    DocumentLineInput bags, delivery;
    bags.item_id = flour;
    bags.qty = 2;
    bags.unit_price = 45000;
    delivery.description = "Delivery";
    delivery.unit_price = 20000;
    delivery.discount_pct = 10;
    delivery.vat_category = "exempt";
    in.lines = {bags, delivery};
    Id rid = add_recurring_document("Invoice", in, 10);
    auto listed = list_recurring();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, "Invoice");
    EXPECT_EQ(listed[0].contact_id, shop);
    EXPECT_EQ(listed[0].amount, 106200 + 18000);
    EXPECT_EQ(recurring_lines(rid), in.lines);

    set_now("2026-06-12");
    EXPECT_EQ(apply_recurring("amina"), 1);
    auto docs = open_documents("Invoice");
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].doc_date, "2026-06-10");
    EXPECT_EQ(docs[0].memo, "Weekly flour (recurring)");
    EXPECT_EQ(docs[0].total, 124200);
    EXPECT_EQ(document_lines(docs[0].id).size(), 2u);
    EXPECT_EQ(items()[0].qty, 1);
    // next month one bag is left: the invoice is refused whole and the month stays open
    set_now("2026-07-12");
    EXPECT_THROW(apply_recurring("amina"), Error);
    EXPECT_EQ(open_documents("Invoice").size(), 1u);
    EXPECT_EQ(last_applied(rid), "2026-06");

    // refused when made as the document would be
    DocumentInput bad = in;
    bad.lines[0].qty = -1;
    EXPECT_THROW(add_recurring_document("Invoice", bad), Error);
    EXPECT_THROW(add_recurring_document("Quote", in), Error);
    EXPECT_EQ(list_recurring().size(), 1u);
    delete_recurring(rid);
    EXPECT_TRUE(recurring_lines(rid).empty());
}
