#include <functional>
#include <cmath>
#include <limits>

#include "book_fixture.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;

// compute_paye works by this month's table: the book's clock stands at 15 June 2026.
class Paye : public BookTest {};
TEST_F(Paye, ComputePayeTakesThisMonthsTable) {
    const std::pair<double, double> cases[] = {
        {-5, 0},          {0, 0},           {235000, 0},        {235001, 0.10},
        {500000, 52000},  {1000000, 202000}, {10000001, 2902000.40}, {12000000, 3702000},
    };
    for (const auto& [gross, paye] : cases) EXPECT_EQ(compute_paye(M(gross)), paye) << gross;
    set_now("2026-07-01T08:00:00");
    EXPECT_EQ(compute_paye(500000), 38250);
}

class Tax : public BookTest {
protected:
    std::int64_t journals() { return q1("SELECT COUNT(*) AS n FROM journal")->i("n"); }
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    // A credit sale with VAT, as an invoice posts it.
    Id sale(const std::string& date, double net, double vat) {
        return post_journal(date, "Invoice", {{acc("1100"), M(net + vat), 0, ""},
                                              {acc("4000"), 0, M(net), ""},
                                              {acc("2100"), 0, M(vat), ""}},
                            "INV-1", "Sale");
    }
    Id purchase(const std::string& date, double net, double vat) {
        JournalLines lines = {{acc("5020"), M(net), 0, ""}, {acc("2000"), 0, M(net + vat), ""}};
        if (vat) lines.push_back({acc("2100"), M(vat), 0, ""});
        return post_journal(date, "Bill", lines, "B-1", "Purchase");
    }
    RegisteredTax tax_row(const std::string& basis, double rate) {
        return *get_tax(add_tax("T", rate, basis));
    }
};

TEST_F(Tax, RateSettingsDefaultAndMustBeNumbers) {
    EXPECT_EQ(vat_rate(), DEFAULT_VAT_RATE);
    EXPECT_EQ(wht_amount(1000000), 60000);
    EXPECT_EQ(wht_amount(1000000, 0.15), 150000);
    EXPECT_EQ(wht_amount(333.33_m, 0.06), 20);
    set_setting("vat_rate", " 0.16 ");
    set_setting("wht_rate", "0.1");
    EXPECT_EQ(vat_rate(), 0.16);
    EXPECT_EQ(wht_amount(1000), 100);
    set_setting("income_tax_rate", "30%");
    EXPECT_EQ(error_of([] { income_tax_estimate("2026-01-01", "2026-12-31"); }),
              "Setting income_tax_rate is not a number: 30%");
    EXPECT_EQ(income_tax_estimate("2026-01-01", "2026-12-31", 0.25).rate, 0.25);
    set_setting("vat_rate", "");
    EXPECT_EQ(error_of([] { vat_rate(); }), "Setting vat_rate is not a number: ");
}

TEST_F(Tax, VatReturnReadsTheVatAccount) {
    sale("2026-03-10", 3000000, 540000);
    purchase("2026-03-12", 800000, 0);
    sale("2026-04-02", 1000000, 180000);  // outside the period
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{540000, 0, 540000}));

    Id vat = acc("2100");
    Money before = account_balance(vat);
    Id pay = record_vat_payment("2026-03-20", 540000, acc("1010"), "admin");
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{540000, 0, 540000}));
    EXPECT_EQ(account_balance(vat), before - 540000);
    auto entry_detail = journal_detail(pay);
    ASSERT_TRUE(entry_detail);
    const Entry& entry = entry_detail->entry;
    const auto& lines = entry_detail->lines;
    EXPECT_EQ(entry.memo, "VAT payment to URA");
    EXPECT_EQ(entry.source, "VAT Payment");
    EXPECT_EQ(entry.created_by, "admin");
    EXPECT_EQ(lines[0].code, "2100");
    EXPECT_EQ(lines[0].description, "VAT remitted");
    EXPECT_EQ(lines[1].code, "1010");
    EXPECT_EQ(lines[1].credit, 540000);
}

