// Monthly PAYE, NSSF and the payslip, worked in whole cents by the dated tables.
#include <cmath>

#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

using tables::Cents;

const char* paye_kind(const std::string& residency, const std::string& employment) {
    if (employment == SECONDARY_EMPLOYMENT) return tables::PAYE_SECONDARY;
    if (employment != PRIMARY_EMPLOYMENT)
        throw Error("The employment must be \"primary\" or \"secondary\": " + employment);
    if (residency == NON_RESIDENT) return tables::PAYE_NON_RESIDENT;
    if (residency != RESIDENT)
        throw Error("The residency must be \"resident\" or \"non-resident\": " + residency);
    return tables::PAYE_RESIDENT;
}

struct PayeCents {
    Cents paye;
    const tables::Table* table;
    bool indicative;
};

PayeCents paye_cents(const std::string& month, Cents chargeable, const std::string& residency,
                     const std::string& employment) {
    _check_month(month);
    const auto& t = tables::in_force(paye_kind(residency, employment), month);
    return {tables::banded(t, chargeable), &t, tables::worked_by_indicative(t, chargeable)};
}

double rate_of(int bp) { return static_cast<double>(bp) / tables::BP; }

TaxTable shown(const tables::Table& t) {
    TaxTable out{t.kind, t.id, t.effective_from, t.title, t.source, t.indicative, {},
                 Money::whole(t.ceiling), Money::whole(t.surcharge_over),
                 rate_of(t.surcharge_rate)};
    for (const auto& b : t.bands)
        out.bands.push_back({Money::whole(b.over), Money::whole(b.base), rate_of(b.rate),
                             b.indicative});
    return out;
}

}  // namespace

std::vector<TaxTable> tax_tables() {
    std::vector<TaxTable> out;
    for (const auto& t : tables::all()) out.push_back(shown(t));
    return out;
}

std::optional<TaxTable> tax_table(const std::string& id) {
    if (const auto* t = tables::by_id(id)) return shown(*t);
    return std::nullopt;
}

TaxTable tax_table_in_force(const std::string& kind, const std::string& date) {
    return shown(tables::in_force(kind, date));
}

PayeFigure paye_for(const std::string& month, Money chargeable, const std::string& residency,
                    const std::string& employment) {
    auto p = paye_cents(month, tables::to_cents(chargeable), residency, employment);
    return {tables::of_cents(p.paye), p.table->id, p.indicative};
}

Payslip payslip_for(const std::string& month, Money gross, Money lst,
                    const std::string& residency, const std::string& employment) {
    Cents g = tables::to_cents(gross), l = tables::to_cents(lst);
    const auto& nssf = tables::in_force(tables::NSSF, month);
    Cents ee = tables::share(g, nssf.bands.at(0).rate);
    Cents er = tables::share(g, nssf.bands.at(1).rate);
    // the month's LST instalment comes off before PAYE (Income Tax (Withholding Tax)
    // Regulations, s.3); the employee's NSSF does not
    auto paye = paye_cents(month, g - l, residency, employment);
    Payslip p;
    p.gross = tables::of_cents(g);
    p.paye = tables::of_cents(paye.paye);
    p.nssf_employee = tables::of_cents(ee);
    p.nssf_employer = tables::of_cents(er);
    p.lst = tables::of_cents(l);
    p.net = tables::of_cents(g - paye.paye - ee - l);
    p.paye_table = paye.table->id;
    p.indicative = paye.indicative;
    return p;
}

PayeCalculation paye_calculation(const std::string& month, Money gross,
                                 const std::string& residency, const std::string& employment) {
    _check_month(month);
    paye_kind(residency, employment);  // the standing first: its refusal names the word
    _check_money(gross, "salary", Sign::not_negative);
    LstFigure lst = _lst_of_pay(month, gross, residency, employment, 0);
    Payslip p = payslip_for(month, gross, lst.deduction, residency, employment);
    _mark_lst(p, lst);
    PayeCalculation c;
    c.month = month;
    c.residency = residency;
    c.employment = employment;
    c.gross = p.gross;
    c.paye = p.paye;
    c.nssf_employee = p.nssf_employee;
    c.nssf_employer = p.nssf_employer;
    c.lst = p.lst;
    c.net = p.net;
    c.paye_table = p.paye_table;
    c.paye_note = paye_table_note(p);
    c.lst_note = lst_table_note(p);
    c.indicative = p.indicative || p.lst_indicative;
    return c;
}

std::string paye_table_note(const Payslip& p) {
    const auto* t = tables::by_id(p.paye_table);
    std::string note = "PAYE by: " + (t ? t->title : p.paye_table);
    return p.indicative ? note + " (indicative)" : note;
}

}  // namespace core
