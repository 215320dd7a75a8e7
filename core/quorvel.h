// The engine's chief header: every operation and shared constant, grouped by subject.
// Front ends include this header only; how the book is stored stays inside the engine
// (core/store.h). An operation of several writes runs inside tx. Refusals throw
// core::Error with the user's message.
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

#include <nlohmann/json_fwd.hpp>

#include "base/dates.h"
#include "base/numtext.h"
#include "quorvel_version.h"
#include "records.h"
#include "base/value.h"

namespace core {

// ===================================================================== shared constants

inline constexpr const char* APP_NAME = "Quorvel Finance Manager";
inline constexpr const char* APP_VERSION = QUORVEL_VERSION;  // from the build's project version
inline constexpr const char* HTTP_UA = "QuorvelFinanceManager/" QUORVEL_VERSION;
inline constexpr const char* DEFAULT_CURRENCY = "UGX";
// ---------------------------------------------------- end of shared constants

// ===================================================================== clock

// The clock and its date texts: base/dates.h
// ---------------------------------------------------- end of clock

// ===================================================================== numbers and money text

// Number text and rounding: base/numtext.h
// Money text: grouped, no decimals within 0.005 of a whole number, else two;
// prefixed with the currency setting and a blank when `symbol`. Non-numbers count as 0.
std::string money(const Value& n, bool symbol = true);
std::string money(Money m, bool symbol = true);
// The amount to the cent in words as a printed invoice states it, in the book's currency:
// "One million ninety-eight thousand one hundred Uganda shillings only".
std::string amount_in_words(Money m);
// The same in a currency by its code ("One thousand two hundred US dollars and fifty cents
// only"; a code without words of its own is named as it is, its cents as "and 50/100").
std::string amount_in_words(Money m, const std::string& currency);
// Money text in a document's currency ("USD 1,250.50"); empty: the book's, as money().
std::string money_in(Money m, const std::string& currency);
// An amount as a user typed it: surrounding blanks, thousands commas and a sign allowed; more
// than four decimals are rounded half away from zero to the unit (1/10,000). Nothing for any
// other text; whether the amount is acceptable is the operation's check.
std::optional<Money> parse_amount(std::string_view text);
// ---------------------------------------------------- end of numbers and money text

// ===================================================================== checks

// Every operation checks what it is given before it writes; each refusal names the value.
// The largest magnitude of an amount, rate, quantity or price: cents stay exact below it.
inline constexpr double MAX_AMOUNT = 9999999999999.99;
bool is_iso_date(std::string_view text);  // a real calendar date written YYYY-MM-DD
bool is_utf8(std::string_view text);
// Length of the UTF-8 sequence at text[i], or 0 when it is not well formed there.
std::size_t utf8_char_len(std::string_view text, std::size_t i);
// ---------------------------------------------------- end of checks

// ===================================================================== book store

std::string data_dir();        // the data folder (created, 0700, when it is the default one)
std::string db_path();         // the selected book's path
std::string set_demo(bool on);  // closes, switches book mode, initialises; returns db_path()
bool in_demo();                // the book mode
// Opens the selected book when no connection is open; refuses a book made by a newer version.
void connect();
void close_db();               // closes and forgets the connection (restore, tests)
// Writes a complete copy of the book's committed state to `path` (owner-only, flushed, renamed
// into place when whole), while other programs may write; Error "<reason>: <path>" on failure.
void copy_book(const std::string& path);
// A shared book on a PostgreSQL server is named by its URI (postgresql://host/dbname).
bool is_server_book(const std::string& book);
// The address of a shared book from what a user names: the server (a name or address, with
// ":port" when not the usual one, or the folder of a local server's socket), the database and
// the user (may be empty: the system account's name). Error for an empty server or database
// or a server name that is none.
std::string shared_book_address(const std::string& server, const std::string& database,
                                const std::string& user);
// What shared_book_address was given, read back from an address.
struct SharedBookParts {
    std::string server, database, user;
    bool operator==(const SharedBookParts&) const = default;
};
SharedBookParts shared_book_parts(const std::string& address);
// The book as shown to a person: the book file's path, or a shared book's address without
// any password.
std::string shown_book();
// Makes a new book in the empty server database `uri` (schema, seeds, the first administrator
// with the installation's password) in one transaction and opens it; refused when the
// database holds a book or anything else.
void create_server_book(const std::string& uri);
// Copies the open book file onto the empty server database `uri`: the tables and every row,
// read as one committed state, written in one transaction; refused when it holds a book.
void copy_book_to_server(const std::string& uri);
// Replaces every row of the open book file with the server book's, read as one committed
// state, in one scope.
void copy_server_book_here(const std::string& uri);
// Asked, once per server and run, for the password the server wants when libpq finds none
// (~/.pgpass, the service file, PGPASSWORD); nothing declines. Never stored.
using ServerPasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;
void set_server_password_prompt(ServerPasswordPrompt ask);

// The atomic scope: runs `body`; the outermost scope commits or rolls back, an inner scope
// is a savepoint that undoes its own writes when it ends by an error. Errors always pass on.
void atomic_scope(const std::function<void()>& body);
// The same, handing on what `body` returns.
template <class F>
auto tx(F&& body) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        atomic_scope(body);
    } else {
        static_assert(!std::is_reference_v<R>, "a scope returns a value");
        std::optional<R> r;
        atomic_scope([&] { r.emplace(body()); });
        return std::move(*r);
    }
}

// Creates, upgrades (numbered steps, each once) and seeds the selected book, all in one scope.
void init_db();
// Told how far init_db has come while it upgrades a book's stored data (what it does, percent
// done), from the thread that called it; nothing is called for a book that needs no upgrade.
using UpgradeProgress = std::function<void(const std::string& what, int percent)>;
void set_upgrade_progress(UpgradeProgress progress);  // nullptr: no progress
std::string book_id();  // random at the book's creation, kept by its copies (hex text)
// Every file the program writes (book, copies, backups, batches, exports, PDFs) is its
// user's alone whatever the umask. Creates `path` empty, or empties it, with mode 0600, ready
// to be written; Error with the system's message.
void create_private_file(const std::string& path);
void make_private(const std::string& path);  // takes the group's and others' access away
// A file written whole or not at all: the bytes go to "<path>.part" (owner-only, never through
// a link), and commit() flushes it, checks its size (and `check`, given the temporary path,
// when set) and renames it over `path`. Any failure, or an end without commit(), removes the
// temporary file and leaves `path` as it was; Error "<reason>: <path>" ("The disk is full; the
// file was not written: <path>" for a full disk). A character device (/dev/null) is written
// directly, its mode untouched; anything else that is not a file is refused ("Cannot write
// over %s: it is not a file.").
class WholeFile {
public:
    explicit WholeFile(std::string path);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    void write(std::string_view bytes);
    // `counted`: the file holds exactly what write() was given (false when another writer,
    // such as SQLite, filled temp_path()).
    void commit(const std::function<void(const std::string& temp)>& check = {}, bool counted = true);
    const std::string& temp_path() const { return temp_; }

private:
    [[noreturn]] void fail(int err);
    std::string path_, temp_;
    int fd_ = -1;
    std::int64_t written_ = 0;
};
void write_file_whole(const std::string& path, std::string_view bytes);
// Tests: every file write from now on fails with that error number (ENOSPC …); 0 stops it.
void _fail_file_writes(int err);
std::optional<std::string> get_setting(const std::string& key);       // nothing when absent
std::string get_setting(const std::string& key, const std::string& def);  // def when absent
void set_setting(const std::string& key, const Value& value);  // stores the text form
std::string base_currency();  // the `currency` setting, "UGX" when absent
// The installation's initial administrator password (QUORVEL_FIN_ADMIN_PASSWORD, or the
// file named by QUORVEL_FIN_ADMIN_PASSWORD_FILE), or nothing when none is supplied.
std::optional<std::string> installation_admin_password();
// The stand-alone run: initialises the real book and returns its two lines.
std::string standalone_report();

// The twelve business details of the settings screen, in screen order.
struct BusinessSettings {
    std::string company_name;
    std::string currency;
    std::string fy_start;
    std::string tin;
    std::string phone;
    std::string address;
    std::string invoice_prefix;
    std::string bank_name;
    std::string bank_account;
    std::string payment_terms;
    std::string invoice_footer;
    std::string mobile_money;  // the number customers may pay to, printed on invoices
    bool operator==(const BusinessSettings&) const = default;
};
extern const std::vector<std::string> BUSINESS_SETTING_KEYS;  // the settings keys, in order
std::string& business_setting(BusinessSettings& s, const std::string& key);  // Error if unknown
BusinessSettings business_settings();  // stored values, else the ones shown when absent
// The question to ask before the base currency of a book with entries changes, or nothing.
std::optional<std::string> currency_change_question(const std::string& new_currency);
// Trims each value and stores all in one scope; an empty fy_start or invoice prefix keeps
// the stored one; fy_start must be a real date ("The date must be written YYYY-MM-DD: %s");
// the currency is a three-letter code ("Choose the book's currency, e.g. UGX."); the mobile-money
// number is digits, spaces, "+" and "-" ("Type the mobile-money number in digits, e.g. 0772 123456.").
void save_business_settings(const BusinessSettings& s);
std::string book_label();  // the company name, "demo company" in the demo, else "this book"

// Account by seeded code, or Error "Account %s is missing from the chart."
Account required_account(const std::string& code);

// Automatic local backups in the `backups` folder beside the book: the last 7 daily and the
// last 4 weekly copies are kept; only the program's own copies are ever removed.
struct AutoBackup {
    std::string path;                  // the copy written; empty in the demo
    std::vector<std::string> removed;  // older copies of its own it removed
    // files in the folder that are not this book's copies, left alone: each told only at the
    // first backup that finds it
    std::vector<std::string> left_alone;
    bool operator==(const AutoBackup&) const = default;
};
struct LocalBackup {
    std::string path;
    std::string kind;  // "daily" or "weekly"
    std::string when;  // YYYY-MM-DD, or YYYY-Www for a weekly copy
    std::int64_t bytes = 0;
    bool operator==(const LocalBackup&) const = default;
};
std::string backups_dir();
AutoBackup auto_backup();  // today's copy (replacing today's earlier one), then the rotation
// auto_backup writes nothing in the demo, which is made afresh each time it opens.
inline constexpr const char* BACKUP_NOT_IN_DEMO =
    "The demo company is not backed up: it is made afresh each time it is opened.";
std::vector<LocalBackup> local_backups();  // daily copies newest first, then weekly ones
// Admin only: keeps the current book as <book>.before-restore (returned), puts the copy in its
// place and initialises it. Only one of this book's own copies (its book id, in the backups
// folder itself, sound) is accepted. A copy made before the books were closed as far as they
// are now keeps the later lock date.
std::string restore_local_backup(const std::string& path, const std::string& username);
// What to tell before that copy is restored ("" when nothing): the lock date it keeps.
std::string local_restore_note(const std::string& path);
// ---------------------------------------------------- end of book store

