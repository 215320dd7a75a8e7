#include <functional>
#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

class Payroll : public BookTest {
protected:
    // The table name is pasted into the SQL, since a name cannot be bound as a parameter; the
    // callers here pass fixed literals.
    std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->i("n");
    }
    // Turns a refusal into text that can be compared. A call that throws nothing yields a text
    // that matches none of the expected messages, so a missing refusal fails the comparison. Only
    // core's Error is caught; an exception of an unrelated type passes through and fails the test.
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Payroll, PayslipFiguresForTypicalSalaries) {
    struct Case {
        double gross, lst, paye, nssf_ee, nssf_er, net;
    };
    const Case cases[] = {
        {800000, 0, 142000, 40000, 80000, 618000},
        {500000, 0, 52000, 25000, 50000, 423000},
        {235000, 0, 0, 11750, 23500, 223250},
        {800000, 5000, 140500, 40000, 80000, 614500},  // PAYE on pay less the LST
        {0, 0, 0, 0, 0, 0},
        {333333.33, 0, 9833.33, 16666.67, 33333.33, 306833.33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gross);
        Payslip p = compute_payslip(M(c.gross), M(c.lst));
        EXPECT_EQ(p.gross, M(c.gross));
        EXPECT_EQ(p.lst, M(c.lst));
        EXPECT_EQ(p.paye, M(c.paye));
        EXPECT_EQ(p.nssf_employee, M(c.nssf_ee));
        EXPECT_EQ(p.nssf_employer, M(c.nssf_er));
        EXPECT_EQ(p.net, M(c.net));
    }
}

TEST_F(Payroll, StaffWithoutANameIsRefused) {
    Id id = add_employee("Mary", "Clerk", 400000);
    EXPECT_EQ(error_of([] { add_employee("  "); }), "Enter a name.");
    EXPECT_EQ(error_of([&] { update_employee(id, " ", "Clerk", 1, 0, "", "", "", "", true); }),
              "Enter a name.");
    EXPECT_EQ(employee(id)->name, "Mary");
    EXPECT_EQ(employee(id)->gross_salary, 400000);
    EXPECT_EQ(count("employees"), 1);
    EXPECT_FALSE(employee(id + 1));
}

TEST_F(Payroll, EmployeesAreTrimmedOrderedAndFilteredByActivity) {
    Id z = add_employee("  Zawadi ", "Driver", 300000);
    add_employee("Amos");
    Id m = add_employee("Mary", "Clerk", 400000, 5, "0772", "TIN1", "NS1", "Stanbic");
    update_employee(z, " Zawadi N ", "Driver", 310000, 0, "", "", "", "", false);
    auto active = employees();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].name, "Amos");
    EXPECT_EQ(active[0].gross_salary, 0);
    EXPECT_EQ(active[1].id, m);
    EXPECT_EQ(active[1].bank, "Stanbic");
    auto all = employees(false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].name, "Zawadi N");
    EXPECT_EQ(all[2].gross_salary, 310000);
    EXPECT_EQ(all[2].active, 0);
}

TEST_F(Payroll, BadSalariesAndNamesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { add_employee("Okello", "", 1000, nan); }, "The commission is not a number."},
        {[&] { add_employee("Okello", "", -1000); }, "The salary must not be negative: -1000"},
        {[&] { add_employee("Okello", "", 1000, -5); }, "The commission must not be negative: -5"},
        {[&] { add_employee("Okello", "", 100000000000000); }, "The salary is too large: 100000000000000"},
        {[&] { add_employee(" "); }, "Enter a name."},
        {[&] { add_employee("Okello", "", 1000, 0, "07\x80"); }, "The phone is not valid UTF-8 text."},
        {[&] { update_employee(4242, "Okello", "", 1000, 0, "", "", "", ""); },
         "Employee 4242 does not exist."},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    Id id = add_employee("Okello", "", 800000);
    EXPECT_EQ(error_of([&] { update_employee(id, "Okello", "", -1, 0, "", "", "", ""); }),
              "The salary must not be negative: -1");
    EXPECT_EQ(error_of([&] { run_payroll("2026-03", "", -5); }),
              "The Local Service Tax must not be negative: -5");
    EXPECT_EQ(employees(false).size(), 1u);
    EXPECT_EQ(employees()[0].gross_salary, 800000);
    EXPECT_EQ(run_payroll("2026-03"), 1);
}

