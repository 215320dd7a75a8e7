// Reopening a payroll month run under a PAYE table that the dated data says was not in force
// for it: each such row worked again by the table in force, the difference posted as an
// adjusting entry, beside the refund through a later run (tax/amendment.cpp).
#include "store/store.h"
#include "tax/tax_tables.h"

namespace core {

int recompute_payroll(const std::string& period, const std::string& created_by) {
    _check_month(period);
    return tx([&] {
        if (!q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {period}))
            throw Error("Payroll for " + period + " has not been run.");
        PayeAmendment a = paye_amendment(period, period);
        if (a.lines.empty())
            throw Error("Every payroll row of " + period + " was worked by the table in force.");
        for (const auto& l : a.lines)
            if (!l.refunded_in.empty())
                throw Error("The PAYE of " + l.employee_name + " for " + period +
                            " was already refunded with the payroll of " + l.refunded_in + ".");
        auto payable = account_by_code("2200");
        auto wages = account_by_code("2300");
        if (!payable || !wages)
            throw Error("Payroll accounts (5100/2200/2300) are missing from the chart.");
        Money total;
        for (const auto& l : a.lines) {
            const tables::Table& due = *tables::by_id(l.table_due);
            Money diff = l.difference;  // charged − due: over-deducted when positive
            if (!diff.is_zero()) {
                // over-deducted: PAYE payable falls and the employee is owed as much more net
                // pay; under-deducted: the other way round
                Money d = diff.abs(), none;
                bool over = diff > none;
                MoneyLines lines = {
                    {payable->id, over ? d : none, over ? none : d, "PAYE by: " + due.title},
                    {wages->id, over ? none : d, over ? d : none, "Net pay"}};
                _post_entry(period + "-28", "Payroll " + period + " recomputed — " + l.employee_name,
                            lines, "", "Payroll", std::nullopt, created_by);
            }
            auto pay = q1("SELECT gross, lst FROM payroll WHERE employee_id = ? AND period = ? "
                          "AND paye_table = ?",
                          {l.employee_id, period, l.table_used});
            tables::Cents chargeable = tables::to_cents(pay->m("gross") - pay->m("lst"));
            ex("UPDATE payroll SET paye = ?, net = net + ?, paye_table = ?, indicative = ? "
               "WHERE employee_id = ? AND period = ? AND paye_table = ?",
               {l.paye_due, diff, due.id,
                tables::worked_by_indicative(due, chargeable) ? 1 : 0, l.employee_id, period,
                l.table_used});
            total += diff;
        }
        log_audit(created_by, "Payroll recomputed",
                  period + ": " + std::to_string(a.lines.size()) + " staff, PAYE " +
                      money(total.abs()) + (total < Money() ? " more" : " less"));
        return static_cast<int>(a.lines.size());
    });
}

}  // namespace core