TEST_F(Tax, VoidedEntriesLeaveTheVatReturn) {
    Id inv = sale("2026-03-10", 3000000, 540000);
    void_journal(inv);
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{0, 0, 0}));
}

TEST_F(Tax, InvoicesAndBillsFeedTheVatReturn) {
    Id inv = create_invoice("2026-03-10", std::nullopt, 3000000, acc("4000"), 540000);
    create_bill("2026-03-12", std::nullopt, 800000, acc("5020"));
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{540000, 0, 540000}));
    create_bill("2026-03-14", std::nullopt, 500000, acc("5020"), 90000);
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{540000, 90000, 450000}));
    // create_invoice returns the id of the document, so its journal has to be looked up before it
    // can be voided. Without the invoice only the 90,000 of input VAT remains, and the net turns
    // negative.
    void_journal(q1("SELECT journal_id FROM documents WHERE id = ?", {inv})->i("journal_id"));
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{0, 90000, -90000}));
}

TEST_F(Tax, RefundPositionAddsNothingToTheTotals) {
    sale("2026-03-10", 1000000, 180000);
    purchase("2026-03-11", 2000000, 360000);
    post_journal("2026-03-12", "Rent", {{acc("5200"), 100000, 0, ""}, {acc("1000"), 0, 100000, ""}});
    EXPECT_EQ(vat_return("2026-03-01", "2026-03-31"), (VatReturn{180000, 360000, -180000}));
    EXPECT_EQ(compute_one_tax(tax_row("VAT-net", 0.18), "2026-03-01", "2026-03-31"), 0);
    TaxSummary s = tax_summary("2026-03-01", "2026-03-31");
    EXPECT_EQ(s.vat.net_payable, -180000);
    EXPECT_EQ(s.income_tax.net_profit, 1000000 - 2000000 - 100000);
    EXPECT_EQ(s.income_tax.tax, 0);
    EXPECT_EQ(s.total_indicative, 0);
}

TEST_F(Tax, SummaryAddsVatAndIncomeTax) {
    sale("2026-03-10", 3000000, 540000);
    purchase("2026-03-12", 800000, 0);
    TaxSummary s = tax_summary("2026-03-01", "2026-03-31");
    // Profit leaves the VAT out: 3,000,000 - 800,000 = 2,200,000, and 30% of it is 660,000. With
    // the 540,000 of VAT the total is 1,200,000.
    EXPECT_EQ(s.income_tax, (IncomeTaxEstimate{2200000, 0.3, 660000}));
    EXPECT_EQ(s.total_indicative, 1200000);
}

TEST_F(Tax, MissingVatAccountFailsAndWritesNothing) {
    // The account is found by its code, so renaming it is enough to make it missing even though
    // the row is still there.
    ex("UPDATE accounts SET code = '2101' WHERE code = '2100'");
    const std::string msg = "Account 2100 is missing from the chart.";
    EXPECT_EQ(error_of([] { vat_return("2026-01-01", "2026-12-31"); }), msg);
    EXPECT_EQ(error_of([&] { record_vat_payment("2026-03-20", 1000, acc("1010")); }), msg);
    // A rate of 0 and an empty period do not skip the lookup, so a broken chart is reported
    // instead of a tax of 0.
    EXPECT_EQ(error_of([&] { compute_one_tax(tax_row("VAT-net", 0), "", ""); }), msg);
    EXPECT_EQ(journals(), 0);
}

TEST_F(Tax, BadVatPaymentsAreRefused) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { record_vat_payment("2026-03-20", 0, acc("1010")); },
         "The amount must be greater than zero: 0"},
        {[&] { record_vat_payment("2026-03-20", -10, acc("1010")); },
         "The amount must be greater than zero: -10"},
        {[&] { record_vat_payment("2026-03-20", 10, acc("5200")); },
         "Account 5200 is not a cash or bank account."},
        {[&] { record_vat_payment("2026-03-20", 10, 4242); }, "Account 4242 does not exist."},
        {[&] { record_vat_payment("20.03.2026", 10, acc("1010")); },
         "The date must be written YYYY-MM-DD: 20.03.2026"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(error_of(call), message);
    // The checks come before posting: a bad amount, account or date leaves no half-written entry.
    EXPECT_EQ(journals(), 0);
}

