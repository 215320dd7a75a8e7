// PAYE, LST and NSSF by the dated tables, with the fact sheet's worked values.
#include "book_fixture.h"
#include "error_text.h"
#include "report_model.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;
using testing_support::error_of;

namespace {

struct PayeCase {
    double chargeable, old_resident, resident_2026, non_resident;
};
// At and around every band edge of the three tables.
const PayeCase PAYE_CASES[] = {
    {0, 0, 0, 0},
    {235000, 0, 0, 23500},
    {235001, 0.10, 0, 23500.10},
    {300000, 6500, 0, 30000},
    {335000, 10000, 0, 33500},
    {335001, 10000.20, 0.20, 33500.20},
    {400000, 23000, 13000, 46500},
    {410000, 25000, 15000, 48500},
    {410001, 25000.30, 15000.25, 48500.30},
    {485000, 47500, 33750, 71000},
    {485001, 47500.30, 33750.30, 71000.30},
    {500000, 52000, 38250, 75500},
    {2000000, 502000, 488250, 525500},
    {10000000, 2902000, 2888250, 2925500},
    {10000001, 2902000.40, 2888250.40, 2925500.40},
    {333333.33, 9833.33, 0, 33333.33},
};

}  // namespace

TEST(PayeTables, MonthPicksTheTableInForce) {
    for (const auto& c : PAYE_CASES) {
        SCOPED_TRACE(c.chargeable);
        auto june = paye_for("2026-06", M(c.chargeable));
        EXPECT_EQ(june.paye, M(c.old_resident));
        EXPECT_EQ(june.table, "paye-resident-opening");
        EXPECT_FALSE(june.indicative);
        auto july = paye_for("2026-07", M(c.chargeable));
        EXPECT_EQ(july.paye, M(c.resident_2026));
        EXPECT_EQ(july.table, "paye-resident-2026-07");
        EXPECT_FALSE(july.indicative);
        EXPECT_EQ(paye_for("2027-03", M(c.chargeable)).paye, M(c.resident_2026));
        // the non-resident table is the same both sides of July 2026, but unconfirmed after
        auto nr_june = paye_for("2026-06", M(c.chargeable), NON_RESIDENT);
        auto nr_july = paye_for("2026-07", M(c.chargeable), NON_RESIDENT);
        EXPECT_EQ(nr_june.paye, M(c.non_resident));
        EXPECT_EQ(nr_july.paye, M(c.non_resident));
        EXPECT_FALSE(nr_june.indicative);
        EXPECT_TRUE(nr_july.indicative);
    }
}

TEST(PayeTables, SecondEmploymentIsThirtyPercentAndFortyAboveTenMillion) {
    const std::tuple<std::string, double, double, bool> cases[] = {
        {"2026-07", 800000, 240000, false},
        {"2026-07", 10000000, 3000000, false},
        {"2026-07", 12000000, 3800000, true},  // 40 % read as on the excess only
        {"2021-06", 12000000, 3600000, false},  // before the 40 % band
    };
    for (const auto& [month, gross, paye, indicative] : cases) {
        SCOPED_TRACE(month + " " + std::to_string(gross));
        for (const char* residency : {RESIDENT, NON_RESIDENT}) {
            auto f = paye_for(month, M(gross), residency, SECONDARY_EMPLOYMENT);
            EXPECT_EQ(f.paye, M(paye));
            EXPECT_EQ(f.indicative, indicative);
        }
    }
}

TEST(PayeTables, BadInputIsRefused) {
    EXPECT_EQ(error_of([] { paye_for("2026-13", 1000); }),
              "The period must be a month as YYYY-MM: 2026-13");
    EXPECT_EQ(error_of([] { paye_for("2026-07", 1000, "tourist"); }),
              "The residency must be \"resident\" or \"non-resident\": tourist");
    EXPECT_EQ(error_of([] { paye_for("2026-07", 1000, RESIDENT, "third"); }),
              "The employment must be \"primary\" or \"secondary\": third");
    EXPECT_EQ(error_of([] { paye_for("2026-07", 1000000000000000); }),
              "The amount is too large: 1000000000000000");
}