// ===================================================================== ledger: accounts and journal

inline const std::vector<std::string> ACCOUNT_TYPES = {"Asset", "Liability", "Equity", "Income",
                                                       "Expense"};
inline const std::set<std::string> NORMAL_DEBIT = {"Asset", "Expense"};
inline const std::set<std::string> NORMAL_CREDIT = {"Liability", "Equity", "Income"};

// One journal line: account, debit, credit, description (empty: the entry's memo).
struct JournalLine {
    OptId account_id;
    Money debit;
    Money credit;
    std::string description;
    bool operator==(const JournalLine&) const = default;
};
using JournalLines = std::vector<JournalLine>;

// Accounts ordered by code; only active ones unless told; empty `types` keeps every type.
std::vector<Account> accounts(bool active_only = true, const std::vector<std::string>& types = {});
std::optional<Account> account(Id account_id);
std::optional<Account> account_by_code(const Value& code);  // a number is read as its text
// Both refuse a code that another account bears: "Account code %s is already in use."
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
// Marks the entry void; the invoice or bill it posted becomes "Void" (refused while it has
// payments), a payment it recorded comes off its document. One scope.
void void_journal(Id journal_id);
// Non-voided entries with their amount and contact's name, newest date then newest id first.
std::vector<EntrySummary> recent_journals(int limit = 50);
// The entry (voided or not) and its lines with account code and name, debits first.
std::optional<EntryDetail> journal_detail(Id journal_id);
// A new entry dated `date` (empty: reversal_date) with every line's debit and credit swapped,
// memo "Reversal of entry N: <memo>", source "Reversal", linked to N; both stay in every report.
// "Entry N does not exist.", "Entry N is void.", "Entry N is already reversed by entry M.",
// "A reversal cannot be dated before its entry (D)."
Id reverse_journal(Id journal_id, const std::string& date = "", const std::string& created_by = "");
// The date a reversal takes by default: the later of today and the entry's own date.
std::string reversal_date(Id journal_id);

// Closed periods: nothing dated on or before the lock date is posted or voided
// ("The books are closed up to %s."); reports read everything.
std::string lock_date();  // the `lock_date` setting; empty when no period is closed
// Admin only; an empty date reopens every period. Written to the audit log.
void set_lock_date(const std::string& date, const std::string& username);
// ---------------------------------------------------- end of ledger: accounts and journal

// ===================================================================== ledger: everyday transactions

// Each posts one balanced two-line entry and returns its id.
Id record_income(const std::string& entry_date, Money amount, Id income_account_id,
                 Id deposit_account_id, const std::string& memo = "", OptId contact_id = std::nullopt,
                 const std::string& created_by = "",
                 const std::optional<std::string>& currency = std::nullopt,
                 std::optional<double> fx_rate = std::nullopt);
Id record_expense(const std::string& entry_date, Money amount, Id expense_account_id,
                  Id paid_from_account_id, const std::string& memo = "",
                  OptId contact_id = std::nullopt, const std::string& created_by = "",
                  const std::optional<std::string>& currency = std::nullopt,
                  std::optional<double> fx_rate = std::nullopt);
Id record_transfer(const std::string& entry_date, Money amount, Id from_account_id,
                   Id to_account_id, const std::string& memo = "", const std::string& created_by = "");
Id record_capital(const std::string& entry_date, Money amount, Id deposit_account_id,
                  const std::string& memo = "Owner investment", const std::string& created_by = "");
Id record_drawings(const std::string& entry_date, Money amount, Id paid_from_account_id,
                   const std::string& memo = "Owner drawings", const std::string& created_by = "");
Id record_loan(const std::string& entry_date, Money amount, Id deposit_account_id,
               const std::string& memo = "Loan received", const std::string& created_by = "");
Id record_opening_balance(Id account_id, Money amount, const std::string& as_at);
// ---------------------------------------------------- end of ledger: everyday transactions

// ===================================================================== ledger: recurring

Id add_recurring(const std::string& kind, const std::string& memo, Money amount, Id account_id,
                 Id cash_account_id, int day_of_month = 1);  // day brought into 1..31
std::vector<RecurringTemplate> list_recurring();  // every template in id order
void delete_recurring(Id rid);
// Posts the templates due this month (stops at the first failure); returns how many. An invoice
// or bill template makes its document of its lines, dated the template's day, as
// create_invoice/create_bill would (stock, the entry, the customer's terms).
int apply_recurring(const std::string& created_by = "");
// ---------------------------------------------------- end of ledger: recurring

// ===================================================================== documents
inline const std::vector<std::string> CONTACT_KINDS = {"Customer", "Supplier", "Both"};

// Contacts ordered by name; a kind keeps that kind and "Both".
std::vector<Contact> contacts(const std::optional<std::string>& kind = std::nullopt, bool active_only = true);
Id add_contact(const std::string& name, const std::string& kind = "Customer",
               const std::string& phone = "", const std::string& email = "",
               const std::string& tin = "", const std::string& address = "");
// A refusal the caller may override by asking the user and calling again, confirmed.
struct NeedsConfirmation : Error {
    using Error::Error;
};
// Invoice (a number already used by an invoice refused: "Invoice number %s is already used."):
// posts receivable/income/VAT, stores the document and queues it for EFRIS; one scope.
Id create_invoice(const std::string& doc_date, OptId contact_id, Money net, Id income_account_id,
                  Money vat = {}, const std::string& due_date = "", const std::string& number = "",
                  const std::string& memo = "", const std::string& created_by = "");
// Quotation: stored only, posts nothing; a number already used by a quotation is refused
// ("Quotation number %s is already used.").
Id create_quote(const std::string& doc_date, OptId contact_id, Money net, Money vat = {},
                const std::string& number = "", const std::string& memo = "",
                const std::string& valid_until = "");
// Turns an open quotation into an invoice dated today; returns the invoice id. One scope.
Id convert_quote(Id quote_id, Id income_account_id, const std::string& created_by = "");
// Bill: posts expense/VAT/payable and stores the document; one scope. A number already
// recorded for that supplier (not void) is refused with NeedsConfirmation unless `again`.
Id create_bill(const std::string& doc_date, OptId contact_id, Money net, Id expense_account_id,
               Money vat = {}, const std::string& due_date = "", const std::string& number = "",
               const std::string& memo = "", const std::string& created_by = "",
               bool again = false);
// ---- document lines
// A line's VAT category: "standard" (the VAT rate), "zero-rated", "exempt", or "deemed"
// (worked at the rate and shown, but neither charged to the customer nor posted).
inline const std::vector<std::string> VAT_CATEGORIES = {"standard", "zero-rated", "exempt", "deemed"};
// A line as the user gives it. Rounding, once per line to the cent: the amount is
// qty x unit price less the discount (a percentage's discount is itself rounded to the
// cent); with prices VAT-exclusive that is the net and VAT = net x rate, with prices
// VAT-inclusive it is the gross and net = gross / (1 + rate). Totals are sums of lines.
struct DocumentLineInput {
    OptId item_id;            // a stock item: moves stock with the document
    std::string description;  // empty: the item's name
    double qty = 1;
    std::string unit;  // empty: the item's unit
    Money unit_price;
    Money discount;           // an amount off the line, or
    double discount_pct = 0;  // a percentage off it (0 to 100)
    std::string vat_category = "standard";
    // empty: the item's income (expense) account, else the contact's default of that type, else
    // the document's, else 4000 for sales, 5000 for bought items
    OptId account_id;
    bool operator==(const DocumentLineInput&) const = default;
};
// A discount as typed into a line: "10%" a percentage of it, "5000" an amount (thousands commas
// allowed), empty none. False for other text, the line left as it was.
bool parse_discount(std::string_view text, DocumentLineInput& line);
struct DocumentInput {
    std::string doc_date;
    OptId contact_id;
    std::vector<DocumentLineInput> lines;  // one or more
    bool prices_include_vat = false;
    OptId account_id;              // the account of lines that name none
    std::optional<int> terms_days;  // empty: the contact's terms, if any
    std::string due_date;          // given: wins over the terms; a quotation's valid-until date
    std::string number;            // empty: an invoice or quotation takes the next number
    std::string memo;
    std::string created_by;
    bool again = false;  // a bill whose supplier's number is recorded already: record it anyway
    // An invoice or bill in a foreign currency: its lines' prices are in it; the rate is the
    // one given or the book's rate on the document's date. Empty: the book's currency.
    std::string currency;
    std::optional<double> fx_rate;
};
struct DocumentTotals {
    std::vector<DocumentLine> lines;  // worked, not stored: no ids
    std::vector<VatCategoryTotal> by_category;  // the categories the lines use
    Money net, vat, deemed_vat, total;  // vat is what is charged; total = net + vat
    bool operator==(const DocumentTotals&) const = default;
};
// The lines worked out without writing anything (what a form shows as the user types);
// refuses what creating the document would refuse about its lines.
DocumentTotals document_totals(const DocumentInput& doc, const std::string& doctype = "Invoice");
// Documents with lines, each one scope with its stock movements (an item line of an invoice
// is a "Sale", of a bill a "Purchase" at its net unit cost; a shortfall is refused with the
// stock rule's message unless `allow_negative_stock` is "1"). Invoices and bills post one
// entry: the receivable (payable) for the total, each account for its lines' net, VAT for
// the VAT charged, and with "Keep stock in the ledger" the stock at weighted-average cost.
Id create_invoice(const DocumentInput& doc);
Id create_bill(const DocumentInput& doc);
Id create_quote(const DocumentInput& doc);
// The lines of a document in their order; a document stored as one amount reads as one line.
std::vector<DocumentLine> document_lines(Id doc_id);
// "Keep stock in the ledger" (setting `stock_in_ledger`, off by default). Turning it on
// brings the stock's value into 1200 Inventory against 3100 Retained Earnings, one scope.
bool stock_in_ledger();
void set_stock_in_ledger(bool on, const std::string& created_by = "");
// The book's switches for documents and stock: "allow_negative_stock" (documents may take an
// item below zero) and "stock_in_ledger" (as set_stock_in_ledger). A value is "on" or "off"
// ("1"/"0" and "yes"/"no" too), else "The setting %s is on or off, not %s."; another key is
// "No such setting: %s.".
inline const std::vector<std::string> BOOK_SWITCH_KEYS = {"allow_negative_stock", "stock_in_ledger"};
bool book_switch(const std::string& key);
void set_book_switch(const std::string& key, const std::string& value,
                     const std::string& created_by = "");
