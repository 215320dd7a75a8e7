// Staff, monthly payslips, payroll runs and commission payments.
#include <cctype>
#include <cmath>

#include "store.h"

namespace core {

namespace {

const std::vector<std::string_view> PAYROLL_MONEY = {
    "gross", "paye", "nssf_employee", "nssf_employer", "lst", "commission", "net"};

// Turns stored salaries into payslips, ledger entries and payroll rows, and keeps the staff
// records they come from. A payroll run checks the month and the tax figure, then inside one tx
// scope refuses a month already saved, looks up the three accounts and takes the active staff one
// by one. For each it computes a payslip, posts the journal and stores a row carrying that
// journal's id. Commissions take a separate path: they post a journal of their own and write no
// payroll row.
constexpr const char* PAYROLL_ACCOUNTS_MISSING =
    "Payroll accounts (5100/2200/2300) are missing from the chart.";

struct PayrollAccounts {
    Id salaries;
    Id payable;
    Id wages;
};

// A single row blocks the whole month, so someone added after a run cannot be paid by running that
// month again.
void refuse_saved_month(const std::string& period) {
    if (q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {period}))
        throw Error("Payroll for " + period + " is already saved.");
}

PayrollAccounts payroll_accounts() {
    auto salaries = account_by_code("5100");
    auto payable = account_by_code("2200");
    auto wages = account_by_code("2300");
    if (!salaries || !payable || !wages) throw Error(PAYROLL_ACCOUNTS_MISSING);
    return {salaries->i("id"), payable->i("id"), wages->i("id")};
}

// One month's pay in money: every figure to the cent.
struct Slip {
    Money gross, paye, nssf_employee, nssf_employer, lst, net;
};

Slip slip_of(Money gross, Money lst) {
    Slip p;
    p.nssf_employee = gross.times(NSSF_EMPLOYEE_RATE).cents();
    p.nssf_employer = gross.times(NSSF_EMPLOYER_RATE).cents();
    p.paye = _paye(gross);
    p.net = (gross - p.paye - p.nssf_employee - lst).cents();
    p.gross = gross.cents();
    p.lst = lst.cents();
    return p;
}

MoneyLines payroll_lines(const Slip& p, const PayrollAccounts& a) {
    return {
        {a.salaries, p.gross + p.nssf_employer, Money(), "Salary + employer NSSF"},
        {a.payable, Money(), p.paye + p.nssf_employee + p.nssf_employer + p.lst,
         "PAYE + NSSF + LST"},
        {a.wages, Money(), p.net, "Net pay"},
    };
}

void write_payroll_row(const Row& emp, const std::string& period, const Slip& p, Id jid) {
    ex("INSERT INTO payroll(employee_id, employee_name, period, gross, paye, nssf_employee, "
       "nssf_employer, lst, commission, net, journal_id, created_at) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
       {emp.i("id"), emp.s("name"), period, p.gross, p.paye, p.nssf_employee, p.nssf_employer,
        p.lst, p.net, jid, now_ts()});
}

// Posts one employee's month; false when there is no salary to pay.
bool pay_employee(const Row& emp, const std::string& period, const std::string& created_by,
                  Money lst_each, const PayrollAccounts& accts) {
    Slip p = slip_of(emp.m("gross_salary"), lst_each);
    if (!(p.gross > Money())) return false;
    Id jid = _post_entry(period + "-28", "Payroll " + period + " — " + emp.s("name"),
                          payroll_lines(p, accts), "", "Payroll", std::nullopt, created_by);
    write_payroll_row(emp, period, p, jid);
    return true;
}

int run_payroll_tx(const std::string& period, const std::string& created_by, Money lst_each) {
    Rows staff = employees(true);
    if (staff.empty()) throw Error("Add staff first.");
    PayrollAccounts accts = payroll_accounts();
    int paid = 0;
    for (const auto& emp : staff)
        if (pay_employee(emp, period, created_by, lst_each, accts)) ++paid;
    return paid;
}

// An infinite salary would make every later payroll run fail; refuse it when it is typed in.
void check_employee(const std::string& name, const std::string& role, double gross_salary,
                    double commission_pct, const std::string& phone, const std::string& tin,
                    const std::string& nssf_no, const std::string& bank) {
    _check_name(name);
    _check_number(gross_salary, "salary", Sign::not_negative);
    _check_number(commission_pct, "commission", Sign::not_negative);
    // The first element spells out std::pair so that the list's type can be deduced; the rest
    // convert to it.
    for (auto [text, what] : {std::pair{&role, "role"}, {&phone, "phone"}, {&tin, "TIN"},
                              {&nssf_no, "NSSF number"}, {&bank, "bank account"}})
        _check_text(*text, what);
}

// Call this inside the caller's tx, so that an account added here is undone if the posting then
// fails.
Id commissions_account() {
    if (auto row = account_by_code("5150")) return row->i("id");
    return add_account("5150", "Commissions", "Expense", "Operating Expense");
}

}  // namespace

