#include <fstream>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Reconcile : public BookTest {
protected:
    std::string statement(const std::string& content) {
        std::string path = dir() + "/statement.csv";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A bank line of `amount` (positive: money in) on `date`; returns the line id.
    Id bank_line(const std::string& date, double amount, const std::string& memo = "m") {
        Id jid = amount >= 0 ? record_income(date, M(amount), acc("4010"), acc("1010"), memo)
                             : record_expense(date, M(-amount), acc("5900"), acc("1010"), memo);
        return q1("SELECT id FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                  {jid, acc("1010")})
            ->i("id");
    }
    std::vector<Id> open_ids(const std::string& date_to = "") {
        std::vector<Id> ids;
        for (const auto& r : unreconciled_lines(acc("1010"), date_to)) ids.push_back(r.line_id);
        return ids;
    }
    int reconciled(Id line) {
        return static_cast<int>(
            q1("SELECT reconciled FROM journal_lines WHERE id = ?", {line})->i("reconciled"));
    }
};

TEST(IsoDates, ReadsCalendarAndWeekForms) {
    // Pads month and day to two digits, since an unpadded date such as 2026-3-10 is refused.
    auto day = [](int y, int m, int d) { return *_iso_day(
        std::to_string(y) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-" +
        (d < 10 ? "0" : "") + std::to_string(d)); };
    // Days are counted from this date. Its number is 0, so a caller must ask whether there is a
    // value at all and not whether the number is zero.
    EXPECT_EQ(_iso_day("1970-01-01"), 0);
    EXPECT_EQ(_iso_day("2026-03-10"), _iso_day("20260310"));
    EXPECT_EQ(_iso_day("2026-03-04"), *_iso_day("2026-03-10") - 6);
    EXPECT_EQ(_iso_day("2024-03-01"), *_iso_day("2024-02-28") + 2);  // leap year
    // Weeks follow ISO 8601: they begin on Monday and may belong to another year than their days.
    // Week 1 of 2026 starts on 2025-12-29, and a week without a weekday stands for its Monday. Day
    // 7 of week 53 of 2020 is 2021-01-03.
    struct {
        const char* week;
        int y, m, d;
    } weeks[] = {
        {"2026-W10-3", 2026, 3, 4},  {"2026W103", 2026, 3, 4},   {"2026-W01", 2025, 12, 29},
        {"2026W01", 2025, 12, 29},   {"2020-W53-7", 2021, 1, 3}, {"2009-W01-1", 2008, 12, 29},
        {"2027-W52-7", 2028, 1, 2},
    };
    for (const auto& w : weeks) EXPECT_EQ(_iso_day(w.week), day(w.y, w.m, w.d)) << w.week;
    // The list holds near misses: days and weeks that do not exist, such as week 53 of 2027, a mix
    // of the dashed and the compact form, missing zeros, and a date with a time after it.
    for (const char* bad : {"10/03/2026", "2026-02-30", "2025-02-29", "2026-13-01", "2026-3-10",
                            "2026-0310", "2026-W54-1", "2027-W53-1", "2026-W10-8", "2026-W00-1",
                            "2026-W1", "0000-01-01", "", "yesterday", "2026-03-10T10:00"})
        EXPECT_FALSE(_iso_day(bad)) << bad;
}

TEST_F(Reconcile, OpenLinesLeaveOutVoidedAndTickedLines) {
    Id late = bank_line("2026-03-20", 300);
    Id early = bank_line("2026-03-01", 100, "early");
    Id voided = bank_line("2026-03-05", 200);
    void_journal(q1("SELECT journal_id FROM journal_lines WHERE id = ?", {voided})->i("journal_id"));
    Id ticked = bank_line("2026-03-06", -50);
    record_income("2026-03-02", 999, acc("4010"), acc("1000"));  // another account
    mark_reconciled({ticked});
    EXPECT_EQ(open_ids(), (std::vector<Id>{early, late}));
    EXPECT_EQ(open_ids("2026-03-19"), (std::vector<Id>{early}));
    auto first = unreconciled_lines(acc("1010")).front();
    EXPECT_EQ(first.entry_date, "2026-03-01");
    EXPECT_EQ(first.memo, "early");
    EXPECT_EQ(first.debit, 100);
    EXPECT_EQ(first.credit, 0);

    mark_reconciled({ticked}, false);
    EXPECT_EQ(open_ids(), (std::vector<Id>{early, ticked, late}));
    ex("UPDATE journal_lines SET reconciled = NULL WHERE id = ?", {late});  // empty is open
    EXPECT_EQ(open_ids(), (std::vector<Id>{early, ticked, late}));
    mark_reconciled({voided}, false);
    EXPECT_EQ(open_ids().size(), 3u);  // a voided line stays out whatever its flag
}

TEST_F(Reconcile, WorkedExampleMatchesTwoOfThree) {
    Id in = bank_line("2026-03-25", 2000000);
    Id fuel = bank_line("2026-03-06", -250000);
    // The transfer is two days later on the statement than in the book and still matches. The bank
    // charge has no counterpart in the book and is handed back as unmatched.
    auto result = import_bank_statement(acc("1010"), statement("date,description,amount\n"
                                                                 "2026-03-27,Transfer in,2000000\n"
                                                                 "2026-03-06,Fuel,-250000\n"
                                                                 "2026-03-30,Bank charge,-15000\n"));
    EXPECT_EQ(result.statement_rows, 3);
    EXPECT_EQ(result.matched, 2);
    EXPECT_EQ(result.unmatched, (std::vector<StatementRow>{{"2026-03-30", "Bank charge", -15000}}));
    EXPECT_EQ(reconciled(in), 1);
    EXPECT_EQ(reconciled(fuel), 1);
    EXPECT_TRUE(open_ids().empty());
    EXPECT_EQ(result.matched_lines, (std::vector<Id>{in, fuel}));  // in the statement's order
}

TEST_F(Reconcile, ReconciledLinesListTheTickedOnesToUntick) {
    Id a = bank_line("2026-03-02", 100, "a");
    Id b = bank_line("2026-03-01", -40, "b");
    Id c = bank_line("2026-03-03", 70);
    Id voided = bank_line("2026-03-04", 5);
    mark_reconciled({a, b, voided});
    void_journal(q1("SELECT journal_id FROM journal_lines WHERE id = ?", {voided})->i("journal_id"));
    auto ticked = reconciled_lines(acc("1010"));
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0].line_id, b);  // by date
    EXPECT_EQ(ticked[0].memo, "b");
    EXPECT_EQ(ticked[0].credit, 40);
    EXPECT_EQ(ticked[1].line_id, a);
    EXPECT_TRUE(reconciled_lines(acc("1000")).empty());
    mark_reconciled({a}, false);
    EXPECT_EQ(open_ids(), (std::vector<Id>{a, c}));
}