// The account a contact's lines post to when they name none and their item has none: an
// income account for sales, an expense account for purchases (empty: none). The account must
// be usable; a line takes it only on the side of its type.
void set_contact_account(Id contact_id, OptId account_id);
// Payment terms in days a contact's documents take when they give none (empty: none).
void set_contact_terms(Id contact_id, std::optional<int> days);
std::optional<int> contact_terms(Id contact_id);
// A monthly invoice or bill of lines ("Invoice" or "Bill"): the lines, contact, account and
// prices of `doc` (its date, number and due date are the month's), checked as the document
// would be; on day 1..31 (brought into 1..28 when posted). Returns the template's id.
Id add_recurring_document(const std::string& doctype, const DocumentInput& doc, int day_of_month = 1);
std::vector<DocumentLineInput> recurring_lines(Id rid);  // a template's lines in their order
// ---- credit and debit notes
inline const std::vector<std::string> CREDIT_REASONS = {
    "Return, expiry or damage", "Cancellation", "Wrong amount", "Waiver", "Other"};
struct CreditLineInput {
    Id line_id = 0;  // the invoice's (bill's) line
    double qty = 0;  // how much of it is credited
    bool operator==(const CreditLineInput&) const = default;
};
struct CreditNoteInput {
    Id document_id = 0;  // the invoice (credit note) or bill (debit note)
    std::string doc_date;
    std::string reason;       // one of CREDIT_REASONS
    std::string reason_text;  // required for "Other"
    std::vector<CreditLineInput> lines;  // empty: everything not yet credited
    std::string number;  // empty: the next of CN-0001 (credit notes) or DN-0001 (debit notes)
    std::string memo;
    std::string created_by;
    bool operator==(const CreditNoteInput&) const = default;
};
// Posts the reverse of the chosen lines, takes it off what the invoice (bill) is owed, the
// rest left open on the note to be refunded (pay_document); stock comes back ("Sale
// return", "Purchase return"). Never more than was invoiced and not yet credited. One scope.
Id create_credit_note(const CreditNoteInput& note);
// The credit or debit notes of an invoice or bill, oldest first.
std::vector<Document> credit_notes_of(Id doc_id);
// A line of an invoice or bill with what its notes (not void) have not yet taken of it.
struct CreditableLine {
    DocumentLine line;
    double qty_left = 0;  // never below 0
    Money gross_left;     // what the line's gross still holds
    bool operator==(const CreditableLine&) const = default;
};
std::vector<CreditableLine> creditable_lines(Id doc_id);  // in the document's line order
// Records a payment on an invoice or bill, or a refund of a credit or debit note's open
// balance; returns the new paid total. A document in a foreign currency is paid in it, into an
// account kept in it (or in the book's currency), at the rate given or the book's rate on the
// payment's date; the base it settles is at the document's rate, and the difference is the
// exchange gain or loss realised, posted to 4300 in the payment's entry.
Money pay_document(Id doc_id, Money amount, Id cash_account_id, const std::string& pay_date,
                   const std::string& created_by = "", std::optional<double> fx_rate = std::nullopt);
// Every non-void document of that type; newest doc_date, then newest id first.
std::vector<Document> open_documents(const std::string& doctype);
// Prefix + at least four digits, skipping numbers already used; advances the counter.
std::string next_invoice_number();
std::string next_quote_number();      // the same for quotations (quote_prefix "Q-", next_quote_no)
std::string upcoming_quote_number();  // what next_quote_number would give; the counter stays
// One document of any type and status, for printing, with its contact's details and the
// numbers of its latest EFRIS queue row; nothing when there is no such document.
std::optional<PrintedDocument> document_for_print(Id doc_id);
// URA's address for checking an e-invoice, the one its QR code holds: the setting efris_qr_url
// (URA's production address when unset) + "?invoiceNo=<FDN>&antiFakeCode=<code>".
inline constexpr const char* EFRIS_QR_URL = "https://efris.ura.go.ug/site_mobile/#/invoiceValidation";
std::string efris_validation_address(const std::string& fiscal_no, const std::string& code);

struct AgingRow {
    std::string number;
    std::string name;
    std::string date;
    int days = 0;  // never below 0
    Money owed;          // in the book's currency (a foreign document's: at its rate)
    std::string bucket;  // "current", "d31_60", "d61_90" or "d90p"
    std::string currency;  // a foreign document's, with what is owed in it
    Money owed_foreign;
    bool operator==(const AgingRow&) const = default;
};
struct AgingBuckets {
    Money current;
    Money d31_60;
    Money d61_90;
    Money d90p;
    bool operator==(const AgingBuckets&) const = default;
};
struct Aging {
    std::vector<AgingRow> rows;  // most days first
    AgingBuckets buckets;        // each rounded
    Money total;                 // rounded
    bool operator==(const Aging&) const = default;
};
// Unpaid invoices or bills aged in 30-day buckets as of that date (empty: today).
Aging aged_documents(const std::string& doctype, const std::string& as_of = "");
// ---------------------------------------------------- end of documents

// ===================================================================== attachments

// Files kept with an entry or a document, inside the book (copies, backups and restores
// carry them); the same content is stored once however often it is attached.
inline constexpr std::int64_t MAX_ATTACHMENT_BYTES = 20 * 1024 * 1024;
struct AttachmentOwner {
    enum class Kind { entry, document } kind = Kind::entry;
    Id id = 0;
};
// Attaches `bytes` named `name` (its folder part dropped); the same content on the same owner
// again returns the attachment it already has. "Entry N does not exist.", "Document N does not
// exist.", "The file <name> is empty.", "The file <name> is <size> MB; an attachment may be at
// most 20 MB." Audited.
Id add_attachment(AttachmentOwner owner, const std::string& name, std::string_view bytes,
                  const std::string& username = "");
// The same with the file at `path` (its size is checked before it is read).
Id attach_file(AttachmentOwner owner, const std::string& path, const std::string& username = "");
std::vector<Attachment> attachments_of(AttachmentOwner owner);  // oldest first
std::optional<Attachment> get_attachment(Id attachment_id);
// The content, checked against its SHA-256: "Attachment N does not exist.", "Attachment N is
// damaged in the book."
std::string attachment_content(Id attachment_id);
void save_attachment(Id attachment_id, const std::string& path);  // written whole
// A copy to open with the desktop's programs: "<data folder>/opened/<id> <name>", returned.
std::string attachment_view_copy(Id attachment_id);
// Removes the copies opened for viewing that are older than `hours` (run at each start, so
// the folder never keeps a receipt for long); returns how many went.
int clean_opened_copies(int hours = 24);
// Where a thumbnail of an attachment's content is kept once drawn: "<data folder>/previews/
// <sha256>.png" (the folder made, 0700). The same content shares one; content never changes.
std::string attachment_preview_path(const Attachment& a);
// Takes the attachment off its owner (the content goes when nothing else holds it). Audited.
void remove_attachment(Id attachment_id, const std::string& username = "");
// Writes every attachment of the entries and documents dated from..to into `target`: a folder
// (made when absent), or a zip archive when it ends in ".zip" (written whole, replacing one
// there), as "<date> entry <N> <name>" or "<date> <document number> <name>", names cleaned of
// folder parts and control characters; returns how many were written.
int export_attachments(const std::string& from, const std::string& to, const std::string& target);
// The entry or document an owner text names: a document number ("INV-0042") or "doc:N" names
// a document, a bare number or "entry:N" an entry. "No entry or document <text>."
AttachmentOwner attachment_owner(const std::string& text);
// ---------------------------------------------------- end of attachments

// ===================================================================== sending documents

// A printed document handed to the desktop's mail program with its PDF attached. The message
// comes from the book's templates, one per kind: "invoice", "quotation", "credit_note",
// "statement", and "document" for any other printed document. A template's {document}, {number}, {company},
// {customer}, {amount}, {date} and {due} are filled in; dates read "30 June 2026".
inline const std::vector<std::string> MAIL_KINDS = {"invoice", "quotation", "credit_note", "statement",
                                                    "document"};
inline constexpr const char* MAIL_PROGRAM = "xdg-email";  // found on the PATH, run without a shell
struct MailTemplate {
    std::string subject;
    std::string body;
    bool operator==(const MailTemplate&) const = default;
};
struct MailMessage {
    std::string to;  // the contact's address; empty when none is kept
    std::string subject;
    std::string body;
    std::string attachment;  // the PDF's path
    bool operator==(const MailMessage&) const = default;
};
struct OwedInvoice {
    std::string number, date, due;
    Money total, paid, credited, owed;  // in the invoice's currency; owed = total − paid − credited
    std::string currency;               // empty: the book's
    bool operator==(const OwedInvoice&) const = default;
};
// What a customer owes on a date: each open invoice dated by then, oldest first, less what
// payments and credit notes took off it; a credit note's balance not yet refunded counts
// against it (a line of its own, owed below zero).
struct CustomerStatement {
    Id contact_id = 0;
    std::string name, email, as_of;
    std::vector<OwedInvoice> lines;
    Money owed;  // in the book's currency
    std::vector<std::pair<std::string, Money>> owed_foreign;  // by currency, in each
    bool operator==(const CustomerStatement&) const = default;
};
std::string long_date(const std::string& iso);  // "30 June 2026"; other text as it is
MailTemplate mail_template(const std::string& kind);  // stored, else the program's own
// A one-line subject and a text that use only the placeholders above ("The subject uses
// {x}, which is not one of …"); "There is no mail template for <kind>."
void save_mail_template(const std::string& kind, const MailTemplate& t);
// The message for a document of any type (refused when void) or a statement, the PDF at
// `pdf_path` attached; "The e-mail address of <name> cannot be used: <address>" for an
// address the mail program could read as something else.
MailMessage document_mail(Id doc_id, const std::string& pdf_path);
CustomerStatement customer_statement(Id contact_id, const std::string& as_of = "");  // "": today
MailMessage statement_mail(const CustomerStatement& s, const std::string& pdf_path);
// The statement as a printed table (the PDF module's table_pdf draws it).
struct PrintedTable {
    std::string title, subtitle;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;  // the last row: the total owed
    std::string file_name;
    int align_right_from = 0;  // the columns from here on are figures
};
PrintedTable statement_table(const CustomerStatement& s);
// The mail program's exact arguments, the program first.
std::vector<std::string> mail_command(const MailMessage& m);
// A send the mail program took: kept with the document (or the contact) and audited.
void record_sent(Id doc_id, const MailMessage& m, const std::string& username = "");
void record_statement_sent(Id contact_id, const MailMessage& m, const std::string& username = "");
std::optional<std::string> sent_on(Id doc_id);  // the latest send's timestamp
std::string sent_text(Id doc_id);               // "Sent on 15 June 2026", or "" when never sent
// ---------------------------------------------------- end of sending documents

// ===================================================================== foreign currencies

