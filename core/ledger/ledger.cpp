// The chart of accounts and the journal: the single place where entries are posted.
#include <algorithm>
#include <cmath>
#include <set>

#include "ledger/document_lines.h"
#include "store/store.h"

namespace core {

namespace {

struct SeedAccount {
    const char* code;
    const char* name;
    const char* type;
    const char* subtype;
    bool is_cash;
};

const SeedAccount SEED_CHART[] = {
    {"1000", "Cash on Hand", "Asset", "Current Asset", true},
    {"1010", "Bank Account", "Asset", "Current Asset", true},
    {"1020", "Mobile Money", "Asset", "Current Asset", true},
    {"1100", "Accounts Receivable", "Asset", "Current Asset", false},
    {"1200", "Inventory / Produce Stock", "Asset", "Current Asset", false},
    {"1300", "Prepaid Expenses", "Asset", "Current Asset", false},
    {"1500", "Equipment & Machinery", "Asset", "Fixed Asset", false},
    {"1600", "Motor Vehicles", "Asset", "Fixed Asset", false},
    {"1700", "Land & Buildings", "Asset", "Fixed Asset", false},
    {"2000", "Accounts Payable", "Liability", "Current Liability", false},
    {"2100", "VAT Payable", "Liability", "Current Liability", false},
    {"2200", "PAYE / NSSF Payable", "Liability", "Current Liability", false},
    {"2300", "Wages Payable", "Liability", "Current Liability", false},
    {"2500", "Loans Payable", "Liability", "Long-term Liability", false},
    {"3000", "Owner's Capital", "Equity", "Equity", false},
    {"3100", "Retained Earnings", "Equity", "Equity", false},
    {"3200", "Owner's Drawings", "Equity", "Equity", false},
    {"4000", "Sales Revenue", "Income", "Operating Income", false},
    {"4010", "Produce Sales", "Income", "Operating Income", false},
    {"4020", "Services Income", "Income", "Operating Income", false},
    {"4100", "Grants & Subsidies", "Income", "Other Income", false},
    {"4200", "Other Income", "Income", "Other Income", false},
    {"5000", "Cost of Goods Sold", "Expense", "Cost of Sales", false},
    {"5010", "Farm Inputs (seed, fertilizer)", "Expense", "Cost of Sales", false},
    {"5020", "Produce Purchases", "Expense", "Cost of Sales", false},
    {"5100", "Salaries & Wages", "Expense", "Operating Expense", false},
    {"5200", "Rent", "Expense", "Operating Expense", false},
    {"5300", "Transport & Fuel", "Expense", "Operating Expense", false},
    {"5400", "Utilities (power, water)", "Expense", "Operating Expense", false},
    {"5500", "Packaging & Storage", "Expense", "Operating Expense", false},
    {"5600", "Repairs & Maintenance", "Expense", "Operating Expense", false},
    {"5700", "Bank Charges & Interest", "Expense", "Operating Expense", false},
    {"5800", "Depreciation", "Expense", "Operating Expense", false},
    {"5900", "Other Expenses", "Expense", "Operating Expense", false},
};

void check_balance(const MoneyLines& lines, bool allow_unbalanced) {
    Money dr, cr;
    for (const auto& l : lines) {
        dr += _check_money(l.debit, "amount", Sign::not_negative);
        cr += _check_money(l.credit, "amount", Sign::not_negative);
    }
    dr = dr.cents();
    cr = cr.cents();
    if (!allow_unbalanced && dr != cr)
        throw Error("Entry is not balanced: debits " + dr.fixed2() + " ≠ credits " + cr.fixed2());
    if (dr.is_zero() && cr.is_zero()) throw Error("Entry has no amounts.");
}

// Every line names an account of the chart, and no account is both debited and credited:
// such an entry would move nothing.
void check_accounts(const MoneyLines& lines) {
    std::set<Id> debited, credited;
    for (const auto& l : lines) {
        Id id = l.account_id;
        if (!debited.count(id) && !credited.count(id) && !account(id))
            throw Error("Account " + std::to_string(id) + " does not exist.");
        if (!l.debit.is_zero()) debited.insert(id);
        if (!l.credit.is_zero()) credited.insert(id);
    }
    for (Id id : debited)
        if (credited.count(id))
            throw Error("The entry debits and credits the same account: " +
                        account(id)->code + ".");
}


// The documents an entry belongs to follow whether the entry counts. When it stops counting
// (voided or reversed), the invoice or bill it posted becomes "Void" and a payment it
// recorded comes off its document again; when it counts again (its reversal is voided or
// reversed in turn), both return to what they were. An entry that stops or starts counting
// turns the entry it reverses the other way, down the chain.
void documents_follow(Id journal_id, bool counts) {
    auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
    if (!entry || (counts && entry->i("voided"))) return;  // a void entry never counts again
    for (const auto& d : q("SELECT id, doctype, number, total, paid, credited, status, "
                           "credits_doc_id, base_total, base_open FROM documents WHERE journal_id = ? "
                           "AND doctype IN ('Invoice', 'Bill', 'Credit note', 'Debit note')",
                           {journal_id})) {
        if (!counts && !d.m("paid").below_cent())
            throw Error(d.s("doctype") + " " + d.s("number") +
                        " has payments: void their entries first.");
        if (!counts && q1("SELECT 1 FROM documents WHERE credits_doc_id = ? AND status IS NOT 'Void'",
                          {d.i("id")}))
            throw Error(d.s("doctype") + " " + d.s("number") +
                        " has credit or debit notes: void their entries first.");
        if (counts && d.s("status") != "Void") continue;
        ex("UPDATE documents SET status = ? WHERE id = ?",
           {counts ? _document_status(d.m("paid"), d.m("credited"), d.m("total"),
                                      d["credits_doc_id"].opt_int().has_value())
                   : std::string("Void"),
            d.i("id")});
        // a note's credit comes off (or back onto) what it credited, in a foreign currency
        // with the base it settled (its own base less what it kept open to refund)
        if (auto credited = d["credits_doc_id"].opt_int()) {
            auto orig = q1("SELECT total, paid, credited, status, base_open FROM documents WHERE id = ?",
                           {*credited});
            if (!orig) continue;
            Money c = orig->m("credited") + (counts ? d.m("credited") : -d.m("credited"));
            std::string status = orig->s("status") == "Void"
                                     ? std::string("Void")
                                     : _document_status(orig->m("paid"), c, orig->m("total"));
            ex("UPDATE documents SET credited = ?, status = ? WHERE id = ?", {c, status, *credited});
            if (!d["base_open"].is_null()) {
                Money settled = d.m("base_total") - d.m("base_open");
                ex("UPDATE documents SET base_open = ? WHERE id = ?",
                   {orig->m("base_open") + (counts ? -settled : settled), *credited});
            }
        }
    }
    if (auto doc_id = (*entry)["document_id"].opt_int()) {
        auto doc = q1("SELECT doctype, number, total, paid, credited, status, credits_doc_id, "
                      "currency, base_open, journal_id FROM documents WHERE id = ?",
                      {*doc_id});
        if (doc && doc->s("status") == "Void" && counts)
            throw Error(doc->s("doctype") + " " + doc->s("number") + " is void.");
        if (doc && doc->s("status") != "Void") {
            Money amount =
                _sum("SELECT SUM(debit) FROM journal_lines WHERE journal_id = ?", {journal_id});
            if (std::string cur = doc->s("currency"); !cur.empty()) {
                // a payment in the document's currency: its amount in it, and the base it
                // settled, on the receivable's (payable's) line
                Id control = doc_lines::posted_control(doc->i("journal_id"), cur);
                auto line = q1("SELECT debit + credit AS base, COALESCE(fx_debit, 0) + "
                               "COALESCE(fx_credit, 0) AS fx FROM journal_lines "
                               "WHERE journal_id = ? AND account_id = ? ORDER BY id LIMIT 1",
                               {journal_id, control});
                if (line) {
                    amount = line->m("fx");
                    ex("UPDATE documents SET base_open = ? WHERE id = ?",
                       {doc->m("base_open") + (counts ? -line->m("base") : line->m("base")), *doc_id});
                }
            }
            Money total = doc->m("total") - doc->m("credited");
            Money paid = (doc->m("paid") + (counts ? amount : -amount)).cents();
            if (paid > total + Money::from_units(50))
                throw Error("Payment (" + money(amount) + ") exceeds the balance owed (" +
                            money(std::max(Money(), (total - doc->m("paid")).cents())) + ").");
            paid = std::max(Money(), paid);
            ex("UPDATE documents SET paid = ?, status = ? WHERE id = ?",
               {paid,
                _document_status(paid, doc->m("credited"), doc->m("total"),
                                 (*doc)["credits_doc_id"].opt_int().has_value()),
                *doc_id});
        }
    }
    if (auto reversed = (*entry)["reversal_of"].opt_int()) documents_follow(*reversed, !counts);
}

}  // namespace

std::vector<Account> accounts(bool active_only, const std::vector<std::string>& types) {
    std::string sql = "SELECT * FROM accounts WHERE 1 = 1";
    Params params;
    if (active_only) sql += " AND active = 1";
    if (!types.empty()) {
        sql += " AND type IN (";
        for (std::size_t i = 0; i < types.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.emplace_back(types[i]);
        }
        sql += ")";
    }
    sql += " ORDER BY code";
    return _records(_account_of, sql, params);
}

std::optional<Account> account(Id account_id) {
    return _record(_account_of, "SELECT * FROM accounts WHERE id = ?", {account_id});
}

std::optional<Account> account_by_code(const Value& code) {
    return _record(_account_of, "SELECT * FROM accounts WHERE code = ?", {code.as_text()});
}

Id add_account(const std::string& code, const std::string& name, const std::string& typ,
               const std::string& subtype, bool is_cash) {
    if (std::find(ACCOUNT_TYPES.begin(), ACCOUNT_TYPES.end(), typ) == ACCOUNT_TYPES.end())
        throw Error("Invalid account type");
    std::string c = trim(_check_text(code, "code"));
    if (c.empty()) throw Error("Enter a code.");
    _check_text(subtype, "subtype");
    if (account_by_code(c)) throw Error("Account code " + c + " is already in use.");
    return ex("INSERT INTO accounts(code, name, type, subtype, is_cash, active) "
              "VALUES (?, ?, ?, ?, ?, 1)",
              {c, _check_name(name), typ, subtype, is_cash ? 1 : 0});
}

void update_account(Id account_id, const std::string& name, const std::string& code,
                    const std::string& subtype, bool is_cash, bool active) {
    if (!account(account_id))
        throw Error("Account " + std::to_string(account_id) + " does not exist.");
    std::string c = trim(_check_text(code, "code"));
    if (c.empty()) throw Error("Enter a code.");
    _check_text(subtype, "subtype");
    if (auto other = account_by_code(c); other && other->id != account_id)
        throw Error("Account code " + c + " is already in use.");
    ex("UPDATE accounts SET name = ?, code = ?, subtype = ?, is_cash = ?, active = ? WHERE id = ?",
       {_check_name(name), c, subtype, is_cash ? 1 : 0, active ? 1 : 0, account_id});
}

void seed_chart_of_accounts() {
    tx([] {
        for (const auto& a : SEED_CHART)
            ex("INSERT INTO accounts(code, name, type, subtype, is_cash, active) "
               "VALUES (?, ?, ?, ?, ?, 1) ON CONFLICT DO NOTHING",
               {a.code, a.name, a.type, a.subtype, a.is_cash ? 1 : 0});
    });
}

Id post_journal(const std::string& entry_date, const std::string& memo, const JournalLines& lines,
                const std::string& reference, const std::string& source, OptId contact_id,
                const std::string& created_by, bool allow_unbalanced) {
    return tx([&] {
        return _post_journal_tx(entry_date, memo, lines, reference, source, contact_id, created_by,
                                allow_unbalanced);
    });
}

Id _post_journal_tx(const std::string& entry_date, const std::string& memo,
                    const JournalLines& lines, const std::string& reference,
                    const std::string& source, OptId contact_id, const std::string& created_by,
                    bool allow_unbalanced) {
    MoneyLines in_money;
    for (const auto& l : lines) {
        if (!l.account_id) throw Error("A line of the entry has no account.");
        in_money.push_back({*l.account_id, _check_money(l.debit, "amount", Sign::not_negative),
                            _check_money(l.credit, "amount", Sign::not_negative), l.description});
    }
    return _post_lines_tx(entry_date, memo, in_money, reference, source, contact_id, created_by,
                          allow_unbalanced);
}

Id _post_entry(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
               const std::string& reference, const std::string& source, OptId contact_id,
               const std::string& created_by) {
    return tx([&] {
        return _post_lines_tx(entry_date, memo, lines, reference, source, contact_id, created_by,
                              false);
    });
}

Id _post_lines_tx(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
                  const std::string& reference, const std::string& source, OptId contact_id,
                  const std::string& created_by, bool allow_unbalanced) {
    return _post_lines_tx(entry_date, memo, lines, reference, source, contact_id, created_by,
                          allow_unbalanced, {});
}

Id _post_lines_tx(const std::string& entry_date, const std::string& memo, const MoneyLines& lines,
                  const std::string& reference, const std::string& source, OptId contact_id,
                  const std::string& created_by, bool allow_unbalanced, const std::vector<LineFx>& fx) {
    _check_date(entry_date);
    _refuse_if_closed(entry_date);
    _check_text(memo, "memo");
    _check_text(reference, "reference");
    _check_text(created_by, "user name");
    for (const auto& l : lines) _check_text(l.description, "line description");
    check_balance(lines, allow_unbalanced);
    check_accounts(lines);
    _check_contact(contact_id);
    Id jid = ex("INSERT INTO journal(entry_date, reference, memo, source, contact_id, created_at, "
                "created_by) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {entry_date, reference, memo, source, Value(contact_id), now_ts(), created_by});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // a line on a foreign account without its own amount would put the account's two
        // balances out of step for good
        LineFx f = i < fx.size() ? fx[i] : LineFx{false, Money(), 0};
        if (auto code = _foreign_currency(l.account_id); code && !f.set)
            throw Error("Account " + account(l.account_id)->code + " is kept in " + *code +
                        ": record its amounts in " + *code + " with their rate.");
        Value fx_debit, fx_credit, fx_rate;
        if (f.set) {
            _check_money(f.amount, "foreign amount", Sign::not_negative);
            fx_debit = l.debit.is_zero() ? Money() : f.amount;
            fx_credit = l.debit.is_zero() ? f.amount : Money();
            if (f.rate > 0) fx_rate = f.rate;
        }
        ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit, description, "
           "fx_debit, fx_credit, fx_rate) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {jid, l.account_id, l.debit, l.credit, l.description.empty() ? memo : l.description,
            fx_debit, fx_credit, fx_rate});
    }
    return jid;
}