TEST_F(Payroll, RunPostsOneJournalAndRowPerEmployeeOnce) {
    add_employee("Okello", "Miller", 800000);
    add_employee("Achieng", "Clerk", 500000);
    Id gone = add_employee("Left", "", 900000);
    update_employee(gone, "Left", "", 900000, 0, "", "", "", "", false);
    EXPECT_EQ(run_payroll("2026-03", "admin"), 2);

    auto rows = q("SELECT * FROM payroll ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].s("employee_name"), "Achieng");
    EXPECT_EQ(rows[1].s("employee_name"), "Okello");
    EXPECT_EQ(rows[1].m("paye").to_double(), 142000);
    EXPECT_EQ(rows[1].m("net").to_double(), 618000);
    EXPECT_EQ(rows[1].m("commission").to_double(), 0);
    EXPECT_EQ(rows[1].s("created_at"), "2026-06-15T10:00:00");

    auto entry_detail = journal_detail(rows[1].i("journal_id"));
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& lines = entry_detail->lines;
    EXPECT_EQ(entry.entry_date, "2026-03-28");
    EXPECT_EQ(entry.memo, "Payroll 2026-03 — Okello");
    EXPECT_EQ(entry.source, "Payroll");
    EXPECT_EQ(entry.created_by, "admin");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].code, "5100");
    EXPECT_EQ(lines[0].debit, 880000);
    EXPECT_EQ(lines[0].description, "Salary + employer NSSF");
    EXPECT_EQ(lines[1].code, "2200");
    EXPECT_EQ(lines[1].credit, 262000);
    EXPECT_EQ(lines[1].description, "PAYE + NSSF");
    EXPECT_EQ(lines[2].code, "2300");
    EXPECT_EQ(lines[2].credit, 618000);
    EXPECT_EQ(lines[2].description, "Net pay");

    EXPECT_EQ(error_of([] { run_payroll("2026-03"); }), "Payroll for 2026-03 is already saved.");
    EXPECT_EQ(count("journal"), 2);
    EXPECT_EQ(count("payroll"), 2);
}

TEST_F(Payroll, LstIsDeductedAndCreditedToLstPayable) {
    add_employee("Okello", "", 800000);
    run_payroll("2026-04", "", 5000);
    auto row = q1("SELECT * FROM payroll");
    EXPECT_EQ(row->m("lst").to_double(), 5000);
    EXPECT_EQ(row->m("paye").to_double(), 140500);
    EXPECT_EQ(row->m("net").to_double(), 614500);
    auto lines = journal_detail(row->i("journal_id"))->lines;
    EXPECT_EQ(lines[1].credit, 260500);
    EXPECT_EQ(lines[2].code, "2250");
    EXPECT_EQ(lines[2].credit, 5000);
    EXPECT_EQ(lines[3].credit, 614500);
}

// A run that pays nobody returns 0 and must not mark the month as saved. Once the volunteer has a
// salary the same month runs, and the intern on zero is still passed over.
TEST_F(Payroll, StaffWithoutSalaryAreSkippedAndTheMonthStaysOpen) {
    Id a = add_employee("Volunteer", "", 0);
    EXPECT_EQ(run_payroll("2026-05"), 0);
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("payroll"), 0);
    update_employee(a, "Volunteer", "", 250000, 0, "", "", "", "");
    add_employee("Intern", "", 0);
    EXPECT_EQ(run_payroll("2026-05"), 1);
    EXPECT_EQ(count("payroll"), 1);
}