// An asset or liability account (a dollar bank account, a customer's balance) may be kept in a
// currency other than the book's. Each line on it keeps its amount in that currency beside
// the base amount; base = foreign amount × the entry's rate, rounded once, half away from
// zero, to the cent. A rate is base units per foreign unit (3,712.5 shillings a dollar), kept
// to nine decimals. Reports in the base currency read the base amounts only.
inline constexpr const char* EXCHANGE_GAINS_CODE = "4300";  // made at the first revaluation
struct ExchangeRate {
    std::string currency;
    std::string date;
    double rate = 0;
    bool operator==(const ExchangeRate&) const = default;
};
// A three-letter code in capitals: "A currency is a three-letter code, e.g. USD: <text>".
std::string checked_currency(const std::string& text);
Money foreign_to_base(Money foreign, double rate);  // the one rounding
std::string account_currency(Id account_id);  // the base currency when the account has none
// Refused once the account has entries ("Account <code> has entries; its currency cannot
// change.") and for income, expense and equity accounts. Audited.
void set_account_currency(Id account_id, const std::string& currency, const std::string& username = "");
// The rate of a currency on a date, replacing one kept for that day.
void set_exchange_rate(const std::string& currency, const std::string& date, double rate);
std::optional<double> rate_on(const std::string& currency, const std::string& date);  // latest by then
std::vector<ExchangeRate> exchange_rates(const std::string& currency = "");  // by currency, date
// Reads date,currency,rate rows (a header line first) and keeps them all or none; returns how
// many. A bad row is named: "<file> row N: …" (N counts the rows after the header).
int import_exchange_rates(const std::string& path);
// Income, expenses and transfers on a foreign account take their amounts in its currency
// (record_income, record_expense, record_transfer), at the rate given or kept for the day
// ("The exchange rate of USD on <date> is missing."). Between accounts of two currencies a
// transfer gives both amounts; its rate is what they imply.
Id record_exchange(const std::string& date, Id from_account_id, Money from_amount, Id to_account_id,
                   Money to_amount, const std::string& memo = "", const std::string& created_by = "");
struct ForeignBalance {
    Money foreign;  // normal direction, in the account's currency
    Money base;     // the same lines in the base currency
    bool operator==(const ForeignBalance&) const = default;
};
ForeignBalance foreign_balance(Id account_id, const std::string& as_of = "");
struct ForeignLedgerRow {
    std::string date, memo, source;
    Money debit, credit;  // in the account's currency
    double rate = 0;
    Money base;     // debit − credit in the base currency
    Money balance;  // running, in the account's currency
    bool operator==(const ForeignLedgerRow&) const = default;
};
// The account's lines in its own currency (revaluations change only the base, so they are
// not among the rows; closing_base includes them).
struct ForeignLedger {
    Account account;
    std::string currency;
    Money opening;
    std::vector<ForeignLedgerRow> rows;
    Money closing;
    Money closing_base;
    bool operator==(const ForeignLedger&) const = default;
};
ForeignLedger foreign_ledger(Id account_id, const std::string& from = "", const std::string& to = "");
struct RevaluedAccount {
    std::string code, name;
    Money foreign, base_before, base_after, difference;  // normal direction
    bool operator==(const RevaluedAccount&) const = default;
};
struct Revaluation {
    std::string currency, date;
    double rate = 0;
    std::vector<RevaluedAccount> lines;
    Money gain;  // negative: a loss
    Id entry = 0;
    Id reversal = 0;  // dated the next day
    bool operator==(const Revaluation&) const = default;
};
// Keeps the rate for the day, brings every balance in that currency to it with the unrealised
// gain or loss posted to EXCHANGE_GAINS_CODE, and reverses that entry on the next day; one
// scope. "No balance in USD needs revaluing on <date> at <rate>."
Revaluation revalue(const std::string& date, const std::string& currency, double rate,
                    const std::string& created_by = "");
// The balance sheet's notes of the rates its foreign balances stand at on that date.
std::vector<std::string> rate_notes(const std::string& as_of);
std::string rate_text_of(double rate);  // "3,712.5": grouped, up to nine decimals
// ---------------------------------------------------- end of foreign currencies

// ===================================================================== reports

// Every figure is read afresh from the journal; voided entries never count.
// Date bounds are inclusive ISO texts; an empty bound is no bound.
struct StatementLine {
    std::string code;
    std::string name;
    Money amount;  // normal direction, unrounded
    std::string subtype;
    bool operator==(const StatementLine&) const = default;
};
struct TrialBalanceRow {
    std::string code;
    std::string name;
    std::string type;
    Money debit;
    Money credit;
    bool operator==(const TrialBalanceRow&) const = default;
};
struct TrialBalance {
    std::vector<TrialBalanceRow> rows;
    Money total_debit;  // rounded
    Money total_credit;  // rounded
    bool operator==(const TrialBalance&) const = default;
};
struct IncomeStatement {
    std::vector<StatementLine> income;
    std::vector<StatementLine> expense;
    Money total_income;
    Money total_expense;
    Money net_profit;
    bool operator==(const IncomeStatement&) const = default;
};
struct BalanceSheet {
    std::vector<StatementLine> assets;
    std::vector<StatementLine> liabilities;
    std::vector<StatementLine> equity;  // ends with the "Current earnings" line
    Money total_assets;
    Money total_liabilities;
    Money total_equity;
    bool balances = true;
    bool operator==(const BalanceSheet&) const = default;
};
struct CashFlowLine {
    std::string name;
    Money amount;  // positive, rounded
    bool operator==(const CashFlowLine&) const = default;
};
struct CashFlow {
    std::vector<CashFlowLine> inflows;
    std::vector<CashFlowLine> outflows;
    Money net;
    Money opening;
    Money closing;
    bool operator==(const CashFlow&) const = default;
};
struct LedgerRow {
    std::string date;
    std::string memo;
    std::string ref;
    std::string source;
    Money debit;
    Money credit;
    Money balance;  // running, rounded
    bool operator==(const LedgerRow&) const = default;
};
struct GeneralLedger {
    Account account;
    Money opening;
    std::vector<LedgerRow> rows;
    Money closing;
    bool operator==(const GeneralLedger&) const = default;
};
struct Dashboard {
    Money cash;
    Money income;
    Money expense;
    Money profit;
    Money receivable;
    Money payable;
    bool operator==(const Dashboard&) const = default;
};

// (sum of debits, sum of credits) of the account's counted lines within the bounds.
std::pair<Money, Money> account_activity(Id account_id, const std::string& date_from = "",
                                           const std::string& date_to = "");
// Normal-direction balance of lines dated on or before as_of (all when empty); unrounded.
Money account_balance(Id account_id, const std::string& as_of = "");
TrialBalance trial_balance(const std::string& as_of = "");
IncomeStatement income_statement(const std::string& date_from, const std::string& date_to);
// net_profit between the dates; empty ends mean 0000-01-01 and 9999-12-31.
Money net_income(const std::string& date_from = "", const std::string& date_to = "");
BalanceSheet balance_sheet(const std::string& as_of = "");  // empty: today
CashFlow cash_flow(const std::string& date_from, const std::string& date_to);
GeneralLedger general_ledger(Id account_id, const std::string& date_from = "",
                             const std::string& date_to = "");
std::string fy_start();  // the fy_start setting, else 1 January of the current year
Dashboard dashboard();   // year to date, as of today
// One month of the trend figures; every figure rounded from its exact sum.
struct MonthTotals {
    std::string month;  // YYYY-MM
    Money income;   // Income accounts' credits − debits dated in the month
    Money expense;  // Expense accounts' debits − credits dated in the month
    Money profit;   // income − expense
    Money closing_cash;  // every cash account's balance (active or not) at the month's end
    bool operator==(const MonthTotals&) const = default;
};
// Each month from first to last (YYYY-MM, both included, empty months too), from one
// committed state of the book in one pass over its lines.
std::vector<MonthTotals> monthly_totals(const std::string& first_month, const std::string& last_month);
// Every report as one record for all front ends: make_report, report_names (report_model.h).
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
    Money budget;
    Money actual;    // rounded
    Money variance;  // rounded; positive is favourable
    bool operator==(const BudgetRow&) const = default;
};
// Insert or replace (0 removes it); an active income or expense account, a year YYYY, no
// negative budget.
void set_budget(Id account_id, const Value& year, Money amount);
std::vector<BudgetRow> budget_vs_actual(const std::string& year);
std::vector<Ratio> financial_ratios(const std::string& date_from, const std::string& date_to);
// ---------------------------------------------------- end of ratios and budgets

// ===================================================================== tax

inline constexpr double DEFAULT_VAT_RATE = 0.18;
inline constexpr double DEFAULT_INCOME_TAX_RATE = 0.3;
inline constexpr double DEFAULT_WHT_RATE = 0.06;

// The allowed bases of a register row, in the order every choice list offers them.
inline const std::vector<std::string> TAX_BASES = {"VAT-net", "Profit", "Sales",
                                                   "Payroll", "Fixed",  "Manual"};

struct VatReturn {
    Money output_vat;   // credits to 2100, rounded
    Money input_vat;    // debits to 2100, rounded
    Money net_payable;  // output − input, rounded; negative is a refund position
    bool operator==(const VatReturn&) const = default;
};
struct IncomeTaxEstimate {
    Money net_profit;  // not clipped: negative for a loss
    double rate = 0;
    Money tax;  // max(0, net_profit) × rate, rounded
    bool operator==(const IncomeTaxEstimate&) const = default;
};
struct TaxSummary {
    VatReturn vat;
    IncomeTaxEstimate income_tax;
    Money total_indicative;  // max(0, vat.net_payable) + income_tax.tax, rounded
    bool operator==(const TaxSummary&) const = default;
};
struct ApplicableTax {
    std::string name;
    std::string basis;
    double rate = 0;  // the register row's fraction; 0 for "Fixed"
    std::string authority;
    Money amount;
    bool manual = false;  // basis "Manual": worked out per payment, left out of totals
    bool operator==(const ApplicableTax&) const = default;
};

// Rate settings as numbers; Error "Setting %s is not a number: %s" for other text.
double vat_rate();         // `vat_rate`, else DEFAULT_VAT_RATE
double income_tax_rate();  // `income_tax_rate`, else DEFAULT_INCOME_TAX_RATE
double wht_rate();         // `wht_rate`, else DEFAULT_WHT_RATE
// Posts a remittance to URA: debit 2100, credit the account paid from; returns the journal id.
Id record_vat_payment(const std::string& entry_date, Money amount, Id from_account_id,
                      const std::string& created_by = "");
// Postings to 2100 in the period, voided entries and VAT payments left out.
VatReturn vat_return(const std::string& date_from, const std::string& date_to);
IncomeTaxEstimate income_tax_estimate(const std::string& date_from, const std::string& date_to,
                                      std::optional<double> rate = std::nullopt);