// Marking is all or nothing: a failure on one line leaves every line as it was.
TEST_F(Reconcile, MarkingIsAllOrNothing) {
    Id a = bank_line("2026-03-01", 100);
    Id b = bank_line("2026-03-02", 200);
    // The trigger refuses the change for line b alone. Line a comes before it in the call, and
    // must still read 0 afterwards.
    ex("CREATE TRIGGER no_b AFTER UPDATE OF reconciled ON journal_lines WHEN NEW.id = " +
       std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(mark_reconciled({a, b}), DbError);
    EXPECT_EQ(reconciled(a), 0);
    EXPECT_EQ(open_ids(), (std::vector<Id>{a, b}));
}

// One book line and one statement row, with the expected outcome. The name also becomes part of
// the test's name, so it has to be unique and made of letters, digits and underscores.
struct MatchCase {
    const char* name;
    std::string book_date;
    double book_amount;
    std::string row;  // date,description,amount
    bool matches;
};
// GoogleTest finds this function by the type of its argument and prints the name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the existing fixture, so the helpers for bank lines and statements can be
// used unchanged.
class ReconcileMatch : public Reconcile, public testing::WithParamInterface<MatchCase> {};

TEST_P(ReconcileMatch, AmountWithinACentAndDateWithinFiveDays) {
    const auto& c = GetParam();
    Id line = bank_line(c.book_date, c.book_amount);
    auto result = import_bank_statement(acc("1010"), statement("date,description,amount\n" + c.row + "\n"));
    EXPECT_EQ(result.statement_rows, 1);
    EXPECT_EQ(result.matched, c.matches ? 1 : 0);
    EXPECT_EQ(reconciled(line), c.matches ? 1 : 0);
}

// The date cases sit on both sides of the limit: the 15th is five days from the 10th and matches,
// the 16th is six and does not. 27 February to 4 March is also five days. A date that is not in
// ISO form cannot be compared, so that row matches by amount alone, even against a book date
// months away. Amounts with thousands separators are quoted because the comma also parts the
// columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileMatch,
    testing::Values(
        MatchCase{"within_a_cent", "2026-03-10", 1000000, "2026-03-10,x,\"1,000,000.004\"", true},
        MatchCase{"two_cents_off", "2026-03-10", 1000000, "2026-03-10,x,\"1,000,000.02\"", false},
        MatchCase{"five_days_after", "2026-03-10", 500, "2026-03-15,x,500", true},
        MatchCase{"five_days_before", "2026-03-10", 500, "2026-03-05,x,500", true},
        MatchCase{"six_days_after", "2026-03-10", 500, "2026-03-16,x,500", false},
        MatchCase{"across_a_month_end", "2026-02-27", 500, "2026-03-04,x,500", true},
        MatchCase{"basic_form_date", "2026-03-10", 500, "20260314,x,500", true},
        MatchCase{"week_date", "2026-03-10", 500, "2026-W11-7,x,500", true},  // 2026-03-15
        MatchCase{"week_date_too_far", "2026-03-10", 500, "2026-W12-1,x,500", false},
        MatchCase{"day_month_year_amount_alone", "2026-01-01", 500, "10/03/2026,x,500", true},
        MatchCase{"money_out_sign", "2026-03-10", -500, "2026-03-10,x,-500", true},
        MatchCase{"wrong_sign", "2026-03-10", -500, "2026-03-10,x,500", false},
        MatchCase{"plus_sign_and_blanks", "2026-03-10", 500, "2026-03-10,x,  +500  ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reconcile, FirstFitInFileOrderAndEachLineOnce) {
    Id a = bank_line("2026-03-01", 50000);
    Id b = bank_line("2026-03-09", 50000);
    // the first row takes the earliest suitable line although the second row fits it better
    auto result = import_bank_statement(acc("1010"), statement("date,description,amount\n"
                                                                 "2026-03-05,first,50000\n"
                                                                 "2026-03-01,second,50000\n"
                                                                 "2026-03-05,third,50000\n"));
    // Row one is four days from both lines and takes the earlier, a. Row two would fit a exactly,
    // but a is gone and b is eight days away. Row three is four days from b and takes it.
    EXPECT_EQ(result.matched, 2);
    EXPECT_EQ(reconciled(a), 1);
    EXPECT_EQ(reconciled(b), 1);
    EXPECT_EQ(result.unmatched, (std::vector<StatementRow>{{"2026-03-01", "second", 50000}}));
}

// A ticked line is used up, so a repeated row is reported as unmatched and does not count twice.
TEST_F(Reconcile, TwoRowsForOneLine) {
    bank_line("2026-03-01", 50000);
    auto result = import_bank_statement(
        acc("1010"), statement("date,description,amount\n2026-03-01,a,50000\n2026-03-01,b,50000\n"));
    EXPECT_EQ(result.matched, 1);
    EXPECT_EQ(result.unmatched, (std::vector<StatementRow>{{"2026-03-01", "b", 50000}}));
}

// Column names are case-sensitive. The byte order mark in the first file is written as a separate
// literal because the A after it is a hexadecimal digit and would otherwise be read as part of the
// escape.
TEST_F(Reconcile, ColumnsByExactNameAndUnreadableAmountsSkipped) {
    // The entry balances through its other two lines, 5 against 5, and leaves a line of zero on
    // the bank for a row that reads 0 to match.
    Id zero = post_journal("2026-03-01", "zero line",
                           {{acc("1010"), 0, 0, ""}, {acc("1000"), 5, 0, ""}, {acc("4010"), 0, 5, ""}});
    Id zero_line = q1("SELECT id FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                      {zero, acc("1010")})->i("id");
    Id five = bank_line("2026-03-01", 5);
    // "Amount" in capitals is not the amount column: every amount reads 0
    auto caps = import_bank_statement(
        acc("1010"), statement("\xEF\xBB\xBF" "Amount,description,date\n5,a,2026-03-01\n\n5,b,2026-03-01\n"));
    // The blank line in the file is not counted. The first row takes the zero line, and the second
    // finds no other line of zero.
    EXPECT_EQ(caps.statement_rows, 2);
    EXPECT_EQ(caps.matched, 1);
    EXPECT_EQ(reconciled(zero_line), 1);
    EXPECT_EQ(reconciled(five), 0);
    EXPECT_EQ(caps.unmatched, (std::vector<StatementRow>{{"2026-03-01", "b", 0}}));

    auto skipped = import_bank_statement(
        acc("1010"), statement("extra,amount\nq,abc\nq,\nq,inf\nq,5\n"));
    // Text, an empty amount and infinity are not usable amounts. Those rows are left out of the
    // count as well as the matching, which leaves the row of 5.
    EXPECT_EQ(skipped.statement_rows, 1);
    EXPECT_EQ(skipped.matched, 1);  // no dates: amount alone
    EXPECT_EQ(reconciled(five), 1);
}

TEST_F(Reconcile, BadFilesFailAndTickNothing) {
    Id line = bank_line("2026-03-01", 100);
    // An unclosed quote and a byte that is not valid UTF-8. Both rows carry the date and amount of
    // the open line, so it would be ticked if the import went on regardless.
    for (const char* text : {"date,description,amount\n2026-03-01,\"open,100\n",
                             "date,description,amount\n2026-03-01,caf\xE9,100\n"})
        EXPECT_THROW(import_bank_statement(acc("1010"), statement(text)), Error);
    EXPECT_THROW(import_bank_statement(acc("1010"), dir() + "/absent.csv"), Error);
    EXPECT_EQ(reconciled(line), 0);
}

TEST_F(Reconcile, VoidedLinesAreNeverMatched) {
    // Same date and amount as the statement row, so being voided is the one thing that keeps it
    // from matching.
    Id line = bank_line("2026-03-01", 100);
    void_journal(q1("SELECT journal_id FROM journal_lines WHERE id = ?", {line})->i("journal_id"));
    auto result = import_bank_statement(acc("1010"), statement("date,description,amount\n2026-03-01,x,100\n"));
    EXPECT_EQ(result.matched, 0);
    EXPECT_EQ(reconciled(line), 0);
}
