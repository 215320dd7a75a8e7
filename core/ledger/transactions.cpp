// Everyday transactions in plain words (income, expense, transfer, capital, drawings,
// loan, opening balance) and the monthly recurring templates built on them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "store/store.h"

namespace core {

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An amount that is not a finite positive number would poison every balance or swap the
// entry's sides, so it is refused before anything is written.
Money checked_amount(Money amount) { return _check_money(amount, "amount", Sign::positive); }

// Two equal lines: debit one account, credit the other, both described by `desc`.
MoneyLines two_lines(Id debit_account, Id credit_account, Money amount, const std::string& desc) {
    return {{debit_account, amount, Money(), desc}, {credit_account, Money(), amount, desc}};
}

// Income and expense: convert, post, then note the currency and rate on the entry.
Id post_converted(const std::string& entry_date, Money amount, Id debit_account,
                  Id credit_account, const std::string& memo, const std::string& word,
                  OptId contact_id, const std::string& created_by,
                  const std::optional<std::string>& currency, std::optional<double> fx_rate) {
    FxResult fx = _fx_to_base(amount, currency, fx_rate, memo);
    std::string entry_memo = fx.memo.empty() ? word : fx.memo;
    // The entry and its currency note commit together, in this one scope.
    return tx([&] {
        Id jid = _post_lines_tx(entry_date, entry_memo,
                                two_lines(debit_account, credit_account, fx.amount, entry_memo),
                                "", word, contact_id, created_by, false);
        ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?", {fx.currency, fx.rate, jid});
        return jid;
    });
}

// Owner and loan entries: memo used exactly as passed.
Id post_plain(const std::string& entry_date, Money amount, Id debit_account, Id credit_account,
              const std::string& memo, const std::string& source, const std::string& created_by) {
    return _post_entry(entry_date, memo,
                       two_lines(debit_account, credit_account, checked_amount(amount), memo), "",
                       source, std::nullopt, created_by);
}

// Income or expense of an amount already in money (the recurring templates).
Id post_everyday(bool income, const std::string& entry_date, Money amount, Id account_id,
                 Id cash_account_id, const std::string& memo, OptId contact_id,
                 const std::string& created_by, const std::optional<std::string>& currency,
                 std::optional<double> fx_rate) {
    _usable_account(account_id, {income ? "Income" : "Expense"});
    _usable_account(cash_account_id, {}, true);
    if (_foreign_currency(cash_account_id))  // the amount is in the account's own currency
        return _post_foreign_everyday(income, entry_date, amount, account_id, cash_account_id, memo,
                                      contact_id, created_by, currency, fx_rate);
    return income ? post_converted(entry_date, amount, cash_account_id, account_id, memo, "Income",
                                   contact_id, created_by, currency, fx_rate)
                  : post_converted(entry_date, amount, account_id, cash_account_id, memo,
                                   "Expense", contact_id, created_by, currency, fx_rate);
}

}  // namespace

FxResult _fx_to_base(double amount, const std::optional<std::string>& currency,
                     std::optional<double> fx_rate, const std::string& memo) {
    return _fx_to_base(_money(amount, "amount", Sign::positive), currency, fx_rate, memo);
}

// The foreign amount times the rate, to the cent.
FxResult _fx_to_base(Money amount, const std::optional<std::string>& currency,
                     std::optional<double> fx_rate, const std::string& memo) {
    _check_money(amount, "amount", Sign::positive);
    std::string base = base_currency();
    std::string code = currency ? upper(trim(_check_text(*currency, "currency"))) : "";
    bool foreign = !code.empty() && code != upper(base);
    if (!foreign) return {amount, memo, base, 1};
    // Booked without its rate, a foreign amount would count as base currency.
    if (!fx_rate) throw Error("The exchange rate of " + code + " is missing.");
    _check_number(*fx_rate, "exchange rate", Sign::positive);
    _check_number(amount.to_double() * *fx_rate, "amount");
    std::string note = "(" + code + " " + amount.grouped() + " @ " + grouped(*fx_rate, 2) + ")";
    return {amount.times(*fx_rate).cents(), memo.empty() ? note : memo + "  " + note, code,
            *fx_rate};
}

Id record_income(const std::string& entry_date, Money amount, Id income_account_id,
                 Id deposit_account_id, const std::string& memo, OptId contact_id,
                 const std::string& created_by, const std::optional<std::string>& currency,
                 std::optional<double> fx_rate) {
    return post_everyday(true, entry_date, checked_amount(amount), income_account_id,
                         deposit_account_id, memo, contact_id, created_by, currency, fx_rate);
}

Id record_expense(const std::string& entry_date, Money amount, Id expense_account_id,
                  Id paid_from_account_id, const std::string& memo, OptId contact_id,
                  const std::string& created_by, const std::optional<std::string>& currency,
                  std::optional<double> fx_rate) {
    return post_everyday(false, entry_date, checked_amount(amount), expense_account_id,
                         paid_from_account_id, memo, contact_id, created_by, currency, fx_rate);
}

Id record_transfer(const std::string& entry_date, Money amount, Id from_account_id,
                   Id to_account_id, const std::string& memo, const std::string& created_by) {
    if (from_account_id == to_account_id)
        throw Error("A transfer needs two different accounts.");
    _usable_account(from_account_id, {}, true);
    _usable_account(to_account_id, {}, true);
    if (_foreign_currency(from_account_id) || _foreign_currency(to_account_id))
        return tx([&] {
            return _transfer_in_currency(entry_date, checked_amount(amount), from_account_id,
                                         to_account_id, memo, created_by);
        });
    return post_plain(entry_date, amount, to_account_id, from_account_id,
                      memo.empty() ? "Transfer" : memo, "Transfer", created_by);
}