// Rounded; refuses a rate outside 0..1 ("The WHT rate must lie between 0% and 100%.").
Money wht_amount(Money gross, std::optional<double> rate = std::nullopt);
// A resident's monthly PAYE by the table in force this month (paye_for), to the cent.
Money compute_paye(Money gross);
TaxSummary tax_summary(const std::string& date_from, const std::string& date_to);
std::vector<RegisteredTax> list_taxes(bool active_only = false);  // register rows in id order
std::optional<RegisteredTax> get_tax(Id tax_id);                   // one register row, or nothing
inline constexpr const char* RATE_AS_FRACTION = "Enter the rate as a fraction: 0.18 for 18%.";
// Refuses a basis outside TAX_BASES with "Unknown basis"; add and update refuse a rate that is
// not a finite number, and above 1 (RATE_AS_FRACTION). A "Fixed" row charges an amount and is
// written with add_fixed_tax/update_fixed_tax ("A Fixed tax charges an amount, not a rate.").
// Update, switching and deleting refuse an unknown id ("Tax N does not exist.").
Id add_tax(const std::string& name, double rate, const std::string& basis = "Profit",
           const std::string& authority = "URA");
void update_tax(Id tax_id, const std::string& name, double rate, const std::string& basis,
                const std::string& authority, bool active = true);
// A row of the basis "Fixed": the amount it charges each period (not negative).
Id add_fixed_tax(const std::string& name, Money amount, const std::string& authority = "URA");
void update_fixed_tax(Id tax_id, const std::string& name, Money amount,
                      const std::string& authority, bool active = true);
void set_tax_active(Id tax_id, bool active);  // a switched-off row is kept but not computed
void delete_tax(Id tax_id);
Money compute_one_tax(const RegisteredTax& tax, const std::string& date_from, const std::string& date_to);
std::vector<ApplicableTax> applicable_taxes(const std::string& date_from,
                                            const std::string& date_to);
// The indicative total of those rows that the screen and the printed summary show: every
// row that is not manual, whatever its basis; rounded. (Not tax_summary's estimate.)
Money applicable_total(const std::vector<ApplicableTax>& taxes);
// A rate as lists show it, a percentage ("17.5%"); a register row's: its amount for "Fixed".
std::string tax_rate_text(double rate);
std::string tax_rate_text(const RegisteredTax& tax);
// ---------------------------------------------------- end of tax

// ===================================================================== payroll

// One month's pay of one employee; every figure rounded.
struct Payslip {
    Money gross;
    Money paye;
    Money nssf_employee;
    Money nssf_employer;
    Money lst;
    Money net;  // gross − paye − nssf_employee − lst
    Money paye_refund;   // PAYE of earlier months refunded with this pay (in net)
    std::string paye_table;   // the dated table PAYE was worked by
    bool indicative = false;  // that table or band is unconfirmed law
    std::string lst_table;        // the dated table LST was taken by; empty: an amount given
    bool lst_indicative = false;  // that LST band is unconfirmed law
    bool operator==(const Payslip&) const = default;
};

std::vector<Employee> employees(bool active_only = true);  // ordered by name
std::optional<Employee> employee(Id emp_id);              // active or not
// Add and update refuse an empty name ("Enter a name.").
// Add and update refuse a salary or commission that is not a finite number.
Id add_employee(const std::string& name, const std::string& role = "", Money gross_salary = {},
                double commission_pct = 0, const std::string& phone = "",
                const std::string& tin = "", const std::string& nssf_no = "",
                const std::string& bank = "");
void update_employee(Id emp_id, const std::string& name, const std::string& role,
                     Money gross_salary, double commission_pct, const std::string& phone,
                     const std::string& tin, const std::string& nssf_no, const std::string& bank,
                     bool active = true);
Payslip compute_payslip(Money gross, Money lst = {});  // a resident's, this month (payslip_for)
// Pays every active employee with a salary for the month (YYYY-MM) in one atomic scope:
// one journal dated the 28th and one payroll row each. Returns how many were paid.
int run_payroll(const std::string& period, const std::string& created_by = "",
                Money lst_each = {});
std::vector<Payment> payroll_history(int limit = 200);  // newest period first, then newest row
std::optional<Payment> payroll_row(Id employee_id, const std::string& period);  // that month's pay
// What a run of the month would post, writing nothing: each paid employee and the totals.
struct PayrollLine {
    Id employee_id = 0;
    std::string name;
    Payslip pay;
    bool operator==(const PayrollLine&) const = default;
};
struct PayrollPreview {
    std::string period;
    bool saved = false;  // the month is already run: a run would be refused
    std::vector<PayrollLine> staff;
    Payslip totals;  // each figure the rounded sum of the staff's
    bool operator==(const PayrollPreview&) const = default;
};
PayrollPreview payroll_preview(const std::string& period, Money lst_each = {});
// One employee's payslip for a month: as posted when the month is run, else an estimate
// from the current salary.
struct PayslipRecord {
    Id employee_id = 0;
    std::string name;
    std::string role;
    std::string tin;
    std::string nssf_no;
    std::string period;   // YYYY-MM
    bool posted = false;  // from the month's payroll row; false: an estimate
    Payslip pay;
    bool operator==(const PayslipRecord&) const = default;
};
PayslipRecord payslip(Id employee_id, const std::string& period);
// Debit 5150 Commissions (created when missing), credit the account paid from.
Id record_commission(const std::string& entry_date, Id employee_id, Money amount,
                     Id paid_from_account_id, const std::string& memo = "",
                     const std::string& created_by = "");
// ---------------------------------------------------- end of payroll

// ===================================================================== payroll law
// Ugandan PAYE, Local Service Tax and NSSF by dated tables (core/tax/): each figure is worked
// in whole cents by the table in force for the pay month, and says which table that was.

inline constexpr const char* RESIDENT = "resident";
inline constexpr const char* NON_RESIDENT = "non-resident";
inline constexpr const char* PRIMARY_EMPLOYMENT = "primary";
inline constexpr const char* SECONDARY_EMPLOYMENT = "secondary";

// One band of a dated table, for showing: above `over`, `amount` plus `rate` of the excess.
struct TaxTableBand {
    Money over;
    Money amount;
    double rate = 0;  // a fraction: 0.2 for 20 %
    bool indicative = false;
    bool operator==(const TaxTableBand&) const = default;
};
struct TaxTable {
    std::string kind;            // "paye-resident", "lst", "vat-threshold", ...
    std::string id;              // stored beside every figure worked by it
    std::string effective_from;  // YYYY-MM-DD; empty for the opening table
    std::string title;
    std::string source;
    bool indicative = false;  // the law behind it is unconfirmed
    std::vector<TaxTableBand> bands;
    Money ceiling;         // amounts above it are outside the table (0: none)
    Money surcharge_over;  // a further rate above this (0: none)
    double surcharge_rate = 0;
    bool operator==(const TaxTable&) const = default;
};
std::vector<TaxTable> tax_tables();  // every table, in the data's order
std::optional<TaxTable> tax_table(const std::string& id);
// The table of that kind in force on the date (YYYY-MM-DD, or YYYY-MM for its first day).
TaxTable tax_table_in_force(const std::string& kind, const std::string& date);

struct PayeFigure {
    Money paye;  // to the cent
    std::string table;
    bool indicative = false;  // worked by a table or band the law leaves unconfirmed
    bool operator==(const PayeFigure&) const = default;
};
// Monthly PAYE on chargeable pay by the table in force for the month (YYYY-MM): resident,
// non-resident or secondary employment, with the 10 % surcharge above 10,000,000.
PayeFigure paye_for(const std::string& month, Money chargeable,
                    const std::string& residency = RESIDENT,
                    const std::string& employment = PRIMARY_EMPLOYMENT);
// One month's payslip: NSSF on gross, PAYE on gross less the month's LST.
Payslip payslip_for(const std::string& month, Money gross, Money lst = {},
                    const std::string& residency = RESIDENT,
                    const std::string& employment = PRIMARY_EMPLOYMENT);

// "PAYE by: <the table's title>", with " (indicative)" where the law is unconfirmed.
std::string paye_table_note(const Payslip& p);
// "LST by: <the table's title>" (" (indicative)" likewise) when LST was taken by a table; "".
std::string lst_table_note(const Payslip& p);
// The PAYE calculator: one month's pay of a salary by the tables in force for the month
// (YYYY-MM) and the standing given, with the LST that month takes by the LST rules from
// someone not yet charged that year. Refuses a negative salary.
struct PayeCalculation {
    std::string month, residency, employment;
    Money gross, paye, nssf_employee, nssf_employer, lst, net;  // net as a payroll run pays
    std::string paye_table;
    std::string paye_note;  // paye_table_note
    std::string lst_note;   // lst_table_note: "" without LST
    bool indicative = false;  // PAYE or LST by unconfirmed law
    bool operator==(const PayeCalculation&) const = default;
};
PayeCalculation paye_calculation(const std::string& month, Money gross,
                                 const std::string& residency = RESIDENT,
                                 const std::string& employment = PRIMARY_EMPLOYMENT);

// An employee's standing for payroll law; a non-empty exemption reason exempts from LST.
struct EmployeeTax {
    std::string residency = RESIDENT;
    std::string employment = PRIMARY_EMPLOYMENT;
    std::string lst_exempt_reason;
    std::string council;  // the local government of residence, paid the LST
    bool operator==(const EmployeeTax&) const = default;
};
EmployeeTax employee_tax(Id emp_id);  // refuses an unknown id
// Refuses a residency or employment outside the four words above.
void set_employee_tax(Id emp_id, const EmployeeTax& t);
// The payslip this employee's month gives or gave: the saved row when the month has been
// run, else what a run would pay now.
Payslip employee_payslip(Id emp_id, const std::string& month);
// Local Service Tax. Settings: `lst_collection` ("instalments", July to October, or "lump"),
// `lst_lump_month` (01-12, for a lump), `lst_base` ("gross" or "take-home": pay after PAYE).
inline constexpr const char* LST_INSTALMENTS = "instalments";
inline constexpr const char* LST_LUMP = "lump";
inline constexpr const char* LST_ON_GROSS = "gross";
inline constexpr const char* LST_ON_TAKE_HOME = "take-home";
std::string lst_collection();
std::string lst_lump_month();
std::string lst_base();
void set_lst_rules(const std::string& collection, const std::string& lump_month,
                   const std::string& base);