TEST_F(Payroll, RefusalsWriteNothing) {
    EXPECT_EQ(error_of([] { run_payroll("2026-03"); }), "Add staff first.");
    add_employee("Okello", "", 800000);
    EXPECT_EQ(error_of([] { run_payroll("2026-3"); }),
              "The period must be a month as YYYY-MM: 2026-3");
    EXPECT_EQ(error_of([] { run_payroll("2026-13"); }),
              "The period must be a month as YYYY-MM: 2026-13");
    // Renames the account's code directly in the table, so that the lookup of 2300 fails while
    // staff and period are both in order.
    ex("UPDATE accounts SET code = '2301' WHERE code = '2300'");
    EXPECT_EQ(error_of([] { run_payroll("2026-03"); }),
              "Payroll accounts (5100/2200/2300) are missing from the chart.");
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("payroll"), 0);
}

TEST_F(Payroll, FailureMidRunUndoesTheWholeRun) {
    add_employee("Achieng", "", 500000);
    add_employee("Okello", "", 800000);
    // A trigger makes the second employee's payroll row fail after its journal is posted.
    ex("CREATE TRIGGER refuse_okello BEFORE INSERT ON payroll WHEN NEW.employee_name = 'Okello' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(run_payroll("2026-03"), DbError);
    // Achieng comes first by name, so her entry and payroll row were already written when Okello's
    // row failed. Zero everywhere shows that one transaction spans the whole run, not one per
    // employee.
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
    EXPECT_EQ(count("payroll"), 0);
}

// Voiding the entry does not reopen the month: the payroll row is still there and a new run is
// refused.
TEST_F(Payroll, VoidingAPayrollJournalKeepsTheMonthSaved) {
    add_employee("Okello", "", 800000);
    run_payroll("2026-03");
    void_journal(q1("SELECT journal_id FROM payroll")->i("journal_id"));
    EXPECT_THROW(run_payroll("2026-03"), Error);
}

// The preview is what the run then posts: the same staff, the same figures, nothing written.
TEST_F(Payroll, PreviewShowsWhatTheRunPostsAndWritesNothing) {
    add_employee("Okello", "", 800000);
    Id achieng = add_employee("Achieng", "", 500000);
    set_employee_tax(achieng, {NON_RESIDENT, PRIMARY_EMPLOYMENT, "", ""});  // her own table
    add_employee("Volunteer", "", 0);
    PayrollPreview before = payroll_preview("2026-03", 5000);
    EXPECT_EQ(before.period, "2026-03");
    EXPECT_FALSE(before.saved);
    ASSERT_EQ(before.staff.size(), 2u);
    EXPECT_EQ(before.staff[0].name, "Achieng");
    EXPECT_EQ(count("journal"), 0);

    EXPECT_EQ(run_payroll("2026-03", "", 5000), 2);
    auto rows = q("SELECT * FROM payroll ORDER BY employee_name");
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Payslip& p = before.staff[i].pay;
        EXPECT_EQ(rows[i].i("employee_id"), before.staff[i].employee_id);
        EXPECT_EQ(employee_payslip(rows[i].i("employee_id"), "2026-03"), p);
    }
    auto sums = q1("SELECT SUM(gross) AS g, SUM(paye) AS p, SUM(nssf_employee) AS e, "
                   "SUM(nssf_employer) AS r, SUM(lst) AS l, SUM(net) AS n FROM payroll");
    EXPECT_EQ(before.totals.gross, 1300000);
    EXPECT_EQ(before.totals.lst, 10000);
    for (auto [total, column] : {std::pair{before.totals.paye, "p"}, {before.totals.nssf_employee, "e"},
                                 {before.totals.nssf_employer, "r"}, {before.totals.net, "n"}})
        EXPECT_EQ(total, sums->m(column)) << column;
    EXPECT_TRUE(payroll_preview("2026-03").saved);
    EXPECT_EQ(error_of([] { payroll_preview("2026-3"); }),
              "The period must be a month as YYYY-MM: 2026-3");
}

