// The engine's chief header: every operation and shared constant, grouped by subject.
// Each operation reads and writes the book only through q, q1 and ex; an operation of
// several writes runs inside tx. Refusals throw core::Error with the user's message.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sqlite.h"
#include "value.h"

namespace core {

using Id = std::int64_t;
using OptId = std::optional<Id>;

// ===================================================================== shared constants

inline constexpr const char* APP_NAME = "Quorvel Finance Manager";
inline constexpr const char* APP_VERSION = "1.0";
inline constexpr const char* HTTP_UA = "QuorvelFinanceManager/1.0";
inline constexpr const char* DEFAULT_CURRENCY = "UGX";
// ---------------------------------------------------- end of shared constants

// ===================================================================== clock

// "Now" for the whole engine; tests replace it. Local time throughout.
using Clock = std::function<std::chrono::system_clock::time_point()>;
void set_clock(Clock clock);                 // nullptr restores the system clock
std::chrono::system_clock::time_point now();  // the clock's current time
std::string today();                          // local date, YYYY-MM-DD
std::string now_ts();                         // local timestamp, YYYY-MM-DDTHH:MM:SS
std::string stamp_compact();                  // local timestamp, YYYYMMDD-HHMMSS (file names)
// ---------------------------------------------------- end of clock

// ===================================================================== numbers and money text

double round2(double v);              // 2 decimals, exact halves to even on the exact double
std::string fixed2(double v);         // exactly two decimals, point, no grouping ("1234.50")
std::string grouped(double v, int decimals);  // comma-grouped with that many decimals
std::optional<double> parse_number(std::string_view text);  // plain decimal text, or nothing
std::string trim(std::string_view text);  // without surrounding white space
// Money text: grouped, no decimals within 0.005 of a whole number, else two;
// prefixed with the currency setting and a blank when `symbol`. Non-numbers count as 0.
std::string money(const Value& n, bool symbol = true);
// ---------------------------------------------------- end of numbers and money text

// ===================================================================== book store

std::string data_dir();        // the data folder (created when it is the default one)
std::string db_path();         // the selected book's path
std::string set_demo(bool on);  // closes, switches book mode, initialises; returns db_path()
bool in_demo();                // the book mode
void connect();                // opens the selected book when no connection is open
void close_db();               // closes and forgets the connection (restore, tests)

Rows q(const std::string& sql, const Params& params = {});                // all rows
std::optional<Row> q1(const std::string& sql, const Params& params = {});  // first row
Id ex(const std::string& sql, const Params& params = {});  // one write; last inserted id
// Streams the rows of one statement to `fn` without collecting them.
void each(const std::string& sql, const Params& params, const std::function<void(const Row&)>& fn);

// The atomic scope: the outermost commits or rolls back; an inner scope is a savepoint
// that undoes its own writes when it ends by an error. Errors always pass on.
template <class F>
decltype(auto) tx(F&& body) {
    connect();
    sql::begin_scope();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            sql::end_scope(true);
        } else {
            decltype(auto) r = body();
            sql::end_scope(true);
            return r;
        }
    } catch (...) {
        sql::end_scope(false);
        throw;
    }
}

void init_db();  // creates, upgrades and seeds the selected book
void _add_col(const std::string& table, const std::string& column, const std::string& decl);
std::optional<std::string> get_setting(const std::string& key);       // nothing when absent
std::string get_setting(const std::string& key, const std::string& def);  // def when absent
void set_setting(const std::string& key, const Value& value);  // stores the text form
std::string base_currency();  // the `currency` setting, "UGX" when absent
// The installation's initial administrator password (QUORVEL_FIN_ADMIN_PASSWORD, or the
// file named by QUORVEL_FIN_ADMIN_PASSWORD_FILE), or nothing when none is supplied.
std::optional<std::string> installation_admin_password();
// The stand-alone run: initialises the real book and returns its two lines.
std::string standalone_report();

// Account by seeded code, or Error "Account %s is missing from the chart."
Row required_account(const std::string& code);
// ---------------------------------------------------- end of book store

// ===================================================================== ledger: accounts and journal

inline const std::vector<std::string> ACCOUNT_TYPES = {"Asset", "Liability", "Equity", "Income",
                                                       "Expense"};
inline const std::set<std::string> NORMAL_DEBIT = {"Asset", "Expense"};
inline const std::set<std::string> NORMAL_CREDIT = {"Liability", "Equity", "Income"};

// One journal line: account, debit, credit, description (empty: the entry's memo).
struct JournalLine {
    OptId account_id;
    double debit = 0;
    double credit = 0;
    std::string description;
    bool operator==(const JournalLine&) const = default;
};
using JournalLines = std::vector<JournalLine>;

