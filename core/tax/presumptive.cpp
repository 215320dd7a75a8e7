// Presumptive income tax for a small business, and whether its turnover has crossed the VAT
// registration threshold in force.
#include <cstdio>

#include "store/store.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

// The day `months` months before a date (YYYY-MM-DD), the day clipped to 28.
std::string months_before(const std::string& date, int months) {
    int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)) - months;
    int d = std::min(28, std::stoi(date.substr(8, 2)));
    while (m <= 0) {
        m += 12;
        --y;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Sales of the invoices not voided dated after `after` and up to `upto`, VAT left out.
Money sales_between(const std::string& after, const std::string& upto) {
    auto r = q1("SELECT SUM(COALESCE(base_total, total) - COALESCE(base_vat, vat)) AS t "
                "FROM documents WHERE doctype = 'Invoice' "
                "AND status <> 'Void' AND doc_date > ? AND doc_date <= ?",
                {after, upto});
    return r->m("t");
}

}  // namespace

PresumptiveEstimate presumptive_tax(Money annual_turnover, const std::string& date) {
    _check_money(annual_turnover, "turnover", Sign::not_negative);
    _check_date(date);
    const auto& rec = tables::in_force(tables::PRESUMPTIVE_RECORDS, date);
    const auto& none = tables::in_force(tables::PRESUMPTIVE_NO_RECORDS, date);
    tables::Cents t = tables::to_cents(annual_turnover);
    PresumptiveEstimate e;
    e.turnover = tables::of_cents(t);
    e.ceiling = Money::whole(rec.ceiling);
    e.eligible = t <= rec.ceiling * tables::CENT;
    e.table_with_records = rec.id;
    e.table_without_records = none.id;
    e.indicative = rec.indicative || none.indicative;
    if (e.eligible) {
        e.with_records = tables::of_cents(tables::banded(rec, t));
        e.without_records = tables::of_cents(tables::banded(none, t));
    }
    return e;
}

bool vat_registered() {
    if (auto v = get_setting("vat_registered")) return *v == "1";
    // unset: a business that has charged VAT on an invoice is taken to be registered
    return q1("SELECT 1 FROM documents WHERE doctype = 'Invoice' AND vat <> 0 LIMIT 1")
        .has_value();
}

void set_vat_registered(bool registered) { set_setting("vat_registered", registered ? "1" : "0"); }

VatThresholdCheck vat_threshold_check(const std::string& as_of) {
    _check_date(as_of);
    const auto& t = tables::in_force(tables::VAT_THRESHOLD, as_of);
    VatThresholdCheck c;
    c.as_of = as_of;
    c.registered = vat_registered();
    c.threshold_year = Money::whole(t.bands.at(0).base);
    c.threshold_3_months = Money::whole(t.bands.at(1).base);
    c.table = t.id;
    c.sales_12_months = sales_between(months_before(as_of, 12), as_of);
    c.sales_3_months = sales_between(months_before(as_of, 3), as_of);
    c.crossed = !c.registered && (c.sales_12_months > c.threshold_year ||
                                  c.sales_3_months > c.threshold_3_months);
    if (c.crossed)
        c.notice = "Sales of " + money(c.sales_12_months) + " over 12 months and " +
                   money(c.sales_3_months) + " over 3 months are above the VAT registration "
                   "threshold (" + money(c.threshold_year) + " a year, " +
                   money(c.threshold_3_months) + " in 3 months): register for VAT with URA.";
    return c;
}

}  // namespace core