TEST(PayeTables, EveryTableIsDatedSourcedAndInOrder) {
    auto all = tax_tables();
    ASSERT_FALSE(all.empty());
    for (const auto& t : all) {
        SCOPED_TRACE(t.id);
        EXPECT_FALSE(t.source.empty());
        EXPECT_FALSE(t.title.empty());
        ASSERT_FALSE(t.bands.empty());
        for (std::size_t i = 1; i < t.bands.size(); ++i) {
            if (t.kind != "nssf" && t.kind != "vat-threshold") {
                EXPECT_LT(t.bands[i - 1].over, t.bands[i].over);
            }
        }
        EXPECT_EQ(tax_table_in_force(t.kind, "2099-12").kind, t.kind);
    }
    EXPECT_EQ(tax_table_in_force("vat-threshold", "2026-06-30").bands[0].amount, 150000000);
    EXPECT_EQ(tax_table_in_force("vat-threshold", "2026-07-01").bands[1].amount, 75000000);
}

// The worked example: LST comes off before PAYE, NSSF does not.
TEST(Payslips, LstInstalmentComesOffBeforePaye) {
    Payslip p = payslip_for("2026-07", 500000, 7500);
    EXPECT_EQ(p.paye, 36000);
    EXPECT_EQ(p.nssf_employee, 25000);
    EXPECT_EQ(p.nssf_employer, 50000);
    EXPECT_EQ(p.net, 500000 - 36000 - 25000 - 7500);
    EXPECT_EQ(p.paye_table, "paye-resident-2026-07");
    EXPECT_EQ(payslip_for("2026-11", 500000).paye, 38250);
}

class PayrollLaw : public BookTest {};

// The calculator: the month's tables and the standing given, with the LST the month takes.
TEST_F(PayrollLaw, PayeCalculatorWorksTheMonthAndStandingAndNamesTheTables) {
    const char* lst_note = "LST by: Local Service Tax, employees (annual, by monthly pay)";
    struct Case {
        const char* month;
        double gross;
        const char* residency;
        const char* employment;
        double paye, lst, net;
        const char* table;
        bool indicative;
        std::string lst_note;
    };
    const Case cases[] = {
        {"2026-06", 500000, RESIDENT, PRIMARY_EMPLOYMENT, 52000, 0, 423000,
         "paye-resident-opening", false, ""},
        {"2026-07", 500000, RESIDENT, PRIMARY_EMPLOYMENT, 36000, 7500, 431500,
         "paye-resident-2026-07", false, lst_note},
        {"2026-11", 500000, RESIDENT, PRIMARY_EMPLOYMENT, 38250, 0, 436750,
         "paye-resident-2026-07", false, ""},
        // the 800,000 to 900,000 LST band is unconfirmed: 20,000 a month, flagged
        {"2026-07", 850000, RESIDENT, PRIMARY_EMPLOYMENT, 137250, 20000, 650250,
         "paye-resident-2026-07", true, std::string(lst_note) + " (indicative)"},
        {"2026-07", 2000000, NON_RESIDENT, PRIMARY_EMPLOYMENT, 518000, 25000, 1357000,
         "paye-non-resident-2026-07", true, lst_note},
        {"2026-11", 800000, RESIDENT, SECONDARY_EMPLOYMENT, 240000, 0, 520000,
         "paye-secondary-2022-10", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.month) + " " + c.residency + " " + c.employment);
        auto r = paye_calculation(c.month, *Money::of(c.gross), c.residency, c.employment);
        EXPECT_EQ(r.paye, *Money::of(c.paye));
        EXPECT_EQ(r.lst, *Money::of(c.lst));
        EXPECT_EQ(r.net, *Money::of(c.net));
        EXPECT_EQ(r.nssf_employer, Money::of(c.gross)->times(0.1));
        EXPECT_EQ(r.paye_table, c.table);
        EXPECT_EQ(r.indicative, c.indicative);
        EXPECT_EQ(r.lst_note, c.lst_note);
        EXPECT_EQ(r.paye_note.rfind("PAYE by: ", 0), 0u);
    }
    // a lump month takes the whole year's amount
    set_lst_rules(LST_LUMP, "09", LST_ON_GROSS);
    EXPECT_EQ(paye_calculation("2026-09", Money::whole(500000)).lst, Money::whole(30000));
    EXPECT_EQ(paye_calculation("2026-07", Money::whole(500000)).lst, Money());
    EXPECT_EQ(error_of([] { paye_calculation("2026-13", Money::whole(1)); }),
              "The period must be a month as YYYY-MM: 2026-13");
    EXPECT_EQ(error_of([] { paye_calculation("2026-07", Money::whole(1), "alien"); }),
              "The residency must be \"resident\" or \"non-resident\": alien");
    EXPECT_EQ(error_of([] { paye_calculation("2026-07", Money::whole(-1)); }),
              "The salary must not be negative: -1");
}