// Accounts ordered by code; only active ones unless told; empty `types` keeps every type.
Rows accounts(bool active_only = true, const std::vector<std::string>& types = {});
std::optional<Row> account(Id account_id);
std::optional<Row> account_by_code(const Value& code);  // a number is read as its text
Id add_account(const std::string& code, const std::string& name, const std::string& typ,
               const std::string& subtype = "", bool is_cash = false);
// Writes every column: omitted subtype/is_cash/active write their defaults.
void update_account(Id account_id, const std::string& name, const std::string& code,
                    const std::string& subtype = "", bool is_cash = false, bool active = true);
void seed_chart_of_accounts();  // the 34 seeded accounts, skipping codes that exist
// Posts one entry atomically after the balance rule; returns its id.
Id post_journal(const std::string& entry_date, const std::string& memo, const JournalLines& lines,
                const std::string& reference = "", const std::string& source = "Manual",
                OptId contact_id = std::nullopt, const std::string& created_by = "",
                bool allow_unbalanced = false);
Id _post_journal_tx(const std::string& entry_date, const std::string& memo,
                    const JournalLines& lines, const std::string& reference,
                    const std::string& source, OptId contact_id, const std::string& created_by,
                    bool allow_unbalanced);
void void_journal(Id journal_id);
// Non-voided entries with `amount` and `contact_name`, newest date then newest id first.
Rows recent_journals(int limit = 50);
// The entry (voided or not) and its lines with account code and name, debits first.
std::pair<std::optional<Row>, Rows> journal_detail(Id journal_id);
// ---------------------------------------------------- end of ledger: accounts and journal

// ===================================================================== ledger: everyday transactions

// Conversion shared by income and expense: (base amount, memo with note, currency, rate).
struct FxResult {
    double amount = 0;
    std::string memo;
    std::string currency;
    double rate = 1;
    bool operator==(const FxResult&) const = default;
};
FxResult _fx_to_base(double amount, const std::optional<std::string>& currency,
                     std::optional<double> fx_rate, const std::string& memo);
// Each posts one balanced two-line entry and returns its id.
Id record_income(const std::string& entry_date, double amount, Id income_account_id,
                 Id deposit_account_id, const std::string& memo = "", OptId contact_id = std::nullopt,
                 const std::string& created_by = "",
                 const std::optional<std::string>& currency = std::nullopt,
                 std::optional<double> fx_rate = std::nullopt);
Id record_expense(const std::string& entry_date, double amount, Id expense_account_id,
                  Id paid_from_account_id, const std::string& memo = "",
                  OptId contact_id = std::nullopt, const std::string& created_by = "",
                  const std::optional<std::string>& currency = std::nullopt,
                  std::optional<double> fx_rate = std::nullopt);
Id record_transfer(const std::string& entry_date, double amount, Id from_account_id,
                   Id to_account_id, const std::string& memo = "", const std::string& created_by = "");
Id record_capital(const std::string& entry_date, double amount, Id deposit_account_id,
                  const std::string& memo = "Owner investment", const std::string& created_by = "");
Id record_drawings(const std::string& entry_date, double amount, Id paid_from_account_id,
                   const std::string& memo = "Owner drawings", const std::string& created_by = "");
Id record_loan(const std::string& entry_date, double amount, Id deposit_account_id,
               const std::string& memo = "Loan received", const std::string& created_by = "");
Id record_opening_balance(Id account_id, double amount, const std::string& as_at);
// ---------------------------------------------------- end of ledger: everyday transactions

// ===================================================================== ledger: recurring

Id add_recurring(const std::string& kind, const std::string& memo, double amount, Id account_id,
                 Id cash_account_id, int day_of_month = 1);  // day brought into 1..31
Rows list_recurring();  // every template in id order, with acc_name and cash_name
void delete_recurring(Id rid);
// Posts the templates due this month (stops at the first failure); returns how many.
int apply_recurring(const std::string& created_by = "");
// ---------------------------------------------------- end of ledger: recurring

// ===================================================================== documents
inline const std::vector<std::string> CONTACT_KINDS = {"Customer", "Supplier", "Both"};

// Contact rows ordered by name; a kind keeps that kind and "Both".
Rows contacts(const std::optional<std::string>& kind = std::nullopt, bool active_only = true);
Id add_contact(const std::string& name, const std::string& kind = "Customer",
               const std::string& phone = "", const std::string& email = "",
               const std::string& tin = "", const std::string& address = "");
// Invoice: posts receivable/income/VAT, stores the document and queues it for EFRIS; one scope.
Id create_invoice(const std::string& doc_date, OptId contact_id, double net, Id income_account_id,
                  double vat = 0, const std::string& due_date = "", const std::string& number = "",
                  const std::string& memo = "", const std::string& created_by = "");
// Quotation: stored only, posts nothing.
Id create_quote(const std::string& doc_date, OptId contact_id, double net, double vat = 0,
                const std::string& number = "", const std::string& memo = "",
                const std::string& valid_until = "");