void void_journal(Id journal_id) {
    tx([&] {
        auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
        const std::string n = std::to_string(journal_id);
        if (!entry) throw Error("Entry " + n + " does not exist.");
        if (entry->i("voided")) throw Error("Entry " + n + " is already void.");
        _refuse_if_closed(entry->s("entry_date"));
        if (auto by = q1("SELECT id FROM journal WHERE reversal_of = ? AND voided = 0", {journal_id}))
            throw Error("Entry " + n + " is reversed by entry " + std::to_string(by->i("id")) +
                        ": void the reversal first.");
        documents_follow(journal_id, false);
        ex("UPDATE journal SET voided = 1 WHERE id = ?", {journal_id});
    });
}

std::vector<EntrySummary> recent_journals(int limit) {
    std::vector<EntrySummary> out;
    each("SELECT j.*, "
         "COALESCE((SELECT SUM(debit) FROM journal_lines WHERE journal_id = j.id), 0) "
         "AS amount, c.name AS contact_name "
         "FROM journal j LEFT JOIN contacts c ON c.id = j.contact_id "
         "WHERE j.voided = 0 ORDER BY j.entry_date DESC, j.id DESC LIMIT ?",
         {limit}, [&](const Row& r) {
             out.push_back({_entry_of(r), r.m("amount"), r["contact_name"].opt_text()});
         });
    return out;
}