TEST_F(PayrollLaw, JulyPayrollUsesTheNewTableAndSaysSo) {
    Id a = add_employee("Achieng", "Clerk", 500000);
    Id k = add_employee("Kato", "Agronomist", 2000000);
    set_employee_tax(k, {NON_RESIDENT, PRIMARY_EMPLOYMENT, "", "KCCA"});
    run_payroll("2026-06");
    run_payroll("2026-07");
    // July is also the first LST instalment, which comes off before PAYE
    const std::tuple<Id, std::string, Money, std::string, bool> cases[] = {
        {a, "2026-06", 52000, "paye-resident-opening", false},
        {a, "2026-07", 36000, "paye-resident-2026-07", false},
        {k, "2026-06", 525500, "paye-non-resident-opening", false},
        {k, "2026-07", 518000, "paye-non-resident-2026-07", true},
    };
    for (const auto& [emp, month, paye, table, indicative] : cases) {
        SCOPED_TRACE(month);
        Payslip p = employee_payslip(emp, month);
        EXPECT_EQ(p.paye, paye);
        EXPECT_EQ(p.paye_table, table);
        EXPECT_EQ(p.indicative, indicative);
        EXPECT_EQ(payroll_row(emp, month)->paye_table, table);
    }
    // a month not yet run is estimated by its own table
    EXPECT_EQ(employee_payslip(a, "2026-08").paye, 36000);
    EXPECT_EQ(employee_payslip(a, "2026-11").paye, 38250);
    EXPECT_EQ(employee_tax(k).council, "KCCA");
}

TEST_F(PayrollLaw, EmployeeStandingIsCheckedAndKept) {
    Id e = add_employee("Okello", "", 300000);
    EXPECT_EQ(employee_tax(e), EmployeeTax{});
    EmployeeTax t{RESIDENT, SECONDARY_EMPLOYMENT, " UPDF ", " Gulu City "};
    set_employee_tax(e, t);
    EXPECT_EQ(employee_tax(e), (EmployeeTax{RESIDENT, SECONDARY_EMPLOYMENT, "UPDF", "Gulu City"}));
    EXPECT_EQ(error_of([&] { set_employee_tax(e, {"alien", PRIMARY_EMPLOYMENT, "", ""}); }),
              "The residency must be \"resident\" or \"non-resident\": alien");
    EXPECT_EQ(error_of([&] { set_employee_tax(e, {RESIDENT, "both", "", ""}); }),
              "The employment must be \"primary\" or \"secondary\": both");
    EXPECT_EQ(error_of([&] { set_employee_tax(e + 9, {}); }),
              "Employee " + std::to_string(e + 9) + " does not exist.");
    EXPECT_EQ(employee_tax(e).employment, SECONDARY_EMPLOYMENT);
}