Id record_capital(const std::string& entry_date, Money amount, Id deposit_account_id,
                  const std::string& memo, const std::string& created_by) {
    _usable_account(deposit_account_id, {}, true);
    Id capital = required_account("3000").id;
    return post_plain(entry_date, amount, deposit_account_id, capital, memo, "Capital", created_by);
}

Id record_drawings(const std::string& entry_date, Money amount, Id paid_from_account_id,
                   const std::string& memo, const std::string& created_by) {
    _usable_account(paid_from_account_id, {}, true);
    Id drawings = required_account("3200").id;
    return post_plain(entry_date, amount, drawings, paid_from_account_id, memo, "Drawings",
                      created_by);
}

Id record_loan(const std::string& entry_date, Money amount, Id deposit_account_id,
               const std::string& memo, const std::string& created_by) {
    _usable_account(deposit_account_id, {}, true);
    Id loans = required_account("2500").id;
    return post_plain(entry_date, amount, deposit_account_id, loans, memo, "Loan", created_by);
}

Id record_opening_balance(Id account_id, Money amount, const std::string& as_at) {
    Account acct = _usable_account(account_id);
    Id capital = required_account("3000").id;
    // A balance against the account's normal side (an overdrawn bank) is posted on the other side.
    bool debit_side = (NORMAL_DEBIT.count(acct.type) > 0) == (amount >= Money());
    amount = amount.abs();
    Id dr = debit_side ? account_id : capital;
    Id cr = debit_side ? capital : account_id;
    return post_plain(as_at, amount, dr, cr, "Opening balance", "Opening", "");
}

// ---------------------------------------------------------------- recurring templates

namespace {

// The day a template is due from: 1 when missing or not positive, at most 28.
int effective_day(int day) { return std::clamp(day, 1, 28); }

bool is_due(const RecurringTemplate& t, const std::string& month, int today_day) {
    if (!t.active) return false;
    if (t.last_applied == month) return false;
    return today_day >= effective_day(t.day_of_month);
}

void post_template(const RecurringTemplate& t, const std::string& month, const std::string& created_by) {
    char date[16];
    std::snprintf(date, sizeof date, "%s-%02d", month.c_str(), effective_day(t.day_of_month));
    const std::string& kind = t.kind;
    std::string memo = (t.memo.empty() ? kind : t.memo) + " (recurring)";
    // Posting and marking commit together, so a template is never posted twice in a month.
    tx([&] {
        if (kind == "Invoice" || kind == "Bill") {
            DocumentInput in;
            in.doc_date = date;
            in.contact_id = t.contact_id;
            in.lines = recurring_lines(t.id);
            in.prices_include_vat = t.prices_include_vat;
            if (t.account_id) in.account_id = t.account_id;
            in.memo = memo;
            in.created_by = created_by;
            if (kind == "Invoice")
                create_invoice(in);
            else
                create_bill(in);
        } else {
            post_everyday(kind == "Income", date, t.amount, t.account_id, t.cash_account_id, memo,
                          std::nullopt, created_by, std::nullopt, std::nullopt);
        }
        ex("UPDATE recurring SET last_applied = ? WHERE id = ?", {month, t.id});
    });
}

}  // namespace

Id add_recurring(const std::string& kind, const std::string& memo, Money amount, Id account_id,
                 Id cash_account_id, int day_of_month) {
    // Stored as NULL or infinity, such an amount would fail at every sign-in and hold back
    // every later template.
    Money stored = checked_amount(amount);
    if (kind != "Income" && kind != "Expense")
        throw Error("A recurring template is Income or Expense, not " + kind + ".");
    _usable_account(account_id, {kind});
    _usable_account(cash_account_id, {}, true);
    _check_text(memo, "memo");
    int day = std::clamp(day_of_month, 1, 31);
    return ex("INSERT INTO recurring(kind, memo, amount, account_id, cash_account_id, "
              "day_of_month, last_applied, active) VALUES (?, ?, ?, ?, ?, ?, NULL, 1)",
              {kind, trim(memo), stored, account_id, cash_account_id, day});
}

std::vector<RecurringTemplate> list_recurring() {
    return _records(_recurring_of,
                    "SELECT r.*, COALESCE(a.name, '') AS acc_name, COALESCE(c.name, '') AS cash_name "
                    "FROM recurring r LEFT JOIN accounts a ON a.id = r.account_id "
                    "LEFT JOIN accounts c ON c.id = r.cash_account_id ORDER BY r.id");
}

void delete_recurring(Id rid) {
    tx([&] {
        ex("DELETE FROM recurring_lines WHERE recurring_id = ?", {rid});
        ex("DELETE FROM recurring WHERE id = ?", {rid});
    });
}

int apply_recurring(const std::string& created_by) {
    std::string date = today();
    std::string month = date.substr(0, 7);
    int day = std::stoi(date.substr(8, 2));
    int posted = 0;
    for (const auto& t : list_recurring()) {
        if (!is_due(t, month, day)) continue;
        post_template(t, month, created_by);
        ++posted;
    }
    return posted;
}

}  // namespace core
