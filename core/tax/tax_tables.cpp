// Every dated table of Ugandan payroll and tax law the engine applies, each with its source.
// A new year's table is one more entry here (with its effective date): the engine picks the
// one in force by the pay month or the document's date. Amounts are whole shillings; rates
// are in 1/10,000 (2000 is 20 %).
#include "tax/tax_tables.h"

#include <algorithm>
#include <cmath>

#include "store/store.h"

namespace core::tables {

namespace {

constexpr const char* URA_PAYE_RATES =
    "URA, \"PAYE rates\", ura.go.ug/en/domestic-taxes/paye-rates/ (start date not given: "
    "the opening table; annual nil threshold 2,820,000)";
constexpr const char* PAYE_AMENDMENT_2026 =
    "Income Tax (Amendment) Act 2026, in force 1 July 2026 (assented 20 August 2026), as "
    "reported from URA's notices of 7 and 23 September 2026 (ura.go.ug/en/changes-to-paye-"
    "return-form-following-the-income-tax-amendment-act-2026/; ura.go.ug/en/download/tax-"
    "amendments-fy-2026-2027/); annual form 4,020,000 nil";
constexpr const char* LST_SOURCE =
    "Local Governments (Amendment) (No. 2) Act 2008 (Act 8 of 2008, in force 7 July 2008), "
    "Fifth Schedule Part II of the Local Governments Act Cap. 138, as given by KCCA's LST FAQ "
    "(June 2014) and iras.go.ug; the 700,000 to 1,000,000 rows from the 2008 press and "
    "payroll software only";
constexpr const char* PRESUMPTIVE_SOURCE =
    "Income Tax Act, consolidated 23 December 2024 (ulii.org/akn/ug/act/1997/11/"
    "eng@2024-12-23), as tabulated by payroll software; reported unchanged for 2026/27; "
    "band edges read as exceeding ... not exceeding";

const std::vector<Table> TABLES = {
    // ---------------------------------------------------------------- PAYE, monthly
    {PAYE_RESIDENT, "paye-resident-opening", "", "PAYE, resident individuals", URA_PAYE_RATES,
     false,
     {{0, 0, 0}, {235000, 0, 1000}, {335000, 10000, 2000}, {410000, 25000, 3000}},
     0, 10000000, 1000},
    {PAYE_RESIDENT, "paye-resident-2026-07", "2026-07-01",
     "PAYE, resident individuals, from 1 July 2026", PAYE_AMENDMENT_2026, false,
     {{0, 0, 0}, {335000, 0, 2000}, {410000, 15000, 2500}, {485000, 33750, 3000}},
     0, 10000000, 1000},
    {PAYE_NON_RESIDENT, "paye-non-resident-opening", "", "PAYE, non-resident individuals",
     URA_PAYE_RATES, false,
     {{0, 0, 1000}, {335000, 33500, 2000}, {410000, 48500, 3000}}, 0, 10000000, 1000},
    // No word either way on the non-resident table after the 2026 amendment: the same
    // bands, flagged.
    {PAYE_NON_RESIDENT, "paye-non-resident-2026-07", "2026-07-01",
     "PAYE, non-resident individuals, from 1 July 2026",
     "URA \"PAYE rates\" table kept: no official word on non-residents in the 2026 amendment",
     true, {{0, 0, 1000}, {335000, 33500, 2000}, {410000, 48500, 3000}}, 0, 10000000, 1000},
    {PAYE_SECONDARY, "paye-secondary-opening", "", "PAYE, secondary employment (flat 30 %)",
     URA_PAYE_RATES, false, {{0, 0, 3000}}},
    // 40 % above 10,000,000 a month, read as 30 % plus the 10 % surcharge on the excess
    // (whether it is 40 % of the whole is unsettled: flagged).
    {PAYE_SECONDARY, "paye-secondary-2022-10", "2022-10-04",
     "PAYE, secondary employment (30 %, 40 % above 10,000,000)",
     "PAYE return template adjusted 4 October 2022, as reported by KPMG (kpmg.com/ke/en/home/"
     "insights/2022/10/uganda-adjustment-of-the-paye-filing-template-for-secondary-"
     "employment-income.html) and the Monitor, 13 October 2022",
     false, {{0, 0, 3000}}, 0, 10000000, 1000, true},
    // ---------------------------------------------------------------- Local Service Tax
    // Annual amount by the band of monthly pay (base); paid in four instalments.
    {LST, "lst-2008", "", "Local Service Tax, employees (annual, by monthly pay)", LST_SOURCE,
     false,
     {{0, 0, 0},
      {100000, 5000, 0},
      {200000, 10000, 0},
      {300000, 20000, 0},
      {400000, 30000, 0},
      {500000, 40000, 0},
      {600000, 60000, 0},
      {700000, 70000, 0, true},
      {800000, 80000, 0, true},
      {900000, 90000, 0, true},
      {1000000, 100000, 0}}},
    // ---------------------------------------------------------------- NSSF
    // bands[0].rate is the employee's share, bands[1].rate the employer's, of gross pay.
    {NSSF, "nssf-opening", "", "NSSF contributions (employee 5 %, employer 10 % of gross)",
     "NSSF membership page (nssfug.org/about-us/membership/) as quoted; due by the 15th of "
     "the following month; every employer from 7 January 2022 (NSSF (Amendment) Act 2022 "
     "s.7(2))",
     false, {{0, 0, 500}, {0, 0, 1000}}},
    // ---------------------------------------------------------------- VAT registration
    // bands[0].base is the threshold for a year's turnover, bands[1].base for 3 months'.
    {VAT_THRESHOLD, "vat-threshold-opening", "", "VAT registration threshold",
     "VAT Act Cap. 349, s.7 as in force to 30 June 2026", false,
     {{0, 150000000, 0}, {0, 37500000, 0}}},
    {VAT_THRESHOLD, "vat-threshold-2026-07", "2026-07-01",
     "VAT registration threshold, from 1 July 2026",
     "VAT (Amendment) Act 2026, Act 14 of 2026 (ulii.org/akn/ug/act/2026/14/eng@2026-06-05); "
     "URA notice of 30 October 2026",
     false, {{0, 300000000, 0}, {0, 75000000, 0}}},
    // ---------------------------------------------------------------- presumptive tax
    {PRESUMPTIVE_RECORDS, "presumptive-records-2024", "",
     "Presumptive income tax, annual turnover up to 150,000,000, with records",
     PRESUMPTIVE_SOURCE, true,
     {{0, 0, 0}, {10000000, 0, 40}, {30000000, 80000, 50}, {50000000, 180000, 60},
      {80000000, 360000, 70}},
     150000000},
    {PRESUMPTIVE_NO_RECORDS, "presumptive-no-records-2024", "",
     "Presumptive income tax, annual turnover up to 150,000,000, without records",
     PRESUMPTIVE_SOURCE, true,
     {{0, 0, 0}, {10000000, 80000, 0}, {30000000, 200000, 0}, {50000000, 400000, 0},
      {80000000, 900000, 0}},
     150000000},
};

}  // namespace

__int128 divide_round(__int128 num, __int128 den) {
    __int128 q = num / den, r = num % den;
    if ((r < 0 ? -r : r) * 2 >= den) q += num < 0 ? -1 : 1;
    return q;
}

const std::vector<Table>& all() { return TABLES; }

const Table& in_force(const std::string& kind, const std::string& date) {
    std::string day = date.size() == 7 ? date + "-01" : date;
    const Table* found = nullptr;
    for (const auto& t : TABLES)
        if (t.kind == kind && t.effective_from <= day &&
            (!found || found->effective_from <= t.effective_from))
            found = &t;
    if (!found) throw Error("No " + kind + " table is in force on " + date + ".");
    return *found;
}

const Table* by_id(const std::string& id) {
    for (const auto& t : TABLES)
        if (t.id == id) return &t;
    return nullptr;
}

const Band& band_of(const Table& t, Cents amount) {
    const Band* band = &t.bands.front();
    for (const auto& b : t.bands)
        if (amount > b.over * CENT) band = &b;
    return *band;
}

Cents banded(const Table& t, Cents amount) {
    if (amount <= 0) return 0;
    const Band& b = band_of(t, amount);
    // in 1/10,000 of a cent, so that the band and the surcharge are rounded once together
    __int128 units = __int128(b.base) * CENT * BP + __int128(b.rate) * (amount - b.over * CENT);
    if (t.surcharge_rate && amount > t.surcharge_over * CENT)
        units += __int128(t.surcharge_rate) * (amount - t.surcharge_over * CENT);
    return static_cast<Cents>(divide_round(units, BP));
}

bool worked_by_indicative(const Table& t, Cents amount) {
    if (t.indicative) return true;
    if (amount > 0 && band_of(t, amount).indicative) return true;
    return t.surcharge_indicative && amount > t.surcharge_over * CENT;
}

Cents share(Cents amount, int rate) {
    return static_cast<Cents>(divide_round(__int128(amount) * rate, BP));
}

Cents to_cents(double amount) {
    _check_number(amount, "amount", Sign::any);
    return static_cast<Cents>(std::llround(amount * CENT));
}

Cents to_cents(Money amount) {
    _check_money(amount, "amount", Sign::any);
    return amount.cents().units() / (Money::SCALE / CENT);
}

Money of_cents(Cents c) { return Money::from_units(c).times(Money::SCALE / CENT); }

}  // namespace core::tables