TEST(Lst, AnnualAmountByTheBandOfMonthlyPay) {
    const std::pair<double, double> cases[] = {
        {0, 0},          {100000, 0},     {100001, 5000},  {200000, 5000},
        {200001, 10000}, {450000, 30000}, {600000, 40000}, {600001, 60000},
        {777000, 70000}, {1000000, 90000}, {1000001, 100000}, {25000000, 100000},
    };
    for (const auto& [pay, annual] : cases) EXPECT_EQ(lst_annual("2026-07", M(pay)), M(annual)) << pay;
}

class LstRuns : public BookTest {
protected:
    std::vector<double> deductions(Id emp, const std::vector<std::string>& months) {
        std::vector<double> out;
        for (const auto& m : months) out.push_back(lst_for(emp, m).deduction.to_double());
        return out;
    }
};

TEST_F(LstRuns, FourInstalmentsFromJulyOrOneLumpAndNothingOnceCharged) {
    Id e = add_employee("Achieng", "", 500000);
    const std::vector<std::string> year = {"2026-06", "2026-07", "2026-08", "2026-09",
                                           "2026-10", "2026-11", "2027-06"};
    EXPECT_EQ(deductions(e, year),
              (std::vector<double>{0, 7500, 7500, 7500, 7500, 0, 0}));
    set_lst_rules(LST_LUMP, "09", LST_ON_GROSS);
    EXPECT_EQ(deductions(e, year), (std::vector<double>{0, 0, 0, 30000, 0, 0, 0}));
    // the year's amount already deducted (here all in July) leaves nothing for the rest
    set_lst_rules(LST_INSTALMENTS, "07", LST_ON_GROSS);
    run_payroll("2026-07", "", 30000);
    auto aug = lst_for(e, "2026-08");
    EXPECT_EQ(aug.deduction, 0);
    EXPECT_EQ(aug.note, "LST for this year already charged");
    EXPECT_EQ(lst_for(e, "2027-07").deduction, 7500);  // a new year
    EXPECT_EQ(error_of([] { set_lst_rules("weekly", "07", LST_ON_GROSS); }),
              "LST is taken in \"instalments\" or as a \"lump\": weekly");
    EXPECT_EQ(error_of([] { set_lst_rules(LST_LUMP, "13", LST_ON_GROSS); }),
              "The LST month must be 01 to 12: 13");
}

TEST_F(LstRuns, ExemptStaffAndTheTakeHomeBase) {
    Id e = add_employee("Okello", "", 410000);
    EXPECT_EQ(lst_for(e, "2026-07").annual, 30000);
    set_lst_rules(LST_INSTALMENTS, "07", LST_ON_TAKE_HOME);  // 410,000 less PAYE 15,000
    EXPECT_EQ(lst_for(e, "2026-07").annual, 20000);
    EXPECT_EQ(lst_for(e, "2026-07").deduction, 5000);
    set_employee_tax(e, {RESIDENT, PRIMARY_EMPLOYMENT, "UPDF", ""});
    auto f = lst_for(e, "2026-07");
    EXPECT_EQ(f.deduction, 0);
    EXPECT_EQ(f.note, "Exempt from LST: UPDF");
    // a band the law leaves unconfirmed is flagged
    Id m = add_employee("Mugisha", "", 850000);
    EXPECT_TRUE(lst_for(m, "2026-07").indicative);
    EXPECT_EQ(lst_remit_date("2027-03"), "2026-11-15");
}