// "Local Service Tax: four instalments, July to October, on gross pay; remitted by 15 November."
std::string lst_rules_note();
Money lst_annual(const std::string& month, Money monthly_pay);  // by the band in force
struct LstFigure {
    Money annual;     // the year's amount by the band of this month's pay
    Money deduction;  // this month's: an instalment, the lump, or 0
    std::string table;
    bool indicative = false;
    std::string note;  // why nothing is deducted when the year's amount is not 0
    bool operator==(const LstFigure&) const = default;
};
// An employee's LST for a payroll month: nothing when exempt or already charged that year.
LstFigure lst_for(Id emp_id, const std::string& month);
std::string lst_remit_date(const std::string& month);  // 15 November of the month's year

// PAYE of months run under a table the dated data says was not in force for them.
struct PayeAmendmentLine {
    Id employee_id = 0;
    std::string employee_name;
    std::string period;
    std::string table_used;
    std::string table_due;
    Money paye_charged;
    Money paye_due;
    Money difference;    // charged − due: positive is owed back to the employee
    std::string refunded_in;  // the payroll month that refunded it; empty while outstanding
    bool operator==(const PayeAmendmentLine&) const = default;
};
struct PayeAmendment {
    std::string from, to;  // months; empty is no bound
    std::vector<PayeAmendmentLine> lines;  // by month, then employee
    Money total_difference;
    Money outstanding;  // not yet refunded
    bool operator==(const PayeAmendment&) const = default;
};
PayeAmendment paye_amendment(const std::string& from_month, const std::string& to_month);
// Pays the month like run_payroll and refunds, through each employee's pay, the outstanding
// PAYE over-deducted in earlier months (a debit to PAYE payable); audited as "PAYE refund".
int run_payroll_with_refunds(const std::string& period, const std::string& created_by = "");
// Reopens a month run under a table not in force: each such row's PAYE worked again by the
// table in force (same pay and LST), its net pay changed by the difference, posted as one
// adjusting entry per employee dated the 28th (PAYE payable against net pay owed); one scope,
// audited as "Payroll recomputed". Returns how many rows changed. Refuses a month not run
// ("Payroll for %s has not been run."), one with nothing to rework ("Every payroll row of %s
// was worked by the table in force.") and one whose difference was refunded through payroll.
int recompute_payroll(const std::string& period, const std::string& created_by = "");

// The NSSF schedule of a payroll month, to upload to the employer portal.
struct NssfScheduleRow {
    std::string member_no;
    std::string name;
    Money gross;
    Money employee;
    Money employer;
    Money total;
    bool operator==(const NssfScheduleRow&) const = default;
};
struct NssfSchedule {
    std::string month;
    std::string due_date;  // the 15th of the following month
    std::vector<NssfScheduleRow> rows;  // the month's payroll rows by name
    Money gross, employee, employer, total;
    int missing_numbers = 0;  // rows without a member number
    bool operator==(const NssfSchedule&) const = default;
};
std::string nssf_due_date(const std::string& month);
NssfSchedule nssf_schedule(const std::string& month);
// The schedule's CSV: the "nssf-schedule" report's exported columns and rows (no total row).
std::string nssf_schedule_csv(const std::string& month, const std::string& path);
// The LST a financial year's payroll deducted (July to June), by each employee's council of
// residence (the local government it is paid to), with the 15 November remittance date.
struct LstCouncilRow {
    std::string council;  // empty: no council recorded for those staff
    int staff = 0;
    Money deducted;
    bool operator==(const LstCouncilRow&) const = default;
};
struct LstByCouncil {
    std::string year;         // "2026/2027"
    std::string first_month;  // "2026-07"
    std::string last_month;   // "2027-06"
    std::string due_date;     // "2026-11-15"
    std::vector<LstCouncilRow> rows;  // by council, the unrecorded last
    Money total;
    bool operator==(const LstByCouncil&) const = default;
};
LstByCouncil lst_by_council(const std::string& month);  // the year holding the month
// What payroll owes the authorities as of a day: the last month's NSSF before its due date,
// and the year's LST with its 15 November remittance date.
struct PayrollDues {
    std::string nssf_month;  // empty when no earlier month has been run
    std::string nssf_due;
    Money nssf_amount;
    std::string lst_year;  // "2026/2027"
    Money lst_amount;
    std::string lst_due;
    bool operator==(const PayrollDues&) const = default;
};
PayrollDues payroll_dues(const std::string& as_of);

// Presumptive income tax on a year's turnover up to the table's ceiling (always indicative).
struct PresumptiveEstimate {
    Money turnover;
    Money ceiling;
    bool eligible = false;  // turnover within the ceiling
    Money with_records;
    Money without_records;
    std::string table_with_records, table_without_records;
    bool indicative = true;
    bool operator==(const PresumptiveEstimate&) const = default;
};
PresumptiveEstimate presumptive_tax(Money annual_turnover, const std::string& date);
// Setting `vat_registered` ("1" or "0"); unset, a book with an invoice carrying VAT is.
bool vat_registered();
void set_vat_registered(bool registered);
struct VatThresholdCheck {
    std::string as_of;
    bool registered = false;
    Money sales_12_months, sales_3_months;  // invoices not voided, VAT left out
    Money threshold_year, threshold_3_months;
    std::string table;
    bool crossed = false;  // not registered and above either threshold
    std::string notice;    // the dashboard's words when crossed
    bool operator==(const VatThresholdCheck&) const = default;
};
VatThresholdCheck vat_threshold_check(const std::string& as_of);

// The VAT return as URA's form lays it out (lines C1-C10, D11-D22, F29-F34), from the
// invoices and bills of the period that are not voided.
struct VatReturnLine {
    std::string line;  // "C4", "F31", ...
    std::string label;
    Money amount;  // the supplies, VAT left out
    Money vat;
    bool tax_only = false;  // a line of tax alone (C8-C10, D20-D22, F29-F34): no amount
    bool operator==(const VatReturnLine&) const = default;
};
struct UraVatReturn {
    std::string date_from, date_to;
    std::string due_date;  // 15 days after the month
    std::vector<VatReturnLine> lines;
    Money output_tax;
    Money input_tax_allowed;     // F34
    Money input_tax_disallowed;  // D20 − F34: the exempt sales' share
    Money net_payable;           // C10 − F34; negative is a credit
    std::string note;  // what the return assumed, shown under it
    bool operator==(const UraVatReturn&) const = default;
};
UraVatReturn ura_vat_return(const std::string& date_from, const std::string& date_to);
// ---------------------------------------------------- end of payroll law

// ===================================================================== stock

// One line of the stock valuation, at weighted-average cost.
struct ValuationRow {
    std::string name;
    std::string unit;
    double qty = 0;
    Money cost;
    Money value;  // qty × cost, rounded
    bool low = false;  // qty ≤ reorder level
    bool operator==(const ValuationRow&) const = default;
};
struct StockValuation {
    std::vector<ValuationRow> rows;  // active items in name order
    Money total;                // sum of the rounded row values, rounded
    bool operator==(const StockValuation&) const = default;
};

// A quantity in plain decimal form for files and machine output: at most 6 decimals, never an
// exponent ("1500000", "12.5"). Screens, documents and messages show quantity_text (base/numtext.h).
std::string qty_text(double qty);
std::vector<Item> items(bool active_only = true);  // ordered by name
// A positive opening quantity is booked as a "Purchase" movement at the cost ("Opening stock").
// Refuses a name (trimmed, any case) that an active item already has.
Id add_item(const std::string& name, const std::string& unit = "kg", Money cost_price = {},
            Money selling_price = {}, double qty = 0, double reorder_level = 0);
// The accounts an item's lines post to: an income account for sales, an expense account for
// purchases (empty: the contact's or the document's). "Item N does not exist."
void set_item_accounts(Id item_id, OptId income_account_id, OptId expense_account_id);
// Records one movement ("Purchase", "Production", "Sale", else an adjustment) and returns the
// item's new quantity; refuses "Only %s in stock." (quantity_text with the unit) below −0.001. Both operations refuse
// quantities and prices that are not finite numbers. With "Keep stock in the ledger" the
// movement's change in value posts through 1200 Inventory in the same scope: against 5000 Cost
// of Goods Sold, an item's opening stock against 3100 Retained Earnings (source "Stock").
double record_stock_move(Id item_id, const std::string& kind, double qty, Money unit_cost = {},
                         const std::string& note = "",
                         const std::optional<std::string>& move_date = std::nullopt,
                         const std::string& created_by = "");
StockValuation stock_valuation();
// Production movements in the period by item name; largest first.
std::vector<ProductionRow> production_report(const std::string& date_from, const std::string& date_to);
// ---------------------------------------------------- end of stock

// ===================================================================== fixed assets

struct DepreciationRun {
    int count = 0;     // assets depreciated
    Money total;  // amount posted, rounded
    bool operator==(const DepreciationRun&) const = default;
};

std::vector<Asset> assets_list(bool active_only = true);  // ordered by name
// Refuses a cost, life or salvage that is not a finite number.
Id add_asset(const std::string& name, const std::string& acquired, Money cost,
             double life_years = 5, Money salvage = {});
// Straight-line depreciation of every active asset for the month (YYYY-MM, default this month),
// at most once per asset and month; each asset's journal and update commit together.
DepreciationRun run_depreciation(const std::optional<std::string>& period = std::nullopt,
                                 const std::string& created_by = "");
// ---------------------------------------------------- end of fixed assets

// ===================================================================== CSV exchange

// Writes `header` and `rows` as CSV (see core/csv.h for the written form); returns path.
std::string export_csv(const std::string& path, const std::vector<std::string>& header,
                       const std::vector<std::vector<Value>>& rows);
// Every line of every entry not voided, by entry date, entry id, line order; returns path.
std::string export_journal_csv(const std::string& path);
// Adds the accounts of a code,name,type[,subtype] file that are new, all in one scope;
// returns how many.
int import_accounts_csv(const std::string& path);
// Posts the income and expense rows as `created_by`; returns (posted, skipped row numbers,
// header = row 1). Rows already recorded are skipped as by import_transactions_report. A path
// that is not a regular file is refused ("Not a regular file: %s") before it is opened.
std::pair<int, std::vector<int>> import_transactions_csv(const std::string& path,
                                                         const std::string& created_by = "",
                                                         bool allow_duplicates = false);
struct SkippedRow {
    int row = 0;         // the file's row number, the header being row 1
    std::string reason;  // what is wrong with it, in the user's words
    bool operator==(const SkippedRow&) const = default;
};
struct ImportReport {
    int posted = 0;
    std::vector<SkippedRow> skipped;
    int duplicates = 0;  // of the skipped rows, those already recorded
    // Rows posted with a remark: a reversal and the entry it undoes, a commission, rollback or
    // reversal row whose balance does not follow from the row before.
    std::vector<SkippedRow> notes{};
    bool operator==(const ImportReport&) const = default;
};
// The same import, telling why each skipped row was skipped. An error that stops it keeps
// the rows posted before it and says how many were kept and at which row it stopped. A row
// with the date, description and amount of an entry in the book, or of an earlier row of the
// file, is skipped as already recorded unless `allow_duplicates`.
ImportReport import_transactions_report(const std::string& path,
                                        const std::string& created_by = "",
                                        bool allow_duplicates = false);
