// Staff, monthly payslips, payroll runs and commission payments.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/exact.h"
#include "store/store.h"
#include "tax/payroll_law.h"

namespace core {

namespace {

const std::vector<std::string_view> PAYROLL_MONEY = {
    "gross", "paye", "nssf_employee", "nssf_employer", "lst", "commission", "net"};

constexpr const char* PAYROLL_ACCOUNTS_MISSING =
    "Payroll accounts (5100/2200/2300) are missing from the chart.";

struct PayrollAccounts {
    Id salaries;
    Id payable;
    Id wages;
};

void refuse_saved_month(const std::string& period) {
    if (q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {period}))
        throw Error("Payroll for " + period + " is already saved.");
}

PayrollAccounts payroll_accounts() {
    auto salaries = account_by_code("5100");
    auto payable = account_by_code("2200");
    auto wages = account_by_code("2300");
    if (!salaries || !payable || !wages) throw Error(PAYROLL_ACCOUNTS_MISSING);
    return {salaries->id, payable->id, wages->id};
}

MoneyLines payroll_lines(const Payslip& p, const PayrollAccounts& a) {
    // a PAYE refund of earlier months reduces what this month owes on PAYE / NSSF Payable
    Money employer = p.nssf_employer, refund = p.paye_refund;
    Money owed = p.paye + p.nssf_employee + employer - refund;
    MoneyLines lines = {
        {a.salaries, p.gross + employer, Money(), "Salary + employer NSSF"},
        {a.payable, std::max(Money(), -owed), std::max(Money(), owed),
         refund > Money() ? "PAYE + NSSF less PAYE refund (amended table)" : "PAYE + NSSF"},
    };
    if (p.lst > Money())
        lines.push_back({_lst_payable_account(), Money(), p.lst, "Local Service Tax"});
    lines.push_back({a.wages, Money(), p.net, "Net pay"});
    return lines;
}

void write_payroll_row(const Employee& emp, const std::string& period, const Payslip& p, Id jid) {
    ex("INSERT INTO payroll(employee_id, employee_name, period, gross, paye, nssf_employee, "
       "nssf_employer, lst, commission, net, journal_id, created_at, paye_table, indicative, "
       "paye_refund, lst_table, lst_indicative) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)",
       {emp.id, emp.name, period, p.gross, p.paye, p.nssf_employee,
        p.nssf_employer, p.lst, p.net, jid, now_ts(), p.paye_table,
        p.indicative ? 1 : 0, p.paye_refund, p.lst_table, p.lst_indicative ? 1 : 0});
}

// The month's pay of each active employee with a salary, in name order, by the tables in
// force for the month and each employee's standing: what a run posts and what its preview shows.
// With `refunds` (inside a run only) each paid employee's outstanding PAYE refund is recorded.
std::vector<std::pair<Employee, Payslip>> month_slips(const std::string& period, Money lst_each,
                                                      bool refunds = false) {
    std::vector<std::pair<Employee, Payslip>> out;
    for (const auto& emp : employees(true)) {
        Payslip p = _run_payslip(emp.id, period, lst_each, refunds);
        if (p.gross > Money()) out.emplace_back(emp, p);
    }
    return out;
}

int run_payroll_tx(const std::string& period, const std::string& created_by, Money lst_each,
                   bool refunds) {
    if (employees(true).empty()) throw Error("Add staff first.");
    PayrollAccounts accts = payroll_accounts();
    int paid = 0;
    for (const auto& [emp, p] : month_slips(period, lst_each, refunds)) {
        Id jid = _post_entry(period + "-28", "Payroll " + period + " — " + emp.name,
                             payroll_lines(p, accts), "", "Payroll", std::nullopt, created_by);
        write_payroll_row(emp, period, p, jid);
        ++paid;
    }
    return paid;
}

// Each figure of the slips summed exactly and rounded once.
Payslip totals_of(const std::vector<PayrollLine>& staff) {
    Money gross, paye, nssf_employee, nssf_employer, lst, net;
    for (const auto& l : staff) {
        gross += l.pay.gross;
        paye += l.pay.paye;
        nssf_employee += l.pay.nssf_employee;
        nssf_employer += l.pay.nssf_employer;
        lst += l.pay.lst;
        net += l.pay.net;
    }
    Payslip sum;
    sum.gross = gross.cents();
    sum.paye = paye.cents();
    sum.nssf_employee = nssf_employee.cents();
    sum.nssf_employer = nssf_employer.cents();
    sum.lst = lst.cents();
    sum.net = net.cents();
    // The table when every slip was worked by the same one; indicative when any slip is.
    for (std::size_t i = 0; i < staff.size(); ++i) {
        if (i == 0) sum.paye_table = staff[i].pay.paye_table;
        if (staff[i].pay.paye_table != sum.paye_table) sum.paye_table.clear();
        sum.indicative = sum.indicative || staff[i].pay.indicative;
    }
    return sum;
}

// An infinite salary would make every later payroll run fail; refuse it when it is typed in.
void check_employee(const std::string& name, const std::string& role, Money gross_salary,
                    double commission_pct, const std::string& phone, const std::string& tin,
                    const std::string& nssf_no, const std::string& bank) {
    _check_name(name);
    _check_money(gross_salary, "salary", Sign::not_negative);
    _check_number(commission_pct, "commission", Sign::not_negative);
    for (auto [text, what] : {std::pair{&role, "role"}, {&phone, "phone"}, {&tin, "TIN"},
                              {&nssf_no, "NSSF number"}, {&bank, "bank account"}})
        _check_text(*text, what);
}

Id commissions_account() {
    if (auto row = account_by_code("5150")) return row->id;
    return add_account("5150", "Commissions", "Expense", "Operating Expense");
}

}  // namespace

