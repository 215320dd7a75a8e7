// Indicative Ugandan tax figures: VAT from the VAT Payable account, income tax on profit,
// WHT, monthly PAYE, and the user's tax register computed row by row.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "reports/report_internal.h"
#include "store/store.h"

namespace core {

namespace {

double rate_setting(const std::string& key, double def) {
    auto text = get_setting(key);
    if (!text) return def;
    auto n = parse_number(*text);
    if (!n) throw Error("Setting " + key + " is not a number: " + *text);
    return *n;
}

// Journal lines of one account in the period, voided entries and VAT payments left out.
std::pair<Money, Money> vat_activity(Id account_id, const std::string& date_from,
                                     const std::string& date_to) {
    auto row = q1("SELECT SUM(l.debit) AS dr, SUM(l.credit) AS cr "
                  "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                  "WHERE l.account_id = ? AND j.voided = 0 "
                  "AND COALESCE(j.source, '') <> 'VAT Payment' "
                  "AND (? = '' OR j.entry_date >= ?) AND (? = '' OR j.entry_date <= ?)",
                  {account_id, date_from, date_from, date_to, date_to});
    return {row->m("dr"), row->m("cr")};
}

// Gross pay of the payroll months that the period touches, partial months counted whole.
Money payroll_gross(const std::string& date_from, const std::string& date_to) {
    std::string from = date_from.substr(0, 7), to = date_to.substr(0, 7);
    return _sum("SELECT SUM(gross) FROM payroll "
                "WHERE (? = '' OR period >= ?) AND (? = '' OR period <= ?)",
                {from, from, to, to});
}

Money posted(Money m) { return m.cents(); }

// An infinite or NaN rate would show as every period's amount and poison the totals.
// A rate is a fraction: 18 typed for 18% would multiply the tax by 100.
void check_tax(const std::string& name, double rate, const std::string& basis,
               const std::string& authority) {
    if (std::find(TAX_BASES.begin(), TAX_BASES.end(), basis) == TAX_BASES.end())
        throw Error("Unknown basis");
    if (basis == "Fixed") throw Error("A Fixed tax charges an amount, not a rate.");
    _check_number(rate, "rate", Sign::not_negative);
    if (rate > 1) throw Error(RATE_AS_FRACTION);
    _check_name(name);
    _check_text(authority, "authority");
}

// A "Fixed" row's amount is kept in the rate column, as a number of currency units.
double fixed_column(const std::string& name, Money amount, const std::string& authority) {
    _check_money(amount, "amount", Sign::not_negative);
    _check_name(name);
    _check_text(authority, "authority");
    return amount.to_double();
}

RegisteredTax tax_or_fail(Id tax_id) {
    auto row = get_tax(tax_id);
    if (!row) throw Error("Tax " + std::to_string(tax_id) + " does not exist.");
    return *row;
}

ApplicableTax applicable(const RegisteredTax& tax, const std::string& date_from,
                         const std::string& date_to) {
    ApplicableTax t;
    t.name = tax.name;
    t.basis = tax.basis;
    t.rate = tax.rate;
    t.authority = tax.authority;
    t.amount = compute_one_tax(tax, date_from, date_to);
    t.manual = t.basis == "Manual";
    return t;
}

}  // namespace

double vat_rate() { return rate_setting("vat_rate", DEFAULT_VAT_RATE); }
double income_tax_rate() { return rate_setting("income_tax_rate", DEFAULT_INCOME_TAX_RATE); }
double wht_rate() { return rate_setting("wht_rate", DEFAULT_WHT_RATE); }

Id record_vat_payment(const std::string& entry_date, Money amount, Id from_account_id,
                      const std::string& created_by) {
    Money paid = _check_money(amount, "amount", Sign::positive);
    _usable_account(from_account_id, {}, true);
    Id vat = required_account("2100").id;
    MoneyLines lines = {{vat, paid, Money(), "VAT remitted"},
                        {from_account_id, Money(), paid, "VAT remitted"}};
    return _post_entry(entry_date, "VAT payment to URA", lines, "", "VAT Payment", std::nullopt,
                        created_by);
}

VatReturn vat_return(const std::string& date_from, const std::string& date_to) {
    reports::Reading reading;
    auto [dr, cr] = vat_activity(required_account("2100").id, date_from, date_to);
    VatReturn r;
    r.output_vat = posted(cr);
    r.input_vat = posted(dr);
    r.net_payable = posted(cr.cents() - dr.cents());
    return r;
}

IncomeTaxEstimate income_tax_estimate(const std::string& date_from, const std::string& date_to,
                                      std::optional<double> rate) {
    IncomeTaxEstimate e;
    e.rate = rate ? *rate : income_tax_rate();
    e.net_profit = net_income(date_from, date_to);
    e.tax = posted(std::max(Money(), e.net_profit).times(e.rate));
    return e;
}

Money wht_amount(Money gross, std::optional<double> rate) {
    double r = rate ? *rate : wht_rate();
    if (!std::isfinite(r) || r < 0 || r > 1)
        throw Error("The WHT rate must lie between 0% and 100%.");
    return posted(_check_money(gross).times(r));
}

Money compute_paye(Money gross) {
    return paye_for(today().substr(0, 7), gross).paye;  // a resident's, by this month's table
}

TaxSummary tax_summary(const std::string& date_from, const std::string& date_to) {
    reports::Reading reading;
    TaxSummary s;
    s.vat = vat_return(date_from, date_to);
    s.income_tax = income_tax_estimate(date_from, date_to);
    s.total_indicative =
        posted(std::max(Money(), s.vat.net_payable) + s.income_tax.tax);
    return s;
}

std::vector<RegisteredTax> list_taxes(bool active_only) {
    return _records(_tax_of, active_only ? "SELECT * FROM taxes WHERE active = 1 ORDER BY id"
                                         : "SELECT * FROM taxes ORDER BY id");
}

std::optional<RegisteredTax> get_tax(Id tax_id) {
    return _record(_tax_of, "SELECT * FROM taxes WHERE id = ?", {tax_id});
}

Id add_tax(const std::string& name, double rate, const std::string& basis,
           const std::string& authority) {
    check_tax(name, rate, basis, authority);
    return ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES (?, ?, ?, ?, 1)",
              {trim(name), rate, basis, trim(authority)});
}