// A posted month reads from its payroll row (as paid, whatever changed since); any other
// month is an estimate from today's salary.
TEST_F(Payroll, PayslipIsThePostedRowOrAnEstimate) {
    Id id = add_employee("Okello", "Miller", 800000, 0, "", "TIN9", "NS9");
    run_payroll("2026-03", "", 5000);
    update_employee(id, "Okello P", "Miller", 900000, 0, "", "TIN9", "NS9", "");
    PayslipRecord posted = payslip(id, "2026-03");
    EXPECT_TRUE(posted.posted);
    EXPECT_EQ(posted.name, "Okello");
    EXPECT_EQ(posted.tin, "TIN9");
    EXPECT_EQ(posted.nssf_no, "NS9");
    EXPECT_EQ(posted.pay, payslip_for("2026-03", 800000, 5000));  // as the run worked it
    PayslipRecord estimate = payslip(id, "2026-04");
    EXPECT_FALSE(estimate.posted);
    EXPECT_EQ(estimate.name, "Okello P");
    EXPECT_EQ(estimate.pay, payslip_for("2026-04", 900000));
    EXPECT_EQ(error_of([&] { payslip(id + 7, "2026-04"); }),
              "Employee " + std::to_string(id + 7) + " does not exist.");
}

TEST_F(Payroll, HistoryIsNewestPeriodFirstThenNewestRow) {
    add_employee("Achieng", "", 500000);
    add_employee("Okello", "", 800000);
    run_payroll("2026-02");
    run_payroll("2026-01");
    auto h = payroll_history();
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].period, "2026-02");
    EXPECT_EQ(h[0].employee_name, "Okello");
    EXPECT_EQ(h[1].employee_name, "Achieng");
    EXPECT_EQ(h[3].period, "2026-01");
    EXPECT_EQ(payroll_history(1).size(), 1u);
}

TEST_F(Payroll, CommissionCreatesItsAccountOnceAndPostsTheMemo) {
    Id emp = add_employee("Okello");
    Id j1 = record_commission("2026-05-02", emp, 50000, acc("1000"));
    ASSERT_TRUE(account_by_code("5150"));
    EXPECT_EQ(account_by_code("5150")->name, "Commissions");
    EXPECT_EQ(account_by_code("5150")->type, "Expense");
    EXPECT_EQ(account_by_code("5150")->subtype, "Operating Expense");
    auto entry_detail = journal_detail(j1);
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& lines = entry_detail->lines;
    EXPECT_EQ(entry.memo, "Commission — Okello");
    EXPECT_EQ(entry.source, "Commission");
    EXPECT_EQ(lines[0].code, "5150");
    EXPECT_EQ(lines[0].debit, 50000);
    EXPECT_EQ(lines[0].description, "Commission — Okello");
    EXPECT_EQ(lines[1].code, "1000");

    Id j2 = record_commission("2026-05-09", emp, 20000, acc("1010"), "May bonus", "mary");
    auto second = journal_detail(j2);
    EXPECT_EQ(second->entry.memo, "May bonus");
    EXPECT_EQ(second->entry.created_by, "mary");
    EXPECT_EQ(second->lines[1].description, "May bonus");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM accounts WHERE code = '5150'")->i("n"), 1);
    EXPECT_EQ(count("payroll"), 0);
}

TEST_F(Payroll, RefusedCommissionLeavesNoNewAccount) {
    Id emp = add_employee("Okello");
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { record_commission("2026-05-02", emp, 0, acc("1000")); },
         "The amount must be greater than zero: 0"},
        {[&] { record_commission("2026-05-02", emp, -10, acc("1000")); },
         "The amount must be greater than zero: -10"},
        {[&] { record_commission("2026-05-02", 9999, 10, acc("1000")); },
         "Employee 9999 does not exist."},
        {[&] { record_commission("2026-05-02", emp, 10, acc("5200")); },
         "Account 5200 is not a cash or bank account."},
        {[&] { record_commission("2/5/2026", emp, 10, acc("1000")); },
         "The date must be written YYYY-MM-DD: 2/5/2026"},
    };
    // The checks come after all the refusals, so a new account left behind by a single one of them
    // would show. This covers a bad amount, employee, paying account and date.
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    EXPECT_FALSE(account_by_code("5150"));
    EXPECT_EQ(count("journal"), 0);
}