// A payslip flags an unconfirmed LST band as it flags PAYE; an amount given by hand names
// no table.
TEST_F(LstRuns, PayslipNamesTheLstTableAndFlagsAnUnconfirmedBand) {
    Id m = add_employee("Mugisha", "", 850000);
    Id a = add_employee("Achieng", "", 500000);
    const char* title = "LST by: Local Service Tax, employees (annual, by monthly pay)";
    EXPECT_EQ(lst_table_note(employee_payslip(m, "2026-07")), std::string(title) + " (indicative)");
    run_payroll("2026-07");
    run_payroll("2026-08", "", 5000);
    const std::tuple<Id, std::string, std::string, bool, std::string> cases[] = {
        {m, "2026-07", "lst-2008", true, std::string(title) + " (indicative)"},
        {a, "2026-07", "lst-2008", false, title},
        {a, "2026-08", "", false, ""},   // given by hand
        {a, "2026-11", "", false, ""},   // no LST that month
    };
    for (const auto& [emp, month, table, indicative, note] : cases) {
        SCOPED_TRACE(month);
        Payslip p = employee_payslip(emp, month);
        EXPECT_EQ(p.lst_table, table);
        EXPECT_EQ(p.lst_indicative, indicative);
        EXPECT_EQ(lst_table_note(p), note);
    }
    EXPECT_TRUE(payroll_row(m, "2026-07")->lst_indicative);
}

TEST_F(LstRuns, JulyRunDeductsTheInstalmentBeforePayeAndPostsItToLstPayable) {
    add_employee("Achieng", "", 500000);
    run_payroll("2026-07");
    run_payroll("2026-11");
    auto july = q1("SELECT * FROM payroll WHERE period = '2026-07'");
    EXPECT_EQ(july->m("lst").to_double(), 7500);
    EXPECT_EQ(july->m("paye").to_double(), 36000);
    EXPECT_EQ(july->m("net").to_double(), 500000 - 36000 - 25000 - 7500);
    auto lines = journal_detail(july->i("journal_id"))->lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].credit, 36000 + 25000 + 50000);
    EXPECT_EQ(lines[2].code, "2250");
    EXPECT_EQ(lines[2].name, "LST Payable");
    EXPECT_EQ(lines[2].credit, 7500);
    auto nov = q1("SELECT * FROM payroll WHERE period = '2026-11'");
    EXPECT_EQ(nov->m("lst").to_double(), 0);
    EXPECT_EQ(nov->m("paye").to_double(), 38250);
    auto dues = payroll_dues("2026-12-01");
    EXPECT_EQ(dues.nssf_month, "2026-11");
    EXPECT_EQ(dues.nssf_due, "2026-12-15");
    EXPECT_EQ(dues.nssf_amount, 75000);
    EXPECT_EQ(dues.lst_year, "2026/2027");
    EXPECT_EQ(dues.lst_amount, 7500);
    EXPECT_EQ(dues.lst_due, "2026-11-15");
}

// July and August 2026 were run before the new table was known: their rows carry the old
// table's PAYE, as the program of the time wrote them.
class Amendment : public BookTest {
protected:
    void old_run(Id emp, const std::string& name, const std::string& period, double gross,
                 double paye) {
        ex("INSERT INTO payroll(employee_id, employee_name, period, gross, paye, nssf_employee, "
           "nssf_employer, lst, net, paye_table) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
           {emp, name, period, *Money::of(gross), *Money::of(paye), *Money::of(gross * 0.05),
            *Money::of(gross * 0.1), *Money::of(gross - paye - gross * 0.05),
            "paye-resident-opening"});
    }
};