// Turns an open quotation into an invoice dated today; returns the invoice id. One scope.
Id convert_quote(Id quote_id, Id income_account_id, const std::string& created_by = "");
// Bill: posts expense/VAT/payable and stores the document; one scope.
Id create_bill(const std::string& doc_date, OptId contact_id, double net, Id expense_account_id,
               double vat = 0, const std::string& due_date = "", const std::string& number = "",
               const std::string& memo = "", const std::string& created_by = "");
// Records a payment on an invoice or bill; returns the new paid total.
double pay_document(Id doc_id, double amount, Id cash_account_id, const std::string& pay_date,
                    const std::string& created_by = "");
double _pay_document_tx(Id doc_id, double amount, Id cash_account_id, const std::string& pay_date,
                        const std::string& created_by);
// Every non-void document of that type with contact_name; newest doc_date, then newest id first.
Rows open_documents(const std::string& doctype);
std::string next_invoice_number();  // prefix + at least four digits; advances the counter

struct AgingRow {
    std::string number;
    std::string name;
    std::string date;
    int days = 0;  // never below 0
    double owed = 0;
    std::string bucket;  // "current", "d31_60", "d61_90" or "d90p"
    bool operator==(const AgingRow&) const = default;
};
struct AgingBuckets {
    double current = 0;
    double d31_60 = 0;
    double d61_90 = 0;
    double d90p = 0;
    bool operator==(const AgingBuckets&) const = default;
};
struct Aging {
    std::vector<AgingRow> rows;  // most days first
    AgingBuckets buckets;        // each rounded
    double total = 0;            // rounded
    bool operator==(const Aging&) const = default;
};
// Unpaid invoices or bills aged in 30-day buckets as of that date (empty: today).
Aging aged_documents(const std::string& doctype, const std::string& as_of = "");
// ---------------------------------------------------- end of documents

// ===================================================================== reports

// Every figure is read afresh from the journal; voided entries never count.
// Date bounds are inclusive ISO texts; an empty bound is no bound.
struct StatementLine {
    std::string code;
    std::string name;
    double amount = 0;  // normal direction, unrounded
    std::string subtype;
    bool operator==(const StatementLine&) const = default;
};
struct TrialBalanceRow {
    std::string code;
    std::string name;
    std::string type;
    double debit = 0;
    double credit = 0;
    bool operator==(const TrialBalanceRow&) const = default;
};
struct TrialBalance {
    std::vector<TrialBalanceRow> rows;
    double total_debit = 0;  // rounded
    double total_credit = 0;  // rounded
    bool operator==(const TrialBalance&) const = default;
};
struct IncomeStatement {
    std::vector<StatementLine> income;
    std::vector<StatementLine> expense;
    double total_income = 0;
    double total_expense = 0;
    double net_profit = 0;
    bool operator==(const IncomeStatement&) const = default;
};
struct BalanceSheet {
    std::vector<StatementLine> assets;
    std::vector<StatementLine> liabilities;
    std::vector<StatementLine> equity;  // ends with the "Current earnings" line
    double total_assets = 0;
    double total_liabilities = 0;
    double total_equity = 0;
    bool balances = true;
    bool operator==(const BalanceSheet&) const = default;
};
struct CashFlowLine {
    std::string name;
    double amount = 0;  // positive, rounded
    bool operator==(const CashFlowLine&) const = default;
};
struct CashFlow {
    std::vector<CashFlowLine> inflows;
    std::vector<CashFlowLine> outflows;
    double net = 0;
    double opening = 0;
    double closing = 0;
    bool operator==(const CashFlow&) const = default;
};
struct LedgerRow {
    std::string date;
    std::string memo;
    std::string ref;
    std::string source;
    double debit = 0;
    double credit = 0;
    double balance = 0;  // running, rounded
    bool operator==(const LedgerRow&) const = default;
};
struct GeneralLedger {
    Row account;
    double opening = 0;
    std::vector<LedgerRow> rows;
    double closing = 0;
    bool operator==(const GeneralLedger&) const = default;
};
struct Dashboard {
    double cash = 0;
    double income = 0;
    double expense = 0;
    double profit = 0;
    double receivable = 0;
    double payable = 0;
    bool operator==(const Dashboard&) const = default;
};

// (sum of debits, sum of credits) of the account's counted lines within the bounds.
std::pair<double, double> account_activity(Id account_id, const std::string& date_from = "",
                                           const std::string& date_to = "");