// The rows of the file that the import would skip as already recorded; writes nothing.
std::vector<SkippedRow> import_duplicates(const std::string& path);
// ---------------------------------------------------- end of CSV exchange

// ===================================================================== bank reconciliation

struct StatementRow {
    std::string date;
    std::string desc;
    Money amount;
    bool operator==(const StatementRow&) const = default;
};
struct StatementImport {
    int statement_rows = 0;
    int matched = 0;
    std::vector<StatementRow> unmatched;  // in file order
    std::vector<Id> matched_lines;        // the book lines ticked, in file order
    bool operator==(const StatementImport&) const = default;
};
// Open lines of the account, not voided, on or before date_to when given; by entry date,
// then line id.
std::vector<BankLine> unreconciled_lines(Id account_id, const std::string& date_to = "");
void mark_reconciled(const std::vector<Id>& line_ids, bool on = true);  // all in one scope
// The ticked lines of the account (in the order of the open ones), not voided.
std::vector<BankLine> reconciled_lines(Id account_id);
// Reads a date,description,amount statement and ticks the first open line of each row
// within 0.01 and 5 days.
StatementImport import_bank_statement(Id account_id, const std::string& path);
// ---------------------------------------------------- end of bank reconciliation

// ===================================================================== statement layouts
// A layout says where a statement file keeps each field. Column names are header texts
// (trimmed; the program's own CSV and the plain bank statement compare them exactly, every
// other layout in any case). An empty column name means the file has no such column.
struct StatementLayout {
    std::string name;                // "mtn-momo", "airtel-money", … or the book's own
    std::string date_col, time_col;  // time_col empty: the date column holds the time too
    // Date-time profile: tokens YYYY YY MM MON DD HH hh (12-hour) mm ss AM, other characters
    // literal, a blank matching any run of white space, [..] optional, | between alternatives;
    // empty: the date is kept as the file writes it.
    std::string date_format;
    std::string description_col, name_col, phone_col, id_col;
    // With From and To columns: the counterparty of money out (name_col and phone_col then
    // serve money in).
    std::string name_out_col, phone_out_col;
    bool party_in_description = false;  // "Sent Money to 752948722 , NAME": number and name
    std::string amount_col;              // signed, or unsigned with direction_col
    std::string in_col, out_col;         // separate money-in and money-out columns
    std::string direction_col;           // the values below say which way (any case)
    std::vector<std::string> in_values, out_values;
    std::string fee_col, tax_col, balance_col;
    // An agent's commission on a row, the number it is paid to and that wallet's running
    // balance: paid into the commission wallet (commission_account), not the statement's own.
    std::string commission_col, commission_party_col, commission_balance_col;
    std::string status_col;
    std::vector<std::string> success_values;  // any case; a row with another status is skipped
    // The transaction type: commission, rollback and reversal rows are known by it (or by
    // their description).
    std::string type_col;
    std::string account_col, cash_col;        // per-row account codes (the program's own CSV)
    std::string thousands = ",", decimal = ".";
    std::string separator;        // "," ";" "\t" "|"; empty: found from the header line
    std::string encoding = "utf-8";  // or "windows-1252"; UTF-16 files carry their mark
    int skip_rows = 0;               // rows above the header
    // Lines above the header led by these texts give the opening and closing balances and
    // the statement's period ("Opening Balance, Ugx 65,859.50"; "Statement Period: 20-Dec-25
    // to 20-Feb-26"); empty: not looked for.
    std::string opening_label, closing_label, period_label;
    std::string fee_account, tax_account;  // expense account codes; empty: the named defaults
    std::string commission_account;        // an asset account's code; empty: the named default
    bool builtin = false;
    bool operator==(const StatementLayout&) const = default;
};
// A layout's column may name alternatives ("Date / Time|Date"): the first the file has; a
// name led by "?" is read when the file has it and not looked for otherwise.
// One row of a statement as read through its layout.
struct StatementRecord {
    int row = 0;               // the file's row number, the first row being 1
    std::string date;          // YYYY-MM-DD when the layout has a profile, else as written
    std::string time;          // HH:MM:SS, empty when none
    std::string description, name, phone, id, status, direction, account, cash, type;
    std::string amount_text;   // as written
    std::optional<Money> amount;  // signed: positive is money in; nothing when unreadable
    Money fee, tax;               // what the row cost the account, never negative
    std::optional<Money> balance;
    Money commission;             // earned on the row, paid into the commission wallet
    std::string commission_party; // the number the commission is paid to
    std::optional<Money> commission_balance;
    bool success = true;          // the status is one of the success values (or none)
    std::string problem;          // why the row cannot be used; empty when it can
    bool operator==(const StatementRecord&) const = default;
};
struct Statement {
    std::string layout;
    std::vector<StatementRecord> rows;  // in file order
    // From the lines above the header, where the layout names them (dates YYYY-MM-DD).
    std::optional<Money> opening_balance, closing_balance;
    std::string period_from, period_to;
};
// The built-in layouts, then the book's own, by name.
std::vector<StatementLayout> statement_layouts();
std::optional<StatementLayout> statement_layout(const std::string& name);
// Saves a layout of the book under its name (refuses a built-in name, an empty name, a layout
// without a date or an amount, and separators that clash); replaces one of that name.
void save_statement_layout(const StatementLayout& layout);
void remove_statement_layout(const std::string& name);  // "No layout is named %s."
// Reads a CSV or XLSX statement through `layout` (empty: recognised from the file's headers,
// refused when none or more than one fits); a file that is not what it claims is refused.
Statement read_statement(const std::string& path, const std::string& layout = "");
// The first rows of a file as cells (CSV or XLSX), for choosing columns.
std::vector<std::vector<std::string>> statement_preview(const std::string& path, int rows = 10);
// The first `rows` rows after the header as a layout reads them (by name, empty: recognised
// from the headers; or a layout being made, not yet saved), with read_statement's refusals.
Statement preview_statement(const std::string& path, const std::string& layout, int rows = 10);
Statement preview_statement(const std::string& path, const StatementLayout& layout, int rows = 10);
// Posts each successful row between `cash_account_id` and the row's account (a counterparty
// rule's, else `income_account_id` for money in and `expense_account_id` for money out), the
// fee and the tax as their own expense lines, a row's commission from the income account
// "Mobile money commission" into the commission wallet. A commission row goes to that income
// account; a rollback or reversal row goes back to the account of the entry it undoes (the
// transaction id its description names, else the one earlier entry of the same amount and
// counterparty; two such entries are noted, never chosen between), linked to it, and is noted.
// Skips failed rows and rows whose transaction id is already posted to that account, listing
// each. Refused before anything is posted: a break in the running balance, an opening balance
// that differs from the book's balance of the account before the statement, rows that do not
// end at the closing balance. One scope: all the rows or none.
// `progress` is called now and then with the thousandths done (0 to 1000); whatever it throws ends the
// import with nothing posted. The file is read twice, never held whole.
ImportReport import_statement_transactions(const std::string& path, const std::string& layout,
                                           Id cash_account_id, Id income_account_id,
                                           Id expense_account_id, const std::string& created_by = "",
                                           const std::function<void(int)>& progress = {});
// Reconciles the account against a statement read through a layout (see import_bank_statement).
StatementImport reconcile_statement(Id account_id, const std::string& path,
                                    const std::string& layout = "");
// An incoming statement row proposed as the payment of an open invoice.
struct PaymentMatch {
    int row = 0;                   // the statement's row
    std::string layout, statement_id, date, party;
    Money amount, fee, tax;        // the row's; the fee and tax are posted to the layout's accounts
    Id document_id = 0;
    std::string number, contact;   // the invoice's number and contact
    std::string reason;            // "the phone number and the amount" or "the name and the amount"
    bool operator==(const PaymentMatch&) const = default;
};
// For each successful incoming row not yet posted to the account, the oldest open invoice
// whose amount due equals the row's and whose contact has the payer's phone number (or, when
// either side has no number, the payer's name in any case and spacing); each invoice once.
// Writes nothing: the bookkeeper confirms the list.
std::vector<PaymentMatch> propose_payment_matches(const std::string& path, const std::string& layout,
                                                  Id cash_account_id);
// Records each confirmed match as its invoice's payment into the account under the row's
// transaction id (its fee and tax as their own entry), so that importing the statement leaves
// the row out; rows already posted are passed over. One scope; returns how many were recorded.
int confirm_payment_matches(const std::vector<PaymentMatch>& matches, Id cash_account_id,
                            const std::string& created_by = "");
// A counterparty (a phone number or a name found in the row's name or description, any
// case) whose statement rows go to an account, and to a contact when given.
struct CounterpartyRule {
    Id id = 0;
    std::string counterparty;
    Id account_id = 0;
    std::string account_code;
    OptId contact_id;
    bool operator==(const CounterpartyRule&) const = default;
};
std::vector<CounterpartyRule> counterparty_rules();  // in the order they were made
Id add_counterparty_rule(const std::string& counterparty, Id account_id,
                         OptId contact_id = std::nullopt);
void remove_counterparty_rule(Id rule_id);  // "No rule has the number %d."
// ---------------------------------------------------- end of statement layouts

// ===================================================================== EFRIS
// Queues an invoice for fiscalisation; nothing when the document is missing or not an invoice.
std::optional<Id> efris_enqueue(Id doc_id);
// Seller's EFRIS settings and the integration API's token (from the credential store).
struct EfrisConfig {
    std::string tin;        // efris_tin, else the business tin, else empty
    std::string device_no;
    std::string api_url;
    std::string api_token;
    bool operator==(const EfrisConfig&) const = default;
};
EfrisConfig efris_config();
// Saves each setting given (trimmed; nothing given keeps the stored row, so an unsaved
// efris_tin still falls back to the business tin) and a given token (trimmed; empty removes
// it) in the credential store. Refuses an API address that does not begin with "https://"
// before writing anything.
void set_efris_config(const std::optional<std::string>& tin,
                      const std::optional<std::string>& device_no,
                      const std::optional<std::string>& api_url,
                      const std::optional<std::string>& api_token = std::nullopt);
bool efris_token_saved();  // whether a token is saved; front ends never show the token itself
// Queue rows newest first, of that status only when one is given.
std::vector<EfrisQueueRow> efris_queue_rows(const std::optional<std::string>& status = std::nullopt, int limit = 300);
// Writes the Pending rows (at most 300) as one JSON batch, then marks them Exported.
// (file written, message); no file when nothing was pending or the file failed.
std::pair<std::optional<std::string>, std::string> efris_export_json(
    const std::optional<std::string>& path = std::nullopt);