void _check_month(const std::string& period) {
    bool ok = period.size() == 7 && period[4] == '-';
    for (std::size_t i = 0; ok && i < period.size(); ++i)
        if (i != 4) ok = std::isdigit(static_cast<unsigned char>(period[i]));
    if (ok) ok = period.substr(5) >= "01" && period.substr(5) <= "12";
    if (!ok) throw Error("The period must be a month as YYYY-MM: " + period);
}

std::vector<Employee> employees(bool active_only) {
    return _records(_employee_of, active_only
                                      ? "SELECT * FROM employees WHERE active = 1 ORDER BY name, id"
                                      : "SELECT * FROM employees ORDER BY name, id");
}

std::optional<Employee> employee(Id emp_id) {
    return _record(_employee_of, "SELECT * FROM employees WHERE id = ?", {emp_id});
}

Id add_employee(const std::string& name, const std::string& role, Money gross_salary,
                double commission_pct, const std::string& phone, const std::string& tin,
                const std::string& nssf_no, const std::string& bank) {
    check_employee(name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank);
    std::string n = trim(name);
    return ex("INSERT INTO employees(name, role, gross_salary, commission_pct, phone, tin, "
              "nssf_no, bank, active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)",
              {n, role, gross_salary, commission_pct, phone, tin, nssf_no, bank});
}

void update_employee(Id emp_id, const std::string& name, const std::string& role,
                     Money gross_salary, double commission_pct, const std::string& phone,
                     const std::string& tin, const std::string& nssf_no, const std::string& bank,
                     bool active) {
    check_employee(name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank);
    if (!q1("SELECT 1 FROM employees WHERE id = ?", {emp_id}))
        throw Error("Employee " + std::to_string(emp_id) + " does not exist.");
    std::string n = trim(name);
    ex("UPDATE employees SET name = ?, role = ?, gross_salary = ?, commission_pct = ?, "
       "phone = ?, tin = ?, nssf_no = ?, bank = ?, active = ? WHERE id = ?",
       {n, role, gross_salary, commission_pct, phone, tin, nssf_no, bank,
        active ? 1 : 0, emp_id});
}

Payslip compute_payslip(Money gross, Money lst) {
    return payslip_for(today().substr(0, 7), gross, lst);  // this month's tables
}

int run_payroll(const std::string& period, const std::string& created_by, Money lst_each) {
    _check_month(period);
    _check_money(lst_each, "Local Service Tax", Sign::not_negative);
    return tx([&] {
        refuse_saved_month(period);  // first, before anything is written
        return run_payroll_tx(period, created_by, lst_each, false);
    });
}

int run_payroll_with_refunds(const std::string& period, const std::string& created_by) {
    _check_month(period);
    return tx([&] {
        refuse_saved_month(period);
        int paid = run_payroll_tx(period, created_by, Money(), true);
        _audit_paye_refunds(period, created_by);
        return paid;
    });
}

PayrollPreview payroll_preview(const std::string& period, Money lst_each) {
    _check_month(period);
    _check_money(lst_each, "Local Service Tax", Sign::not_negative);
    return tx([&] {
        PayrollPreview out;
        out.period = period;
        out.saved = q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {period}).has_value();
        for (const auto& [emp, p] : month_slips(period, lst_each))
            out.staff.push_back({emp.id, emp.name, p});
        out.totals = totals_of(out.staff);
        return out;
    });
}

PayslipRecord payslip(Id employee_id, const std::string& period) {
    _check_month(period);
    return tx([&] {
        auto emp = employee(employee_id);
        if (!emp) throw Error("Employee " + std::to_string(employee_id) + " does not exist.");
        PayslipRecord r;
        r.employee_id = employee_id;
        r.name = emp->name;
        r.role = emp->role;
        r.tin = emp->tin;
        r.nssf_no = emp->nssf_no;
        r.period = period;
        auto row = payroll_row(employee_id, period);
        r.posted = row.has_value();
        if (row) r.name = row->employee_name;  // as paid, should the name change later
        r.pay = employee_payslip(employee_id, period);
        return r;
    });
}

std::optional<Payment> payroll_row(Id employee_id, const std::string& period) {
    _check_month(period);
    return _record(_payment_of, "SELECT * FROM payroll WHERE employee_id = ? AND period = ? ORDER BY id DESC LIMIT 1",
              {employee_id, period});
}

std::vector<Payment> payroll_history(int limit) {
    return _records(_payment_of, "SELECT * FROM payroll ORDER BY period DESC, id DESC LIMIT ?", {limit});
}

Id record_commission(const std::string& entry_date, Id employee_id, Money amount,
                     Id paid_from_account_id, const std::string& memo,
                     const std::string& created_by) {
    Money paid = _check_money(amount, "amount", Sign::positive);
    auto emp = q1("SELECT name FROM employees WHERE id = ?", {employee_id});
    if (!emp) throw Error("Employee " + std::to_string(employee_id) + " does not exist.");
    _usable_account(paid_from_account_id, {}, true);
    std::string name = emp->s("name");
    std::string journal_memo = memo.empty() ? "Commission — " + name : memo;
    return tx([&] {
        MoneyLines lines = {{commissions_account(), paid, Money(), memo},
                            {paid_from_account_id, Money(), paid, memo}};
        return _post_entry(entry_date, journal_memo, lines, "", "Commission", std::nullopt,
                            created_by);
    });
}

}  // namespace core