TEST_F(Tax, RegisterRowsByBasis) {
    sale("2026-02-10", 2000000, 360000);
    post_journal("2026-02-11", "Grant", {{acc("1010"), 500000, 0, ""}, {acc("4100"), 0, 500000, ""}});
    post_journal("2026-02-12", "Refund", {{acc("4000"), 100000, 0, ""}, {acc("1000"), 0, 100000, ""}});
    post_journal("2026-02-13", "Fuel", {{acc("5300"), 400000, 0, ""}, {acc("1000"), 0, 400000, ""}});
    for (const char* period : {"2025-12", "2026-01", "2026-02", "2026-03", "2026-04"})
        ex("INSERT INTO payroll(employee_name, period, gross) VALUES ('A', ?, ?)",
           {period, Money::whole(1000000)});

    struct Case {
        const char* basis;
        double rate;
        const char* from;
        const char* to;
        double amount;
    };
    const Case cases[] = {
        {"VAT-net", 0.5, "2026-02-01", "2026-02-28", 360000},
        {"Profit", 0.3, "2026-02-01", "2026-02-28", 600000},
        {"Profit", 0.3, "2026-03-01", "2026-03-31", 0},
        {"Sales", 0.01, "2026-02-01", "2026-02-28", 24000},
        {"Payroll", 0.02, "2026-01-15", "2026-03-02", 60000},
        {"Payroll", 0.02, "2026-02-01", "2026-02-01", 20000},
        {"Payroll", 0.02, "", "2026-01-31", 40000},
        {"Fixed", 100000.004, "2026-02-01", "2026-02-01", 100000},
        {"Fixed", 100000, "2026-01-01", "2026-12-31", 100000},
        {"Manual", 0.06, "2026-01-01", "2026-12-31", 0},
        {"Unheard-of", 0.5, "2026-01-01", "2026-12-31", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.basis) + " " + c.from);
        Id id = add_tax("T", 0);
        if (std::string(c.basis) == "Unheard-of")  // an older book's row
            ex("UPDATE taxes SET basis = ?, rate = ? WHERE id = ?", {c.basis, c.rate, id});
        else if (std::string(c.basis) == "Fixed")
            update_fixed_tax(id, "T", *Money::of(c.rate), "URA");
        else
            update_tax(id, "T", c.rate, c.basis, "URA");
        EXPECT_EQ(compute_one_tax(*get_tax(id), c.from, c.to), c.amount);
    }
}

TEST_F(Tax, SalesBasisIsNotClippedAtZero) {
    post_journal("2026-02-12", "Refund", {{acc("4000"), 100000, 0, ""}, {acc("1000"), 0, 100000, ""}});
    // Refunds larger than sales give a negative amount here, 0.1 × -100,000, whereas the VAT-net
    // and Profit rows stop at zero.
    EXPECT_EQ(compute_one_tax(tax_row("Sales", 0.1), "2026-02-01", "2026-02-28"), -10000);
}

