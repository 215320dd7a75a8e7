// The ledger's own helpers for documents of lines: working a line out, storing and reading
// lines, the entry a document posts and the stock its item lines move.
#pragma once

#include <string>
#include <vector>

#include "store/store.h"

namespace core::doc_lines {

// Which side of the business a document stands on.
enum class Side { sale, purchase };
Side side_of(const std::string& doctype);

// The line worked out and checked; `position` from 1 names it in refusals ("Line 2: ...").
DocumentLine work_line(const DocumentLineInput& in, int position, bool prices_include_vat,
                       const std::string& doctype, OptId default_account, OptId contact_id);
// Every line and the totals, checked as a whole (one line at least, a total above zero).
DocumentTotals work(const DocumentInput& doc, const std::string& doctype);
std::vector<VatCategoryTotal> by_category(const std::vector<DocumentLine>& lines);

void store(Id doc_id, const std::vector<DocumentLine>& lines);
std::vector<DocumentLine> read(Id doc_id);

// What a document's item lines did to the stock: the value that left or came in.
struct StockPosting {
    Money out;        // value that left stock (sales, purchase returns)
    Money in;         // value that came into stock (purchases, sale returns)
    Money purchased;  // the net of the purchase lines (and purchase returns, negative)
};
// Moves the stock of each item line: `kind` per line with signed quantities (`sign` -1 for
// a purchase return); the note is the document's number.
StockPosting move_stock(const std::vector<DocumentLine>& lines, const std::string& kind,
                        int sign, const std::string& note, const std::string& date);

// The entry's lines: the receivable or payable for `total` on one side, each account for its
// lines' net and VAT on the other; `reverse` for a credit or debit note. With the stock in the
// ledger the item lines' value goes through 1200 and 5000 instead (see StockPosting).
// `control` names the receivable or payable account (empty: 1100 or 2000).
MoneyLines entry(Side side, bool reverse, const std::vector<DocumentLine>& lines, Money total,
                 Money vat, const std::string& desc, const std::optional<StockPosting>& stock,
                 OptId control = std::nullopt);

// ---- documents in a foreign currency
struct DocFx {
    std::string currency;
    double rate = 0;  // base units per unit of it, nine decimals
};
// A document's currency and rate (given, else the book's on its date); nothing for the
// book's own currency.
std::optional<DocFx> document_fx(const std::string& currency, std::optional<double> rate,
                                 const std::string& date);
// The account a document's receivable (sale) or payable in `currency` is kept on: the first
// active account kept in it coded 1100-1199 (2000-2099), else one made with the next free
// code ("Accounts Receivable USD", "Accounts Payable USD").
Id control_account(Side side, const std::string& currency);
// The receivable or payable account a posted foreign document's entry used.
Id posted_control(Id journal_id, const std::string& currency);
// The lines with their amounts in the base currency, each converted once; the charged VAT
// brought to `base_vat` and the nets to `base_total` − `base_vat` on the largest line.
std::vector<DocumentLine> in_base(std::vector<DocumentLine> lines, double rate, Money base_total,
                                  Money base_vat);
// Each line's foreign amount: `amount` at `rate` on the control account's line, and the
// cash account's own when it is kept in a foreign currency.
std::vector<LineFx> control_fx(const MoneyLines& lines, Id control, Money amount, double rate);
// Keeps each stored line's base net and VAT (what the VAT return counts) beside its own.
void store_base(Id doc_id, const std::vector<DocumentLine>& base_lines);
// The base that taking `amount` off a foreign document settles: at its rate, and all that is
// still open when it settles the document.
Money settled_base(const Row& doc, Money amount);

// The date `days` after an ISO date.
std::string add_days(const std::string& date, int days);

}  // namespace core::doc_lines

namespace core::doc_lines {

// A counter of document numbers: prefix setting, counter setting, default prefix.
struct Numbering {
    const char* doctype;
    const char* prefix_key;
    const char* counter_key;
    const char* default_prefix;
};
inline constexpr Numbering INVOICE_NUMBERS{"Invoice", "invoice_prefix", "next_invoice_no", "INV-"};
inline constexpr Numbering QUOTE_NUMBERS{"Quote", "quote_prefix", "next_quote_no", "Q-"};
inline constexpr Numbering CREDIT_NOTE_NUMBERS{"Credit note", "credit_note_prefix",
                                               "next_credit_note_no", "CN-"};
inline constexpr Numbering DEBIT_NOTE_NUMBERS{"Debit note", "debit_note_prefix",
                                              "next_debit_note_no", "DN-"};
// The counter's next free number (a number typed by hand may have taken the counter's next
// ones already); with `take`, the counter moves past it.
std::string next_number(const Numbering& kind, bool take);
bool number_taken(const std::string& doctype, const std::string& number);

// The header of a document as stored.
struct Header {
    std::string doctype, number;
    OptId contact_id;
    std::string doc_date, due_date;
    Money total, vat;
    std::string memo;
    OptId journal_id;
    bool prices_include_vat = false;
    std::optional<int> terms_days;
    OptId credits_doc_id;
    std::string reason, reason_text;
    Money credited;
    std::string currency;  // a foreign document's, its rate and base amounts
    double fx_rate = 0;
    Money base_total, base_vat, base_open;
};
Id insert(const Header& h);

// The fiscal queue must never stop or undo an invoice.
void enqueue_quietly(Id doc_id);

}  // namespace core::doc_lines