std::optional<EntryDetail> journal_detail(Id journal_id) {
    auto entry = q1("SELECT j.*, (SELECT MIN(r.id) FROM journal r "
                    "WHERE r.reversal_of = j.id AND r.voided = 0) AS reversed_by "
                    "FROM journal j WHERE j.id = ?",
                    {journal_id});
    if (!entry) return std::nullopt;
    return EntryDetail{_entry_of(*entry), (*entry)["reversed_by"].opt_int(),
                       _records(_entry_line_of,
                                "SELECT l.*, a.code, a.name FROM journal_lines l "
                                "JOIN accounts a ON a.id = l.account_id "
                                "WHERE l.journal_id = ? ORDER BY l.debit DESC, l.id",
                                {journal_id})};
}

namespace {
Row entry_to_reverse(Id journal_id) {
    auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
    if (!entry) throw Error("Entry " + std::to_string(journal_id) + " does not exist.");
    return *entry;
}
}  // namespace

std::string reversal_date(Id journal_id) {
    return std::max(today(), entry_to_reverse(journal_id).s("entry_date"));
}

Id reverse_journal(Id journal_id, const std::string& date, const std::string& created_by) {
    if (!trim(date).empty()) _check_date(trim(date));
    return tx([&] {
        Row entry = entry_to_reverse(journal_id);
        std::string day = trim(date).empty() ? std::max(today(), entry.s("entry_date")) : trim(date);
        if (entry.i("voided")) throw Error("Entry " + std::to_string(journal_id) + " is void.");
        if (auto by = q1("SELECT id FROM journal WHERE reversal_of = ? AND voided = 0", {journal_id}))
            throw Error("Entry " + std::to_string(journal_id) + " is already reversed by entry " +
                        std::to_string(by->i("id")) + ".");
        // Undoing what has not happened yet would leave the books wrong in between (a closed
        // period is the first thing to say).
        _refuse_if_closed(day);
        if (day < entry.s("entry_date"))
            throw Error("A reversal cannot be dated before its entry (" + entry.s("entry_date") +
                        ").");
        MoneyLines lines;
        for (const Row& l : q("SELECT account_id, debit, credit, description FROM journal_lines "
                              "WHERE journal_id = ? ORDER BY id",
                              {journal_id}))
            lines.push_back({l.i("account_id"), l.m("credit"), l.m("debit"), l.s("description")});
        std::string memo =
            "Reversal of entry " + std::to_string(journal_id) + ": " + entry.s("memo");
        Id rid = _post_lines_tx(day, memo, lines, entry.s("reference"), "Reversal",
                                entry["contact_id"].opt_int(), created_by, false,
                                _line_fx(journal_id));  // the foreign amounts swap sides too
        ex("UPDATE journal SET reversal_of = ? WHERE id = ?", {journal_id, rid});
        documents_follow(journal_id, false);  // its documents follow as on voiding
        return rid;
    });
}

}  // namespace core
