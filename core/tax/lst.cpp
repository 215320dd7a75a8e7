// Local Service Tax: the annual amount by the band of monthly pay, taken in four July to
// October instalments (or in one month, by setting), on gross pay or on pay after PAYE.
#include "store/store.h"
#include "tax/payroll_law.h"
#include "tax/tax_tables.h"

namespace core {

namespace {

using tables::Cents;

// The July that opens the financial year of a month (YYYY-MM).
std::string year_start(const std::string& month) {
    int y = std::stoi(month.substr(0, 4));
    if (month.substr(5) < "07") --y;
    return std::to_string(y) + "-07";
}

bool collected_in(const std::string& month) {
    std::string mm = month.substr(5);
    if (lst_collection() == LST_LUMP) return mm == lst_lump_month();
    return mm >= "07" && mm <= "10";
}

Cents charged_this_year(Id emp_id, const std::string& month) {
    auto row = q1("SELECT SUM(lst) AS t FROM payroll WHERE employee_id = ? "
                  "AND period >= ? AND period < ?",
                  {emp_id, year_start(month), month});
    return tables::to_cents(row->m("t").to_double());
}

}  // namespace

std::string lst_collection() {
    return get_setting("lst_collection", LST_INSTALMENTS) == LST_LUMP ? LST_LUMP
                                                                       : LST_INSTALMENTS;
}
std::string lst_lump_month() {
    std::string mm = get_setting("lst_lump_month", "07");
    return mm.size() == 2 && mm >= "01" && mm <= "12" ? mm : "07";
}
std::string lst_base() {
    return get_setting("lst_base", LST_ON_GROSS) == LST_ON_TAKE_HOME ? LST_ON_TAKE_HOME
                                                                       : LST_ON_GROSS;
}

void set_lst_rules(const std::string& collection, const std::string& lump_month,
                   const std::string& base) {
    if (collection != LST_INSTALMENTS && collection != LST_LUMP)
        throw Error("LST is taken in \"instalments\" or as a \"lump\": " + collection);
    if (!(lump_month.size() == 2 && lump_month >= "01" && lump_month <= "12"))
        throw Error("The LST month must be 01 to 12: " + lump_month);
    if (base != LST_ON_GROSS && base != LST_ON_TAKE_HOME)
        throw Error("LST is worked on \"gross\" or \"take-home\" pay: " + base);
    tx([&] {
        set_setting("lst_collection", collection);
        set_setting("lst_lump_month", lump_month);
        set_setting("lst_base", base);
    });
}

std::string lst_rules_note() {
    return "Local Service Tax: " +
           (lst_collection() == LST_LUMP ? "one deduction in month " + lst_lump_month()
                                         : std::string("four instalments, July to October")) +
           ", on " + (lst_base() == LST_ON_GROSS ? "gross pay" : "pay after PAYE") +
           "; remitted by 15 November.";
}

Money lst_annual(const std::string& month, Money monthly_pay) {
    _check_month(month);
    const auto& t = tables::in_force(tables::LST, month);
    return Money::whole(tables::band_of(t, tables::to_cents(monthly_pay)).base);
}

LstFigure _lst_of_pay(const std::string& month, Money gross, const std::string& residency,
                      const std::string& employment, tables::Cents charged) {
    _check_month(month);
    const auto& t = tables::in_force(tables::LST, month);
    LstFigure f;
    f.table = t.id;
    Cents base = tables::to_cents(gross);
    if (lst_base() == LST_ON_TAKE_HOME)  // the band is picked on pay after PAYE without LST
        base -= tables::to_cents(paye_for(month, gross, residency, employment).paye);
    const auto& band = tables::band_of(t, base);
    Cents annual = band.base * tables::CENT;
    f.annual = tables::of_cents(annual);
    f.indicative = t.indicative || (base > 0 && band.indicative);
    if (!collected_in(month)) return f;
    Cents part = lst_collection() == LST_LUMP ? annual : annual / 4;
    Cents take = std::max<Cents>(0, std::min(part, annual - charged));
    f.deduction = tables::of_cents(take);
    if (take == 0 && annual > 0) f.note = "LST for this year already charged";
    return f;
}

LstFigure lst_for(Id emp_id, const std::string& month) {
    _check_month(month);
    EmployeeTax standing = employee_tax(emp_id);
    if (!standing.lst_exempt_reason.empty()) {
        LstFigure f;
        f.table = tables::in_force(tables::LST, month).id;
        f.note = "Exempt from LST: " + standing.lst_exempt_reason;
        return f;
    }
    return _lst_of_pay(month, employee(emp_id)->gross_salary, standing.residency,
                       standing.employment, charged_this_year(emp_id, month));
}

void _mark_lst(Payslip& p, const LstFigure& lst) {
    if (!(lst.deduction > Money())) return;
    p.lst_table = lst.table;
    p.lst_indicative = lst.indicative;
}

std::string lst_table_note(const Payslip& p) {
    if (p.lst_table.empty() || !(p.lst > Money())) return "";
    const auto* t = tables::by_id(p.lst_table);
    std::string note = "LST by: " + (t ? t->title : p.lst_table);
    return p.lst_indicative ? note + " (indicative)" : note;
}

std::string lst_remit_date(const std::string& month) {
    _check_month(month);
    return year_start(month).substr(0, 4) + "-11-15";
}

}  // namespace core