// Normal-direction balance of lines dated on or before as_of (all when empty); unrounded.
double account_balance(Id account_id, const std::string& as_of = "");
TrialBalance trial_balance(const std::string& as_of = "");
IncomeStatement income_statement(const std::string& date_from, const std::string& date_to);
// net_profit between the dates; empty ends mean 0000-01-01 and 9999-12-31.
double net_income(const std::string& date_from = "", const std::string& date_to = "");
BalanceSheet balance_sheet(const std::string& as_of = "");  // empty: today
CashFlow cash_flow(const std::string& date_from, const std::string& date_to);
GeneralLedger general_ledger(Id account_id, const std::string& date_from = "",
                             const std::string& date_to = "");
std::string fy_start();  // the fy_start setting, else 1 January of the current year
Dashboard dashboard();   // year to date, as of today
// The day before an ISO date; nothing for nothing or empty; other text unchanged.
std::optional<std::string> _prev_day(const std::optional<std::string>& date);
double _amt(const std::string& sql, const Params& params = {});  // first column, 0.0 if none
// ---------------------------------------------------- end of reports

// ===================================================================== ratios and budgets

struct Ratio {
    std::string name;
    std::string value;  // display text: "n/a", "12.5%", "1.84" or money text
    std::string note;
    bool operator==(const Ratio&) const = default;
};
struct BudgetRow {
    Id account_id = 0;
    std::string code;
    std::string name;
    std::string type;
    double budget = 0;
    double actual = 0;    // rounded
    double variance = 0;  // rounded; positive is favourable
    bool operator==(const BudgetRow&) const = default;
};
void set_budget(Id account_id, const Value& year, double amount);  // insert or replace
std::vector<BudgetRow> budget_vs_actual(const std::string& year);
std::vector<Ratio> financial_ratios(const std::string& date_from, const std::string& date_to);
// ---------------------------------------------------- end of ratios and budgets

// ===================================================================== tax
// ---------------------------------------------------- end of tax

// ===================================================================== payroll
// ---------------------------------------------------- end of payroll

// ===================================================================== stock
// ---------------------------------------------------- end of stock

// ===================================================================== fixed assets
// ---------------------------------------------------- end of fixed assets

// ===================================================================== CSV exchange
// ---------------------------------------------------- end of CSV exchange

// ===================================================================== bank reconciliation
// ---------------------------------------------------- end of bank reconciliation

// ===================================================================== EFRIS
// Queues an invoice for fiscalisation; nothing when the document is missing or not an invoice.
std::optional<Id> efris_enqueue(Id doc_id);
// ---------------------------------------------------- end of EFRIS

// ===================================================================== demo company and erasure
// ---------------------------------------------------- end of demo company and erasure

// ===================================================================== users and audit

inline const std::vector<std::string> ROLES = {"Admin", "Accountant", "Viewer"};

// The signed-in user's record.
struct User {
    std::string username;
    std::string full_name;
    std::string role;
    bool operator==(const User&) const = default;
};

std::string hash_pw(const std::string& text);  // SHA-256 hex of the UTF-8 bytes (old books)
std::string _password_digest(const std::string& text);  // salted Argon2id digest, stored form
// True when `text` matches a stored digest (salted, or an old SHA-256 hex one).
bool _digest_matches(const std::string& stored, const std::string& text);
// The active user with exactly that name and password, or nothing. Upgrades old digests.
std::optional<User> verify_login(const std::string& username, const std::string& password);
Rows list_users();  // every user, by username in character-code order
std::optional<Row> get_user(const std::string& username);
Id add_user(const std::string& username, const std::string& password,
            const std::string& full_name = "", const std::string& role = "Accountant",
            const std::string& pin = "");
// Absent arguments keep the column; see the users table rules.
void update_user(Id user_id, std::optional<std::string> username = std::nullopt,
                 std::optional<std::string> full_name = std::nullopt,
                 std::optional<std::string> password = std::nullopt,
                 std::optional<std::string> pin = std::nullopt,
                 std::optional<std::string> role = std::nullopt,
                 std::optional<bool> active = std::nullopt);
void set_pin(const std::string& username, const std::string& pin);  // empty removes the PIN
std::optional<User> verify_pin(const std::string& pin);  // first active user, by id, whose PIN matches
std::optional<std::string> quick_unlock_user();  // first active user with a PIN, or nothing
// Creates the first administrator "admin"; refused once any user exists.
Id create_first_admin(const std::string& password);
void log_audit(const std::string& username, const std::string& action,
               const std::string& details = "");
Rows audit_log(int limit = 300);  // newest first

// Access rights by role, shared by every front end.
inline constexpr const char* VIEWER_REFUSAL = "Your role (Viewer) can view but not record.";
bool can_record(const std::string& role);  // false for a Viewer
bool is_admin(const std::string& role);
void require_record(const std::string& role);  // throws VIEWER_REFUSAL for a Viewer
// ---------------------------------------------------- end of users and audit

// ===================================================================== online services
// ---------------------------------------------------- end of online services

}  // namespace core