void _check_month(const std::string& period) {
    // The length is tested first, which keeps period[4] within the text.
    bool ok = period.size() == 7 && period[4] == '-';
    for (std::size_t i = 0; ok && i < period.size(); ++i)
        if (i != 4) ok = std::isdigit(static_cast<unsigned char>(period[i]));
    // Text comparison suffices for two digits: "2025-00" and "2025-13" both fail here.
    if (ok) ok = period.substr(5) >= "01" && period.substr(5) <= "12";
    if (!ok) throw Error("The period must be a month as YYYY-MM: " + period);
}

Rows employees(bool active_only) {
    return _with_money(q(active_only ? "SELECT * FROM employees WHERE active = 1 ORDER BY name, id"
                                     : "SELECT * FROM employees ORDER BY name, id"),
                       {"gross_salary"});
}

std::optional<Row> employee(Id emp_id) {
    return _with_money(q1("SELECT * FROM employees WHERE id = ?", {emp_id}), {"gross_salary"});
}

Id add_employee(const std::string& name, const std::string& role, double gross_salary,
                double commission_pct, const std::string& phone, const std::string& tin,
                const std::string& nssf_no, const std::string& bank) {
    check_employee(name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank);
    std::string n = trim(name);
    return ex("INSERT INTO employees(name, role, gross_salary, commission_pct, phone, tin, "
              "nssf_no, bank, active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)",
              {n, role, *Money::of(gross_salary), commission_pct, phone, tin, nssf_no, bank});
}

void update_employee(Id emp_id, const std::string& name, const std::string& role,
                     double gross_salary, double commission_pct, const std::string& phone,
                     const std::string& tin, const std::string& nssf_no, const std::string& bank,
                     bool active) {
    check_employee(name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank);
    if (!q1("SELECT 1 FROM employees WHERE id = ?", {emp_id}))
        throw Error("Employee " + std::to_string(emp_id) + " does not exist.");
    std::string n = trim(name);
    ex("UPDATE employees SET name = ?, role = ?, gross_salary = ?, commission_pct = ?, "
       "phone = ?, tin = ?, nssf_no = ?, bank = ?, active = ? WHERE id = ?",
       {n, role, *Money::of(gross_salary), commission_pct, phone, tin, nssf_no, bank,
        active ? 1 : 0, emp_id});
}

Payslip compute_payslip(double gross, double lst) {
    Slip m = slip_of(_money(gross, "salary"), _money(lst, "Local Service Tax"));
    return {m.gross.to_double(), m.paye.to_double(), m.nssf_employee.to_double(),
            m.nssf_employer.to_double(), m.lst.to_double(), m.net.to_double()};
}

int run_payroll(const std::string& period, const std::string& created_by, double lst_each) {
    _check_month(period);
    Money lst = _money(lst_each, "Local Service Tax", Sign::not_negative);
    return tx([&] {
        refuse_saved_month(period);  // first, before anything is written
        return run_payroll_tx(period, created_by, lst);
    });
}

std::optional<Row> payroll_row(Id employee_id, const std::string& period) {
    _check_month(period);
    return _with_money(
        q1("SELECT * FROM payroll WHERE employee_id = ? AND period = ? ORDER BY id DESC LIMIT 1",
           {employee_id, period}),
        PAYROLL_MONEY);
}

Rows payroll_history(int limit) {
    return _with_money(q("SELECT * FROM payroll ORDER BY period DESC, id DESC LIMIT ?", {limit}),
                       PAYROLL_MONEY);
}

Id record_commission(const std::string& entry_date, Id employee_id, double amount,
                     Id paid_from_account_id, const std::string& memo,
                     const std::string& created_by) {
    Money paid = _money(amount, "amount", Sign::positive);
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