TEST_F(Amendment, JulyAndAugustOnTheOldTableAreRefundedInSeptember) {
    struct Staff {
        std::string name;
        double gross, old_paye, due;
    };
    const Staff staff[] = {{"Achieng", 500000, 52000, 38250},
                           {"Kato", 2000000, 502000, 488250},
                           {"Okello", 300000, 6500, 0}};
    std::vector<Id> ids;
    for (const auto& s : staff) {
        ids.push_back(add_employee(s.name, "", M(s.gross)));
        for (const char* m : {"2026-06", "2026-07", "2026-08"})
            old_run(ids.back(), s.name, m, s.gross, std::string(m) == "2026-06"
                                                        ? paye_for("2026-06", M(s.gross)).paye.to_double()
                                                        : s.old_paye);
    }
    auto a = paye_amendment("2026-06", "2026-08");  // June was right: not listed
    ASSERT_EQ(a.lines.size(), 6u);
    EXPECT_EQ(a.lines[0].period, "2026-07");
    EXPECT_EQ(a.lines[0].employee_name, "Achieng");
    EXPECT_EQ(a.lines[0].table_used, "paye-resident-opening");
    EXPECT_EQ(a.lines[0].table_due, "paye-resident-2026-07");
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const auto& s = staff[i % 3];
        SCOPED_TRACE(a.lines[i].employee_name + " " + a.lines[i].period);
        EXPECT_EQ(a.lines[i].employee_name, s.name);
        EXPECT_EQ(a.lines[i].paye_charged, s.old_paye);
        EXPECT_EQ(a.lines[i].paye_due, s.due);
        EXPECT_EQ(a.lines[i].difference, s.old_paye - s.due);
    }
    EXPECT_EQ(a.total_difference, 2 * (13750 + 13750 + 6500));
    EXPECT_EQ(a.outstanding, a.total_difference);

    EXPECT_EQ(run_payroll_with_refunds("2026-09", "admin"), 3);
    auto sept = q1("SELECT * FROM payroll WHERE period = '2026-09' AND employee_name = 'Achieng'");
    EXPECT_EQ(sept->m("paye_refund").to_double(), 27500);
    EXPECT_EQ(sept->m("paye").to_double(), 36000);  // September's own PAYE, after its LST instalment
    EXPECT_EQ(sept->m("net").to_double(), 500000 - 36000 - 25000 - 7500 + 27500);
    auto lines = journal_detail(sept->i("journal_id"))->lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].code, "2200");
    EXPECT_EQ(lines[1].credit, 36000 + 25000 + 50000 - 27500);
    EXPECT_EQ(lines[1].description, "PAYE + NSSF less PAYE refund (amended table)");
    // Okello's refund of 13,000 exceeds what his month owes on PAYE / NSSF Payable
    auto okello = q1("SELECT * FROM payroll WHERE period = '2026-09' AND employee_name = 'Okello'");
    auto ol = journal_detail(okello->i("journal_id"))->lines;
    EXPECT_EQ(ol[1].credit - ol[1].debit, 0 + 15000 + 30000 - 13000);
    EXPECT_EQ(employee_payslip(ids[0], "2026-09").paye_refund, 27500);

    auto after = paye_amendment("2026-07", "2026-08");
    EXPECT_EQ(after.outstanding, 0);
    EXPECT_EQ(after.total_difference, 68000);
    for (const auto& l : after.lines) EXPECT_EQ(l.refunded_in, "2026-09");
    auto audit = q1("SELECT * FROM audit_log WHERE action = 'PAYE refund'");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->s("details"), "2026-09: UGX 68,000 to 3 staff");
    // the next run has nothing left to refund
    run_payroll_with_refunds("2026-10", "admin");
    EXPECT_EQ(q1("SELECT SUM(paye_refund) AS t FROM payroll WHERE period = '2026-10'")->m("t"), 0);
    EXPECT_EQ(error_of([] { paye_amendment("2026-7", ""); }),
              "The period must be a month as YYYY-MM: 2026-7");
}