// Called before each invoice is sent, with its place (from 1) and the number to send; it may
// run on a worker thread. Returning false stops before that invoice: it and the rest keep
// their status, and the result is (true, "Stopped after …").
using SubmitProgress = std::function<bool(int number, int count)>;
// Posts Pending then (unless told not to) Exported rows one by one; stops at the first failure.
std::pair<bool, std::string> efris_submit_api(int timeout = 20, const SubmitProgress& progress = {},
                                              bool include_exported = true);
// Any status to Fiscalised, with the numbers given (trimmed); refuses an empty fiscal number
// ("Enter the fiscal number.") and an unknown row.
void efris_mark_fiscalised(Id qid, const std::string& fiscal_no, const std::string& code = "");
// ---- directly with URA (system-to-system)
inline const std::vector<std::string> EFRIS_MODES = {"integrator", "direct"};
inline constexpr const char* EFRIS_URA_PRODUCTION = "https://efrisws.ura.go.ug/ws/taapp/getInformation";
inline constexpr const char* EFRIS_URA_TEST = "https://efristest.ura.go.ug/efrisws/ws/taapp/getInformation";
struct EfrisDirectConfig {
    std::string mode;        // "integrator" (the default) or "direct"
    std::string server_url;  // URA's address (EFRIS_URA_TEST, EFRIS_URA_PRODUCTION or any https://)
    std::string device_no;   // shared with the integrator mode
    std::string tin;         // efris_tin, else the business tin
    bool key_saved = false;   // the registration's key and certificate are in the credential store
    std::string key_subject;  // that certificate's subject (RFC 2253)
    std::string key_expires;  // and its expiry, "YYYY-MM-DD HH:MM:SS" UTC
    std::string ura_subject;  // URA's certificate that reply signatures are checked with; empty: none
    std::string email;           // the seller's e-mail address URA requires (6 to 50 characters)
    std::string goods_category;  // URA's commodity category of lines whose item names none
    bool operator==(const EfrisDirectConfig&) const = default;
};
EfrisDirectConfig efris_direct_config();
std::string efris_mode();                      // "integrator" or "direct"
void set_efris_mode(const std::string& mode);  // one of EFRIS_MODES, else refused
// Saves each setting given (trimmed) in one scope; an address that does not begin with
// "https://" is refused, and an e-mail address that is not 6 to 50 characters with an "@".
void set_efris_direct(const std::optional<std::string>& server_url,
                      const std::optional<std::string>& device_no = std::nullopt,
                      const std::optional<std::string>& tin = std::nullopt,
                      const std::optional<std::string>& email = std::nullopt,
                      const std::optional<std::string>& goods_category = std::nullopt);
struct EfrisKeyInfo {
    std::string subject, expires;  // the certificate's
    bool remembered = false;       // false: no credential store answered, kept until the program ends
    bool operator==(const EfrisKeyInfo&) const = default;
};
// Reads the key file issued at registration (PKCS#12, or PEM with the key and certificate, or
// the certificate in `cert_file`) with its password, and keeps the key and certificate in the
// credential store, replacing any saved before; the password itself is not kept. Refuses a
// file that does not open, a key that is not RSA or a certificate of another key.
EfrisKeyInfo efris_import_key(const std::string& key_file, const std::string& password,
                              const std::string& cert_file = "");
void efris_remove_key();
// URA's certificate (PEM) that checks the signatures of its replies; returns its subject.
// An empty path removes it (replies are then taken unchecked).
std::string efris_set_ura_certificate(const std::string& cert_file);
// How URA sees a customer: "B2B" (a TIN needed), "B2C", "foreigner" (a passport or ID number
// needed) or "B2G". Without a choice: B2B with a TIN, else B2C.
inline const std::vector<std::string> EFRIS_BUYER_TYPES = {"B2B", "B2C", "foreigner", "B2G"};
void set_efris_buyer(Id contact_id, const std::string& buyer_type, const std::string& passport_no = "");
std::string efris_buyer_type(Id contact_id);
// A stock item's goods code registered with URA, its commodity category and URA's unit code;
// empty ones fall back on the item's name, setting `efris_goods_category` and the item's unit.
void set_efris_item(Id item_id, const std::string& goods_code, const std::string& category_id = "",
                    const std::string& unit_code = "");
// Sends by the chosen mode: the integrator's (efris_submit_api) or directly to URA, where every
// Pending invoice and credit note is uploaded (an invoice Exported for an integrator after a
// look-up: it may be with URA already), or only the document numbered `doc_number`,
// every credit note awaiting approval polled, and each row's numbers stored in one scope with
// it. A failed row keeps URA's message and its status; URA not reachable stops the run.
std::pair<bool, std::string> efris_submit(const std::optional<std::string>& doc_number = std::nullopt,
                                          int timeout = 20, const SubmitProgress& progress = {});
// What URA holds of a document (looked up by its number): found or not, its numbers, stored
// on the document's queue row when they were not yet.
struct EfrisLookup {
    bool found = false;
    std::string invoice_id, fiscal_no, verification_code, issued_at, approval_status;
    std::string message;
    bool operator==(const EfrisLookup&) const = default;
};
EfrisLookup efris_lookup(const std::string& doc_number, int timeout = 20);
// ---------------------------------------------------- end of EFRIS

// ===================================================================== demo company and erasure

// Fills an empty book (no journal row at all) with the sample company and returns true;
// else does nothing and returns false.
bool seed_demo_company();
// Copies the book to "before-erase-YYYYMMDD-HHMMSS.db" in the data folder, then empties
// the recorded activity (and the master lists unless keep_masters); returns the copy's path.
std::string erase_data(bool keep_masters = true, const std::string& username = "");
// ---------------------------------------------------- end of demo company and erasure

// ===================================================================== users and audit

inline const std::vector<std::string> ROLES = {"Admin", "Accountant", "Viewer"};

std::string hash_pw(const std::string& text);  // SHA-256 hex of the UTF-8 bytes (old books)
// The active user with exactly that name and password, or nothing. Upgrades old digests.
std::optional<User> verify_login(const std::string& username, const std::string& password);
std::vector<User> list_users();  // every user, by username in character-code order
std::optional<User> get_user(const std::string& username);
User user_named(const std::string& username);  // Error "No user is named %s." when none
// A new role must be one of ROLES; a PIN another active user has is refused.
Id add_user(const std::string& username, const std::string& password,
            const std::string& full_name = "", const std::string& role = "Accountant",
            const std::string& pin = "");
// Absent arguments keep the column (an unknown stored role may stay); refuses to leave
// no active Admin and a PIN another active user has.
void update_user(Id user_id, std::optional<std::string> username = std::nullopt,
                 std::optional<std::string> full_name = std::nullopt,
                 std::optional<std::string> password = std::nullopt,
                 std::optional<std::string> pin = std::nullopt,
                 std::optional<std::string> role = std::nullopt,
                 std::optional<bool> active = std::nullopt);
void set_pin(const std::string& username, const std::string& pin);  // empty removes; shared refused
std::optional<User> verify_pin(const std::string& pin);  // first active user, by id, whose PIN matches
std::optional<std::string> quick_unlock_user();  // first active user with a PIN, or nothing
// Creates the first administrator "admin"; refused once any user exists.
Id create_first_admin(const std::string& password);
// A password being chosen (new user, first administrator, change): at least
// MIN_PASSWORD_CHARS characters and not the user name, else Error PASSWORD_TOO_WEAK.
// Passwords stored before the rule keep working.
inline constexpr std::size_t MIN_PASSWORD_CHARS = 10;
inline constexpr const char* PASSWORD_TOO_WEAK = "Choose a password of at least 10 characters.";
void check_new_password(const std::string& password, const std::string& username);
void log_audit(const std::string& username, const std::string& action,
               const std::string& details = "");
std::vector<AuditEntry> audit_log(int limit = 300);  // newest first

// Access rights by role, shared by every front end.
inline constexpr const char* VIEWER_REFUSAL = "Your role (Viewer) can view but not record.";
inline constexpr const char* ADMIN_ONLY = "Only an administrator may do that.";
bool can_record(const std::string& role);  // false for a Viewer
bool is_admin(const std::string& role);
void require_record(const std::string& role);  // throws VIEWER_REFUSAL for a Viewer
void require_admin(const std::string& role);   // throws ADMIN_ONLY for any other role
// ---------------------------------------------------- end of users and audit

// ===================================================================== online services
// The online settings of the open book; the token comes from the credential store.
struct OnlineConfig {
    std::string server;  // the stored row, else the installation's default server
    std::string shop;
    std::string token;
    bool enabled = false;
    bool operator==(const OnlineConfig&) const = default;
};
OnlineConfig online_config();
inline constexpr const char* ONLINE_SERVER_HTTPS = "The server address must begin with \"https://\".";
inline constexpr const char* SAVE_ONLINE_FIRST = "Save the online settings first.";
// A cloud restore's message when the copy was closed as far as the book (else it says how
// the book's later lock date was kept).
inline constexpr const char* CLOUD_RESTORED = "Restored from cloud. Please restart.";
inline constexpr const char* RESTORE_NOT_IN_DEMO =
    "The demo company cannot be restored from a cloud backup.";
// Stores server (trimmed, no trailing "/"; empty or "https://…", else ONLINE_SERVER_HTTPS),
// shop (trimmed) and the flag in one scope, then the token (trimmed) in the credential store.
void set_online_config(const std::string& server, const std::string& shop,
                       const std::string& token, bool enabled);
// False when no credential store answers: tokens then last for this session only.
bool tokens_remembered();

// The financial-health snapshot: year to date, as of today.
nlohmann::ordered_json build_online_snapshot();
// The online actions never raise: (success, message for the user).
std::pair<bool, std::string> push_online(int timeout = 15);
std::pair<bool, std::string> cloud_backup(int timeout = 60);
// Replaces the book with its latest cloud backup after checking it and copying the
// book to "<book>.before-restore"; the connection is closed.
// `before_replacing` runs once the backup is fetched and checked; when it throws, the
// restore stops with that error's text and the book is untouched.
std::pair<bool, std::string> cloud_restore(int timeout = 60,
                                           const std::function<void()>& before_replacing = {});
struct UpdateCheck {
    std::string current;
    std::string latest;
    bool update = false;
    std::string notes;
    std::optional<std::string> error;  // only after a failure
    bool operator==(const UpdateCheck&) const = default;
};
UpdateCheck check_update(int timeout = 8);  // `update` only for a higher version
// True when `latest` is a dotted version number above `current` ("1.10" > "1.9").
bool _version_newer(const std::string& latest, const std::string& current);
// ---------------------------------------------------- end of online services

}  // namespace core

#include "report_model.h"  // IWYU pragma: export
