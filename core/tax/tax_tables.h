// Tax and payroll rules as dated data, with the exact arithmetic that applies them.
// Amounts here are whole shillings or cents in 64-bit integers; rates are in 1/10,000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/money.h"

namespace core::tables {

using Cents = std::int64_t;
inline constexpr Cents CENT = 100;  // cents in a shilling
inline constexpr int BP = 10000;     // a rate of 1 is 10,000

// One band: applies to an amount strictly above `over` (whole shillings); its figure is
// `base` plus `rate` (in 1/10,000) of the part above `over`.
struct Band {
    std::int64_t over = 0;
    std::int64_t base = 0;
    int rate = 0;
    bool indicative = false;  // this band's row of the law is unconfirmed
};

struct Table {
    std::string kind;  // what the table is for: one of the kinds below
    std::string id;    // stable name, stored beside every figure worked by it
    std::string effective_from;  // YYYY-MM-DD; "" for the opening table
    std::string title;
    std::string source;
    bool indicative = false;  // the law behind the whole table is unconfirmed
    std::vector<Band> bands;  // ascending `over`; the first is over 0 (or below)
    std::int64_t ceiling = 0; // amounts above it are outside the table (0: none)
    std::int64_t surcharge_over = 0;  // PAYE: a further rate above this (0: none)
    int surcharge_rate = 0;
    bool surcharge_indicative = false;
};

inline constexpr const char* PAYE_RESIDENT = "paye-resident";
inline constexpr const char* PAYE_NON_RESIDENT = "paye-non-resident";
inline constexpr const char* PAYE_SECONDARY = "paye-secondary";
inline constexpr const char* LST = "lst";
inline constexpr const char* NSSF = "nssf";  // bands: employee's rate, then employer's
inline constexpr const char* VAT_THRESHOLD = "vat-threshold";  // bands: year, then 3 months
inline constexpr const char* PRESUMPTIVE_RECORDS = "presumptive-records";
inline constexpr const char* PRESUMPTIVE_NO_RECORDS = "presumptive-no-records";

const std::vector<Table>& all();
// The table of that kind in force on the date (YYYY-MM-DD, or a month YYYY-MM read as its
// first day): the latest whose effective date is not after it.
const Table& in_force(const std::string& kind, const std::string& date);
const Table* by_id(const std::string& id);

// The band an amount (in cents) falls in: the last whose `over` it strictly exceeds.
const Band& band_of(const Table& t, Cents amount);
// base + rate × (amount − over) of the amount's band, plus the surcharge, in cents rounded
// once (an exact half away from zero).
Cents banded(const Table& t, Cents amount);
// Whether the table, the amount's band or (above it) the surcharge is unconfirmed law.
bool worked_by_indicative(const Table& t, Cents amount);
// amount × rate (1/10,000), rounded to cents, an exact half away from zero.
Cents share(Cents amount, int rate);

// num ÷ den (den > 0) to the nearest integer, an exact half away from zero (as every posted
// amount is rounded).
__int128 divide_round(__int128 num, __int128 den);

Cents to_cents(double amount);  // to the nearest cent
Cents to_cents(Money amount);   // to the nearest cent, an exact half away from zero
Money of_cents(Cents c);

}  // namespace core::tables