// Reopening a month run under a table not in force: its rows worked again, the difference
// posted as an adjusting entry, and nothing refunded twice.
TEST_F(Amendment, RecomputingAMonthReworksItsRowsAndPostsTheDifference) {
    Id a = add_employee("Achieng", "", 500000);
    Id o = add_employee("Okello", "", 300000);
    for (const char* m : {"2026-07", "2026-08"}) {
        old_run(a, "Achieng", m, 500000, 52000);
        old_run(o, "Okello", m, 300000, 6500);
    }
    EXPECT_EQ(recompute_payroll("2026-07", "admin"), 2);
    const std::tuple<Id, Money, Money> rows[] = {{a, 38250, 500000 - 25000 - 38250},
                                                   {o, 0, 300000 - 15000}};
    for (const auto& [emp, paye, net] : rows) {
        auto r = payroll_row(emp, "2026-07");
        EXPECT_EQ(r->paye, paye);
        EXPECT_EQ(r->net, net);
        EXPECT_EQ(r->paye_table, "paye-resident-2026-07");
        EXPECT_FALSE(r->indicative);
    }
    // one adjusting entry each: PAYE payable down, net pay owed up, by the difference
    std::vector<std::pair<std::string, Money>> posted;
    for (const auto& j : recent_journals(10)) {
        auto lines = journal_detail(j.entry.id)->lines;
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].code, "2200");
        EXPECT_EQ(lines[0].debit, lines[1].credit);
        EXPECT_EQ(lines[1].code, "2300");
        EXPECT_EQ(j.entry.entry_date, "2026-07-28");
        posted.emplace_back(j.entry.memo, lines[0].debit);
    }
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, Money>>{
                          {"Payroll 2026-07 recomputed — Okello", 6500},
                          {"Payroll 2026-07 recomputed — Achieng", 13750}}));
    EXPECT_EQ(q1("SELECT details FROM audit_log WHERE action = 'Payroll recomputed'")->s("details"),
              "2026-07: 2 staff, PAYE UGX 20,250 less");
    // July is no longer owed back; August is, and once refunded it cannot be recomputed
    auto left = paye_amendment("", "");
    ASSERT_EQ(left.lines.size(), 2u);
    EXPECT_EQ(left.lines[0].period, "2026-08");
    run_payroll_with_refunds("2026-09", "admin");
    EXPECT_EQ(q1("SELECT SUM(paye_refund) AS t FROM payroll WHERE period = '2026-09'")->m("t").to_double(),
              13750 + 6500);
    const std::pair<const char*, std::string> refused[] = {
        {"2026-07", "Every payroll row of 2026-07 was worked by the table in force."},
        {"2026-08", "The PAYE of Achieng for 2026-08 was already refunded with the payroll of 2026-09."},
        {"2026-11", "Payroll for 2026-11 has not been run."},
        {"2026-13", "The period must be a month as YYYY-MM: 2026-13"},
    };
    for (const auto& [month, message] : refused)
        EXPECT_EQ(error_of([m = month] { recompute_payroll(m, "admin"); }), message);
}

TEST_F(PayrollLaw, NssfScheduleListsTheMonthsRowsWithMemberNumbers) {
    add_employee("Achieng", "", 500000, 0, "", "", "NS-001");
    add_employee("Bosco", "", 333333.33_m);
    run_payroll("2026-07");
    auto s = nssf_schedule("2026-07");
    EXPECT_EQ(s.due_date, "2026-08-15");
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0], (NssfScheduleRow{"NS-001", "Achieng", 500000, 25000, 50000, 75000}));
    EXPECT_EQ(s.rows[1].member_no, "");
    EXPECT_EQ(s.rows[1].total, 16666.67 + 33333.33);
    EXPECT_EQ(s.missing_numbers, 1);
    EXPECT_EQ(s.total, 125000);
    EXPECT_EQ(s.gross, 833333.33);
    std::string path = dir() + "/nssf.csv";
    nssf_schedule_csv("2026-07", path);
    EXPECT_EQ(testing_support::read_file(path),
              "Member number,Name,Gross pay,Employee 5%,Employer 10%,Total\r\n"
              "NS-001,Achieng,500000,25000,50000,75000\r\n"
              ",Bosco,333333.33,16666.67,33333.33,50000\r\n");
    EXPECT_TRUE(nssf_schedule("2026-08").rows.empty());
    // the printed schedule is the engine's record of the month named by a month or a day
    for (const char* to : {"2026-07", "2026-07-31"}) {
        Report r = make_report("nssf-schedule", {"", to, "", ""});
        EXPECT_EQ(r.period, "2026-07 · due by 2026-08-15");
        ASSERT_EQ(r.totals.size(), 1u);
        EXPECT_EQ(cell_text(r, r.totals[0], 5), "125,000");
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_EQ(r.notes[0].text, "1 without an NSSF member number: add it on the staff form.");
    }
    EXPECT_EQ(make_report("nssf-schedule", {"", "2026-08", "", ""}).notes.at(0).text,
              "Payroll for 2026-08 has not been run.");
    EXPECT_EQ(error_of([] { make_report("nssf-schedule", {"", "2026-8", "", ""}); }),
              "The period must be a month as YYYY-MM: 2026-8");
}

