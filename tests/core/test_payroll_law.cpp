// PAYE, LST and NSSF by the dated tables, with the fact sheet's worked values.
#include "book_fixture.h"
#include "error_text.h"
#include "store.h"

using namespace core;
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
        auto june = paye_for("2026-06", c.chargeable);
        EXPECT_EQ(june.paye, c.old_resident);
        EXPECT_EQ(june.table, "paye-resident-opening");
        EXPECT_FALSE(june.indicative);
        auto july = paye_for("2026-07", c.chargeable);
        EXPECT_EQ(july.paye, c.resident_2026);
        EXPECT_EQ(july.table, "paye-resident-2026-07");
        EXPECT_FALSE(july.indicative);
        EXPECT_EQ(paye_for("2027-03", c.chargeable).paye, c.resident_2026);
        // the non-resident table is the same both sides of July 2026, but unconfirmed after
        auto nr_june = paye_for("2026-06", c.chargeable, NON_RESIDENT);
        auto nr_july = paye_for("2026-07", c.chargeable, NON_RESIDENT);
        EXPECT_EQ(nr_june.paye, c.non_resident);
        EXPECT_EQ(nr_july.paye, c.non_resident);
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
            auto f = paye_for(month, gross, residency, SECONDARY_EMPLOYMENT);
            EXPECT_EQ(f.paye, paye);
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
    EXPECT_EQ(error_of([] { paye_for("2026-07", 1e15); }),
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

TEST_F(PayrollLaw, JulyPayrollUsesTheNewTableAndSaysSo) {
    Id a = add_employee("Achieng", "Clerk", 500000);
    Id k = add_employee("Kato", "Agronomist", 2000000);
    set_employee_tax(k, {NON_RESIDENT, PRIMARY_EMPLOYMENT, "", "KCCA"});
    run_payroll("2026-06");
    run_payroll("2026-07");
    const std::tuple<Id, std::string, double, std::string, bool> cases[] = {
        {a, "2026-06", 52000, "paye-resident-opening", false},
        {a, "2026-07", 38250, "paye-resident-2026-07", false},
        {k, "2026-06", 525500, "paye-non-resident-opening", false},
        {k, "2026-07", 525500, "paye-non-resident-2026-07", true},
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
    EXPECT_EQ(employee_payslip(a, "2026-08").paye, 38250);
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