TEST_F(Tax, RegisterEditingAndApplicableTaxes) {
    auto seeded = list_taxes();
    ASSERT_EQ(seeded.size(), 5u);
    EXPECT_EQ(seeded[0].name, "VAT");
    EXPECT_EQ(seeded[4].name, "PAYE");

    Id id = add_tax("  Fuel levy ", 0.02);
    auto row = q1("SELECT * FROM taxes WHERE id = ?", {id});
    EXPECT_EQ(row->s("name"), "Fuel levy");
    EXPECT_EQ(row->s("basis"), "Profit");
    EXPECT_EQ(row->s("authority"), "URA");
    EXPECT_EQ(row->i("active"), 1);
    EXPECT_EQ(error_of([] { add_tax("Bad", 0.1, "Turnover"); }), "Unknown basis");
    EXPECT_EQ(list_taxes().size(), 6u);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(error_of([&] { add_tax("Bad", inf, "Sales"); }), "The rate is not a number.");
    EXPECT_EQ(error_of([&] { update_tax(id, "Fuel levy", std::nan(""), "Profit", "URA"); }),
              "The rate is not a number.");
    EXPECT_EQ(error_of([&] { add_tax("Bad", -0.1, "Sales"); }),
              "The rate must not be negative: -0.1");
    EXPECT_EQ(error_of([&] { add_tax(" ", 0.1, "Sales"); }), "Enter a name.");
    EXPECT_EQ(error_of([&] { add_fixed_tax("Bad", -1); }), "The amount must not be negative: -1");
    EXPECT_EQ(error_of([&] { add_fixed_tax(" ", 1); }), "Enter a name.");
    EXPECT_EQ(error_of([&] { update_fixed_tax(4242, "Dues", 1, "URA"); }), "Tax 4242 does not exist.");
    EXPECT_EQ(error_of([&] { update_tax(4242, "Fuel levy", 0.1, "Profit", "URA"); }),
              "Tax 4242 does not exist.");
    EXPECT_EQ(list_taxes().size(), 6u);
    EXPECT_EQ(q1("SELECT rate FROM taxes WHERE id = ?", {id})->d("rate"), 0.02);

    update_fixed_tax(id, " Market dues ", 50000.5_m, " KCCA ", false);
    row = q1("SELECT * FROM taxes WHERE id = ?", {id});
    EXPECT_EQ(row->d("rate"), 50000.5);  // the column keeps a fixed row's amount
    EXPECT_EQ(get_tax(id)->amount, 50000.5_m);
    EXPECT_EQ(get_tax(id)->rate, 0);
    EXPECT_EQ(tax_rate_text(*get_tax(id)), "50,000.50");
    EXPECT_EQ(row->s("basis"), "Fixed");
    EXPECT_EQ(row->s("name"), "Market dues");
    EXPECT_EQ(row->s("authority"), "KCCA");
    EXPECT_EQ(row->i("active"), 0);
    EXPECT_EQ(list_taxes().size(), 6u);
    EXPECT_EQ(list_taxes(true).size(), 5u);

    auto app = applicable_taxes("2026-01-01", "2026-12-31");
    ASSERT_EQ(app.size(), 5u);
    EXPECT_EQ(app[0], (ApplicableTax{"VAT", "VAT-net", 0.18, "URA", 0, false}));
    EXPECT_EQ(app[2].name, "Withholding Tax (WHT)");
    EXPECT_TRUE(app[2].manual);
    EXPECT_EQ(app[3].authority, "Local Government");
    EXPECT_FALSE(app[3].manual);

    update_fixed_tax(id, "Market dues", 50000, "KCCA");
    app = applicable_taxes("2026-01-01", "2026-12-31");
    ASSERT_EQ(app.size(), 6u);
    EXPECT_EQ(app[5].amount, 50000);

    delete_tax(id);
    EXPECT_EQ(list_taxes().size(), 5u);
}

TEST_F(Tax, EmptiedRegisterIsReseededAtTheNextOpening) {
    add_tax("Extra", 0.1);
    for (const auto& t : list_taxes()) delete_tax(t.id);
    EXPECT_TRUE(list_taxes().empty());
    close_db();
    init_db();
    auto rows = list_taxes();
    ASSERT_EQ(rows.size(), 5u);
    const char* names[] = {"VAT", "Income Tax (Corporation)", "Withholding Tax (WHT)",
                           "Local Service Tax (LST)", "PAYE"};
    const char* bases[] = {"VAT-net", "Profit", "Manual", "Fixed", "Manual"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].basis, bases[i]);
    }
}