// The year's LST by each employee's council of residence, the year running July to June.
TEST_F(PayrollLaw, LstByCouncilSumsTheYearsDeductionsPerCouncil) {
    struct Staff {
        const char* name;
        double gross;
        const char* council;
        const char* exempt;
    };
    for (const Staff& s : {Staff{"Achieng", 500000, "KCCA", ""},   // 7,500 a month
                           Staff{"Kato", 1200000, "KCCA", ""},     // 25,000
                           Staff{"Okello", 300000, "Gulu City", ""},  // 2,500
                           Staff{"Nambi", 450000, "", ""},         // 7,500, no council
                           Staff{"Ouma", 600000, "KCCA", "UPDF"}}) {
        Id id = add_employee(s.name, "", M(s.gross));
        set_employee_tax(id, {RESIDENT, PRIMARY_EMPLOYMENT, s.exempt, s.council});
    }
    for (const char* m : {"2026-06", "2026-07", "2026-08", "2027-07"}) run_payroll(m);
    const std::tuple<std::string, std::string, std::vector<LstCouncilRow>, Money> years[] = {
        {"2026-09", "2026/2027",
         {{"Gulu City", 1, Money::whole(5000)}, {"KCCA", 2, Money::whole(65000)},
          {"", 1, Money::whole(15000)}},
         Money::whole(85000)},
        {"2027-07", "2027/2028",
         {{"Gulu City", 1, Money::whole(2500)}, {"KCCA", 2, Money::whole(32500)},
          {"", 1, Money::whole(7500)}},
         Money::whole(42500)},
        {"2026-06", "2025/2026", {}, Money()},
    };
    for (const auto& [month, year, rows, total] : years) {
        SCOPED_TRACE(month);
        LstByCouncil l = lst_by_council(month);
        EXPECT_EQ(l.year, year);
        EXPECT_EQ(l.rows, rows);
        EXPECT_EQ(l.total, total);
        EXPECT_EQ(l.due_date, year.substr(0, 4) + "-11-15");
    }
    // its record: the CSV leaves the total off and the unrecorded council blank
    Report r = make_report("lst-councils", {"", "2026-09-30", "", ""});
    EXPECT_EQ(r.period, "2026/2027 · remit by 2026-11-15");
    std::string path = dir() + "/lst.csv";
    export_csv(path, csv_headings(r), csv_rows(r));
    EXPECT_EQ(testing_support::read_file(path),
              "Council,Staff,LST deducted\r\nGulu City,1,5000.0\r\nKCCA,2,65000.0\r\n,1,15000.0\r\n");
    EXPECT_EQ(cell_text(r, r.sections[0].rows[2], 0), "No council recorded");
    EXPECT_EQ(r.notes.back().text, "Add the council of residence on the staff form.");
    EXPECT_EQ(error_of([] { lst_by_council("2026"); }), "The period must be a month as YYYY-MM: 2026");
}
