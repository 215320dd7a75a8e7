// The engine's own header, never included by a front end: the store every operation reads
// and writes the book through (SQL with bound values over the wrapper in sqlite.h), the
// book's schema version, and the helpers that several engine files share.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quorvel.h"
#include "store/store_api.h"

namespace core {

// ===================================================================== store

Rows q(const std::string& sql, const Params& params = {});                // all rows
std::optional<Row> q1(const std::string& sql, const Params& params = {});  // first row
Id ex(const std::string& sql, const Params& params = {});  // one write; last inserted id
// Streams the rows of one statement to `fn` without collecting them.
void each(const std::string& sql, const Params& params, const std::function<void(const Row&)>& fn);

// The schema version the open book carries (PRAGMA user_version; 0 for a book made before
// versions were kept), and the one this program writes. init_db upgrades an older book step by
// step in one scope; connect refuses a newer one.
int schema_version();
int program_schema_version();
// Closes the open book and refuses it (Error) when a newer version of the program made it.
void _check_book_version();
// Adds the column to the table unless the table has it already; any database error passes on.
void _add_col(const std::string& table, const std::string& column, const std::string& decl);
// Gives the book its random identity unless it has one.
void _give_book_id();
// The first administrator with the installation's password, which the installer chose (it
// is not held to the rule of a password chosen in the program).
Id _seed_first_admin(const std::string& password);
// Creates the missing folders of `folder`, each 0700; Error with the system's message.
void create_private_folders(const std::string& folder);
// The folder of the open book's own files (backups, safety copies): the book file's own folder;
// for a shared book, a folder of its own in the data folder named by its server and database
// (made, 0700, when missing).
std::string _book_folder();
// The name the book's own files start with: the book file's stem, a shared book's database's.
std::string _book_stem();
// A file of the book's own beside it: the book file's path with `suffix` added; for a shared
// book, <book folder>/<database>.db<suffix>.
std::string _beside_book(const std::string& suffix);
// What names the open book in keys kept outside it (the credential store): a book file's
// absolute path, a shared book's address without its password.
std::string _book_key();
// Replaces every row of the open shared book with those of the closed, sound book file `file`
// (brought to this version's schema first), in one transaction, then opens the book again;
// `file`, a temporary copy, is removed whatever happens.
void _load_book_file_into_server(const std::string& file);
// A descriptor open for writing: a new or emptied regular file of mode 0600, or a character
// device (/dev/null) left as it is; -1 with errno set on a system failure; Error "Cannot
// write over %s: it is not a file." for a folder, a FIFO or any other kind of file.
int open_private(const std::string& path);
// A zip archive written whole or not at all (through "<path>.part", mode 0600); each member's
// content is asked for only while that member is written. A member's Error passes on.
struct ZipMember {
    std::string name;
    std::function<std::string()> content;
};
void write_zip(const std::string& path, const std::vector<ZipMember>& members);
// The words for a file that could not be written: "<reason>: <path>", or the full disk's.
std::string _file_failure(const std::string& path, int err);
// Removes a "<name>.part" file whose writer is gone (killed); true when it was removed.
bool _remove_if_abandoned(const std::string& part);
// Closed book files (always SQLite files), each read on a connection of its own.
// True when the file (never through a link) is a book that passes SQLite's integrity check.
bool _sound_book_file(const std::string& path);
// The same for a book held in memory as its file's bytes.
bool _sound_book_bytes(const std::string& bytes);
// The settings of `keys` a closed book file holds (absent keys left out); nothing when the
// file is no readable book.
std::optional<std::map<std::string, std::string>> _book_file_settings(
    const std::string& path, const std::vector<std::string>& keys);
// Writes one setting into the closed book file; Error with the reason when it cannot.
void _write_book_file_setting(const std::string& path, const std::string& key,
                              const std::string& value);
// The note of a restore whose copy is closed less far than the book ("" when not so).
std::string restore_lock_note(const std::string& copy_lock, const std::string& book_lock);
std::string _book_file_lock_date(const std::string& file);  // "" when none (or unreadable)
// Sets the lock date of the closed book file `file` to the later of its own and `book_lock`.
void _keep_lock_date(const std::string& file, const std::string& book_lock);
// Makes the first start's new book file at `path`: one whole, empty database page.
void _create_empty_book(const std::string& path);
// True when the open scope's transaction is gone (rolled back by SQLite itself).
bool _scope_lost();
// Runs `body` in one atomic scope. When `body` fails part-way, what it finished is
// committed all the same and the error then passes on; when the failure has cost the
// whole transaction (SQLite rolls back by itself on a full disk or an I/O error),
// `redo` is run in a fresh scope to write the finished work again, as far as it can.
// `kept` tells, when an error passes on, whether the finished work was committed.
template <class Body, class Redo>
void _commit_done(Body&& body, Redo&& redo, bool* kept = nullptr) {
    std::exception_ptr failed;
    bool lost = false;
    bool committed = false;
    if (kept) *kept = false;
    try {
        tx([&] {
            try {
                body();
            } catch (...) {
                failed = std::current_exception();
                lost = _scope_lost();
            }
        });
        committed = !lost;
    } catch (...) {
        if (!failed) throw;
    }
    if (failed && lost) {
        try {
            tx(redo);
            committed = true;
        } catch (...) {
            // the first error is the one to report
        }
    }
    if (kept) *kept = committed;
    if (failed) std::rethrow_exception(failed);
}
// True when a database error leaves no point in going on (disk full, I/O, locks, a lost
// transaction) rather than concerning one row.
bool _db_failure_is_fatal(const DbError& e);
// ---------------------------------------------------- end of store

// ===================================================================== records

// Each record from its row (core/records.cpp), and the records of one statement's rows.
Account _account_of(const Row& r);
Entry _entry_of(const Row& r);
EntryLine _entry_line_of(const Row& r);
RecurringTemplate _recurring_of(const Row& r);
Contact _contact_of(const Row& r);
Document _document_of(const Row& r);  // with contact_name when the row has it
DocumentLine _document_line_of(const Row& r);
PrintedDocument _printed_document_of(const Row& r);
RegisteredTax _tax_of(const Row& r);
Employee _employee_of(const Row& r);
Payment _payment_of(const Row& r);
Item _item_of(const Row& r);
ProductionRow _production_row_of(const Row& r);
Asset _asset_of(const Row& r);
BankLine _bank_line_of(const Row& r);
EfrisQueueRow _efris_queue_row_of(const Row& r);
User _user_of(const Row& r);
AuditEntry _audit_entry_of(const Row& r);
template <class R>
std::vector<R> _records(R (*of)(const Row&), const std::string& sql, const Params& params = {}) {
    std::vector<R> out;
    each(sql, params, [&](const Row& r) { out.push_back(of(r)); });
    return out;
}
template <class R>
std::optional<R> _record(R (*of)(const Row&), const std::string& sql, const Params& params = {}) {
    auto row = q1(sql, params);
    if (!row) return std::nullopt;
    return of(*row);
}
// ---------------------------------------------------- end of records

// ===================================================================== checks

enum class Sign { any, not_negative, positive };
// Refused with "The date must be written YYYY-MM-DD: %s"; the optional form lets "" pass.
const std::string& _check_date(const std::string& text);
const std::string& _check_optional_date(const std::string& text);
// A finite number within MAX_AMOUNT of that sign: "The %s is not a number.",
// "The %s is too large: %s", "... must be greater than zero: %s", "... must not be negative: %s".
double _check_number(double v, std::string_view what = "amount", Sign sign = Sign::any);
// Where a given amount becomes money: checked as by _check_number, then to the nearest unit.
Money _money(double v, std::string_view what = "amount", Sign sign = Sign::any);
// The same checks of the sign and the range on an amount already in money.
Money _check_money(Money m, std::string_view what = "amount", Sign sign = Sign::any);
// Refused with "The %s is not valid UTF-8 text." naming the field.
const std::string& _check_text(const std::string& text, std::string_view what);
// Valid UTF-8 without line breaks, tabs or other control characters, else refused with
// "The %s must be one line of printable text." naming the field.
const std::string& _check_line(const std::string& text, std::string_view what);
std::string _check_name(const std::string& name);  // trimmed; "Enter a name." when empty
// The active account, of one of `types` (empty: any), a cash account when `cash`; else
// "Account N does not exist.", "Account %s is inactive.", "... is not an account of type %s.",
// "... is not a cash or bank account.".
Account _usable_account(Id account_id, const std::vector<std::string>& types = {}, bool cash = false);
void _check_contact(OptId contact_id);  // "Contact N does not exist."
// ---------------------------------------------------- end of checks

// ===================================================================== money columns

// The book keeps every amount as an integer count of units (1/10,000): records read them
// with Row::m.
// The first column of the first row as money (0 when there is none): an integer SUM of units.
Money _sum(const std::string& sql, const Params& params = {});
// The upgrade step that turns every money column of an older book into integer units, in the
// open scope; refused (Error) when a row count or an account's balance would change.
void _money_to_integers();
// Whether a book of `version` holds amounts the integer-units step must convert (and so needs
// its safety copy first).
bool _money_upgrade_due(int version);
// ---------------------------------------------------- end of money columns

// ===================================================================== ledger

// One line of an entry the engine itself writes, in money.
struct MoneyLine {
    Id account_id = 0;
    Money debit;
    Money credit;
    std::string description;
};
using MoneyLines = std::vector<MoneyLine>;
// post_journal for such lines (its own scope) and the same inside an open scope.
Id _post_entry(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
               const std::string& reference = "", const std::string& source = "Manual",
               OptId contact_id = std::nullopt, const std::string& created_by = "");
Id _post_lines_tx(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
                  const std::string& reference, const std::string& source, OptId contact_id,
                  const std::string& created_by, bool allow_unbalanced);
// A line's amount in its account's foreign currency (on the line's side) and its rate; zero
// with no rate for a line that changes only the base amount (a revaluation). Every line on a
// foreign account needs one: "Account <code> is kept in USD: …".
struct LineFx {
    bool set;
    Money amount;
    double rate;
};
// The same with each line's foreign amount, by position (missing entries: none).
Id _post_lines_tx(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
                  const std::string& reference, const std::string& source, OptId contact_id,
                  const std::string& created_by, bool allow_unbalanced, const std::vector<LineFx>& fx);
std::vector<LineFx> _line_fx(Id journal_id);  // an entry's, line by line
std::optional<std::string> _foreign_currency(Id account_id);  // nothing for a base account
// The rate given (checked, to nine decimals) or the one kept for the day: "The exchange rate
// of USD on <date> is missing."
double _required_rate(const std::string& code, const std::string& date, std::optional<double> given);
// 4300, where exchange gains and losses go; made at its first use.
Id _exchange_gains_account();
// Income or expense on a foreign cash account, and a transfer between two of one currency.
Id _post_foreign_everyday(bool income, const std::string& date, Money amount, Id account_id,
                          Id cash_account_id, const std::string& memo, OptId contact_id,
                          const std::string& created_by, const std::optional<std::string>& currency,
                          std::optional<double> fx_rate);
Id _transfer_in_currency(const std::string& date, Money amount, Id from_account_id, Id to_account_id,
                         const std::string& memo, const std::string& created_by);

Id _post_journal_tx(const std::string& entry_date, const std::string& memo,
                    const JournalLines& lines, const std::string& reference,
                    const std::string& source, OptId contact_id, const std::string& created_by,
                    bool allow_unbalanced);
// Conversion shared by income and expense: (base amount, memo with note, currency, rate).
struct FxResult {
    Money amount;
    std::string memo;
    std::string currency;
    double rate = 1;
    bool operator==(const FxResult&) const = default;
};
FxResult _fx_to_base(double amount, const std::optional<std::string>& currency,
                     std::optional<double> fx_rate, const std::string& memo);
FxResult _fx_to_base(Money amount, const std::optional<std::string>& currency,
                     std::optional<double> fx_rate, const std::string& memo);
// Refuses a posting or void dated on or before the lock date: "The books are closed up to %s."
void _refuse_if_closed(const std::string& date);
// ---------------------------------------------------- end of ledger

// ===================================================================== documents

Money _pay_document_tx(Id doc_id, Money amount, Id cash_account_id, const std::string& pay_date,
                        const std::string& created_by, std::optional<double> fx_rate = std::nullopt);
// A document's status from what was paid and credited of its total: "Open", "Part", "Paid",
// or when notes settled it without a payment "Credited" (a credit or debit note taken off
// what it credits in full: "Applied").
std::string _document_status(Money paid, Money credited, Money total, bool note = false);
// ---------------------------------------------------- end of documents

// ===================================================================== stock
// An item's value (at its weighted-average cost, to the cent) before and after a movement.
struct StockChange {
    Money value_before, value_after;
    double qty = 0;  // the item's new quantity
};
// A document's movement of an item in the open scope ("Sale", "Purchase" at `unit_cost`, or a
// signed adjustment such as "Sale return"); a shortfall is refused ("Only %s %s in stock.")
// unless the book's `allow_negative_stock` is "1".
StockChange _document_stock_move_tx(Id item_id, const std::string& kind, double qty,
                                    Money unit_cost, const std::string& note,
                                    const std::string& move_date);
// ---------------------------------------------------- end of stock

// ===================================================================== reports

// The day before an ISO date; nothing for nothing or empty; other text unchanged.
std::optional<std::string> _prev_day(const std::optional<std::string>& date);
double _amt(const std::string& sql, const Params& params = {});  // first column, 0.0 if none
// ---------------------------------------------------- end of reports

// ===================================================================== payroll and assets

// Refuses a month that is not YYYY-MM (payroll and depreciation date their journals from it).
void _check_month(const std::string& period);
// ---------------------------------------------------- end of payroll and assets

// ===================================================================== bank reconciliation

// Day number (days from 1970-01-01) of an ISO 8601 calendar date (YYYY-MM-DD, YYYYMMDD)
// or week date (YYYY-Www[-D], YYYYWww[D]); nothing for other text.
std::optional<std::int64_t> _iso_day(std::string_view text);
// ---------------------------------------------------- end of bank reconciliation

// ===================================================================== EFRIS

// One invoice record of the batch and of the API submission, members in their fixed order.
nlohmann::ordered_json _efris_payload(const EfrisQueueRow& queue_row, const EfrisConfig& config);
// ---------------------------------------------------- end of EFRIS

// ===================================================================== users

std::string _password_digest(const std::string& text);  // salted Argon2id digest, stored form
// True when `text` matches a stored digest (salted, or an old SHA-256 hex one).
bool _digest_matches(const std::string& stored, const std::string& text);
// The active user of that name is an administrator, else Error(refusal).
void _require_admin_user(const std::string& username, const std::string& refusal);
// ---------------------------------------------------- end of users

// ===================================================================== online services

// A token of the open book ("online_token" or "efris_api_token"); an old settings row
// of that name is moved into the credential store on the way.
std::string _book_token(const std::string& which);
void _set_book_token(const std::string& which, const std::string& token);
// ---------------------------------------------------- end of online services

}  // namespace core