TEST_F(Tax, RatesAboveOneAreRefusedAndAFixedRowTakesAnAmount) {
    Id id = add_tax("Levy", 0.02, "Sales");
    const std::string fixed = "A Fixed tax charges an amount, not a rate.";
    struct Case {
        const char* basis;
        double rate;
        std::string want;
    };
    for (const Case& c : {Case{"VAT-net", 18, RATE_AS_FRACTION}, Case{"Profit", 1.01, RATE_AS_FRACTION},
                          Case{"Sales", 30, RATE_AS_FRACTION}, Case{"Payroll", 2, RATE_AS_FRACTION},
                          Case{"Manual", 6, RATE_AS_FRACTION}, Case{"Profit", 1, ""},
                          Case{"Sales", 0.175, ""}, Case{"Fixed", 50000, fixed}, Case{"Fixed", 0.5, fixed}}) {
        EXPECT_EQ(error_of([&] { add_tax("New", c.rate, c.basis); }), c.want) << c.basis << c.rate;
        EXPECT_EQ(error_of([&] { update_tax(id, "Levy", c.rate, c.basis, "URA"); }), c.want)
            << c.basis << c.rate;
    }
    EXPECT_EQ(list_taxes().size(), 5u + 1 + 2);  // the two accepted additions only
}

TEST_F(Tax, SwitchedOffTaxComesBackAndUnknownIdsAreRefused) {
    Id lst = list_taxes()[3].id;
    update_fixed_tax(lst, "Local Service Tax (LST)", 100000, "Local Government");
    set_tax_active(lst, false);
    auto off = applicable_taxes("2026-01-01", "2026-06-30");
    EXPECT_EQ(off.size(), 4u);
    EXPECT_EQ(applicable_total(off), 0);
    EXPECT_EQ(get_tax(lst)->active, 0);
    set_tax_active(lst, true);
    auto on = applicable_taxes("2026-01-01", "2026-06-30");
    EXPECT_EQ(on.size(), 5u);
    EXPECT_EQ(applicable_total(on), 100000);
    EXPECT_FALSE(get_tax(999));
    for (auto fn : std::vector<std::function<void()>>{
             [] { set_tax_active(999, true); }, [] { delete_tax(999); },
             [] { update_tax(999, "X", 0.1, "Profit", "URA"); }})
        EXPECT_EQ(error_of(fn), "Tax 999 does not exist.");
}

TEST_F(Tax, ScreenTotalCountsEveryNonManualRow) {
    sale("2026-02-10", 1000000, 180000);
    add_tax("Turnover levy", 0.01, "Sales");
    add_tax("Per-payment", 0.5, "Manual");
    auto rows = applicable_taxes("2026-01-01", "2026-06-30");
    // VAT 180,000 + income tax 0.3 × 1,000,000 + levy 10,000; manual rows left out.
    EXPECT_EQ(applicable_total(rows), 180000 + 300000 + 10000);
    // The summary takes VAT and income tax only, 180,000 + 300,000, so the levy of 10,000 that was
    // added to the register is in the screen total but not here.
    EXPECT_EQ(tax_summary("2026-01-01", "2026-06-30").total_indicative, 480000);
}

TEST_F(Tax, WhtRateOutsideZeroToOneIsRefused) {
    // NaN compares false with both limits, so a check written as below 0 or above 1 would let it
    // through; the test keeps the check in a form that catches it.
    for (double rate : {-0.01, 1.5, 6.0, std::nan("")})
        EXPECT_EQ(error_of([&] { wht_amount(1000, rate); }),
                  "The WHT rate must lie between 0% and 100%.")
            << rate;
    set_setting("wht_rate", "6");
    // A rate from the settings goes through the same range check as one passed in: 6 typed for 6%
    // is refused, not read as 600%.
    EXPECT_EQ(error_of([] { wht_amount(1000); }), "The WHT rate must lie between 0% and 100%.");
    // Both limits are allowed, and a rate of 0 counts as given: were it taken for a missing one,
    // the setting of 6 would be read and refused.
    EXPECT_EQ(wht_amount(1000, 0), 0);
    EXPECT_EQ(wht_amount(1000, 1), 1000);
}