void update_tax(Id tax_id, const std::string& name, double rate, const std::string& basis,
                const std::string& authority, bool active) {
    check_tax(name, rate, basis, authority);
    tax_or_fail(tax_id);
    ex("UPDATE taxes SET name = ?, rate = ?, basis = ?, authority = ?, active = ? WHERE id = ?",
       {trim(name), rate, basis, trim(authority), active ? 1 : 0, tax_id});
}

Id add_fixed_tax(const std::string& name, Money amount, const std::string& authority) {
    double column = fixed_column(name, amount, authority);
    return ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES (?, ?, 'Fixed', ?, 1)",
              {trim(name), column, trim(authority)});
}

void update_fixed_tax(Id tax_id, const std::string& name, Money amount,
                      const std::string& authority, bool active) {
    double column = fixed_column(name, amount, authority);
    tax_or_fail(tax_id);
    ex("UPDATE taxes SET name = ?, rate = ?, basis = 'Fixed', authority = ?, active = ? WHERE id = ?",
       {trim(name), column, trim(authority), active ? 1 : 0, tax_id});
}

void set_tax_active(Id tax_id, bool active) {
    tax_or_fail(tax_id);
    ex("UPDATE taxes SET active = ? WHERE id = ?", {active ? 1 : 0, tax_id});
}

void delete_tax(Id tax_id) {
    tax_or_fail(tax_id);
    ex("DELETE FROM taxes WHERE id = ?", {tax_id});
}

Money compute_one_tax(const RegisteredTax& tax, const std::string& date_from, const std::string& date_to) {
    const std::string& basis = tax.basis;
    double rate = tax.rate;
    if (basis == "VAT-net") return std::max(Money(), vat_return(date_from, date_to).net_payable);
    if (basis == "Profit")
        return posted(std::max(Money(), net_income(date_from, date_to)).times(rate));
    if (basis == "Sales")
        return posted(income_statement(date_from, date_to).total_income.times(rate));
    if (basis == "Payroll") return posted(payroll_gross(date_from, date_to).times(rate));
    if (basis == "Fixed") return posted(tax.amount);
    return Money();
}

std::vector<ApplicableTax> applicable_taxes(const std::string& date_from,
                                            const std::string& date_to) {
    reports::Reading reading;
    std::vector<ApplicableTax> out;
    for (const auto& tax : list_taxes(true)) out.push_back(applicable(tax, date_from, date_to));
    return out;
}

std::string tax_rate_text(const RegisteredTax& tax) {
    return tax.basis == "Fixed" ? money(tax.amount, false) : tax_rate_text(tax.rate);
}

std::string tax_rate_text(double rate) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, round_to(rate * 100, 10), std::chars_format::general, 6);
    return std::string(buf, r.ptr) + "%";
}

Money applicable_total(const std::vector<ApplicableTax>& taxes) {
    Money total;
    for (const auto& t : taxes)
        if (!t.manual) total += t.amount;
    return posted(total);
}

}  // namespace core
