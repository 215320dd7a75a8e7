// CSV import and export: any table, the whole journal, a chart of accounts and a
// history of income and expense transactions.
#include <algorithm>
#include <cctype>
#include <map>

#include "exchange/csv.h"
#include "exchange/layouts.h"
#include "store/store.h"

namespace core {

namespace {

const std::vector<std::string> JOURNAL_HEADER = {"date",         "memo",    "source", "ref",
                                                 "account_code", "account", "debit",  "credit"};

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Each word with a capital first letter and small letters after it ("asset" → "Asset").
std::string title_case(const std::string& s) {
    std::string out = s;
    bool start = true;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            start = true;
        }
    }
    return out;
}

struct AccountRecord {
    std::string code, name, type, subtype;
};

AccountRecord read_account(const csv::Header& h, const csv::Record& r) {
    return {h.get(r, "code"), h.get(r, "name"), title_case(h.get(r, "type")), h.get(r, "subtype")};
}

bool usable(const AccountRecord& a) {
    return !a.code.empty() && !a.name.empty() &&
           std::find(ACCOUNT_TYPES.begin(), ACCOUNT_TYPES.end(), a.type) != ACCOUNT_TYPES.end();
}

// One transactions row, checked; `reason` says why a bad row is skipped.
struct TxRow {
    std::string reason;
    bool income = false;
    std::string date, memo;
    Money amount;
    Id account = 0, cash = 0;
    bool ok() const { return reason.empty(); }
};

class AccountCodes {
public:
    AccountCodes() {
        each("SELECT id, code FROM accounts", {},
             [&](const Row& r) { ids_.emplace(r.s("code"), r.i("id")); });
    }
    std::optional<Id> find(const std::string& code) const {
        auto it = ids_.find(code);
        if (it == ids_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, Id> ids_;
};

TxRow read_tx(const StatementRecord& r, const AccountCodes& codes) {
    TxRow t;
    std::string kind = lower_ascii(r.direction);
    auto amount = layouts::parse_amount(r.amount_text, ",", ".");
    std::string cash_code = r.cash.empty() ? "1000" : r.cash;
    auto account = codes.find(r.account);
    auto cash = codes.find(cash_code);
    if (kind != "income" && kind != "expense")
        t.reason = "the kind is \"" + r.direction + "\", not income or expense";
    else if (!amount || !(*amount > Money()))
        t.reason = "the amount \"" + r.amount_text + "\" is not a number above 0";
    else if (!account)
        t.reason = "no account has the code \"" + r.account + "\"";
    else if (!cash)
        t.reason = "no account has the cash code \"" + cash_code + "\"";
    if (!t.ok()) return t;
    t = {"", kind == "income", r.date, r.description, *amount, *account, *cash};
    return t;
}

void post_tx(const TxRow& t, const std::string& created_by) {
    if (t.income)
        record_income(t.date, t.amount, t.account, t.cash, t.memo, std::nullopt, created_by);
    else
        record_expense(t.date, t.amount, t.account, t.cash, t.memo, std::nullopt, created_by);
}

// The program's own transactions CSV, read as every statement is.
std::vector<TxRow> read_rows(const std::string& path) {
    const auto own = statement_layout("quorvel");
    AccountCodes codes;
    std::vector<TxRow> rows;
    layouts::each_row(path, &*own, [&](StatementRecord&& r, double) {
        rows.push_back(read_tx(r, codes));
        return true;
    });
    return rows;
}

std::string rows_text(std::size_t n) { return n == 1 ? "1 row" : std::to_string(n) + " rows"; }

// Posts each good row in its own nested scope inside one scope for the whole file, so a
// failing row leaves no trace and the good rows commit together. An error that makes
// going on pointless stops the import; the rows posted before it are still committed and
// the error says how many, and at which row to start again.
// A row counts as already recorded when an entry not voided has its date, its memo as the
// posting would write it and its amount to the cent; or when an earlier row of the same file
// had all three.
class Duplicates {
public:
    std::string key(const TxRow& t) const {
        return t.date + '\x1f' + entry_memo(t) + '\x1f' + t.amount.fixed2();
    }
    // Why the row is skipped, or nothing when it is new.
    std::optional<std::string> why(const TxRow& t) {
        auto seen = rows_.find(key(t));
        if (seen != rows_.end()) return "repeats row " + std::to_string(seen->second) + " of this file";
        auto in_book = q1("SELECT j.id FROM journal j WHERE j.entry_date = ? AND j.memo = ? "
                          "AND j.voided = 0 AND ABS((SELECT SUM(l.debit) FROM journal_lines l "
                          "WHERE l.journal_id = j.id) - ?) < 50 ORDER BY j.id LIMIT 1",
                          {t.date, entry_memo(t), t.amount});
        if (in_book) return "already in the book (entry " + std::to_string(in_book->i("id")) + ")";
        return std::nullopt;
    }
    void add(const TxRow& t, int row_no) { rows_.emplace(key(t), row_no); }

private:
    static std::string entry_memo(const TxRow& t) {
        return t.memo.empty() ? (t.income ? "Income" : "Expense") : t.memo;
    }
    std::map<std::string, int> rows_;
};

ImportReport post_rows(const std::vector<TxRow>& rows, const std::string& created_by,
                       bool allow_duplicates) {
    std::vector<const TxRow*> done;
    ImportReport out;
    Duplicates duplicates;
    int stopped_at = 0;  // the row of a fatal error
    bool redone = false;
    auto body = [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row_no = static_cast<int>(i) + 2;  // the header is row 1
            if (!rows[i].ok()) {
                out.skipped.push_back({row_no, rows[i].reason});
                continue;
            }
            if (!allow_duplicates) {
                if (auto why = duplicates.why(rows[i])) {
                    out.skipped.push_back({row_no, *why});
                    ++out.duplicates;
                    continue;
                }
            }
            try {
                tx([&] { post_tx(rows[i], created_by); });
                done.push_back(&rows[i]);
                duplicates.add(rows[i], row_no);
            } catch (const DbError& e) {
                if (_db_failure_is_fatal(e)) {
                    stopped_at = row_no;
                    throw;
                }
                out.skipped.push_back({row_no, e.what()});
            } catch (const Error& e) {
                out.skipped.push_back({row_no, e.what()});
            }
        }
    };
    auto redo = [&] {
        for (const TxRow* t : done) post_tx(*t, created_by);
        redone = true;
    };
    bool kept = false;
    try {
        _commit_done(body, redo, &kept);
    } catch (const std::exception& e) {
        if (stopped_at == 0) {
            // the file's own scope could not commit: nothing of it is in the book
            if (!dynamic_cast<const DbError*>(&e)) throw;
            throw Error(std::string("The import could not be saved: ") + e.what() +
                        ". No row was kept; import the whole file again.");
        }
        std::string why = e.what();
        if (!why.empty() && why.back() == '.') why.pop_back();
        std::string msg = "The import stopped at row " + std::to_string(stopped_at) + ": " + why +
                          ". ";
        if (kept && !done.empty())
            msg += "The " + rows_text(done.size()) + " posted before it " +
                   (done.size() == 1 ? "is" : "are") + " kept; import again from row " +
                   std::to_string(stopped_at) + ".";
        else
            msg += "No row was kept; import the whole file again.";
        throw Error(msg);
    }
    out.posted = static_cast<int>(done.size());
    return out;
}

}  // namespace

std::string export_csv(const std::string& path, const std::vector<std::string>& header,
                       const std::vector<std::vector<Value>>& rows) {
    csv::Writer out(path);
    out.write(std::vector<Value>(header.begin(), header.end()));
    for (const auto& r : rows) out.write(r);
    out.close();
    return path;
}

std::string export_journal_csv(const std::string& path) {
    csv::Writer out(path);
    out.write(std::vector<Value>(JOURNAL_HEADER.begin(), JOURNAL_HEADER.end()));
    each("SELECT j.entry_date, j.memo, j.source, COALESCE(j.reference, '') AS ref, "
         "a.code, a.name, COALESCE(l.debit, 0) AS debit, COALESCE(l.credit, 0) AS credit "
         "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
         "JOIN accounts a ON a.id = l.account_id "
         "WHERE COALESCE(j.voided, 0) = 0 ORDER BY j.entry_date, j.id, l.id",
         {}, [&](const Row& r) {
             std::vector<Value> v = r.values();
             v[6] = v[6].as_money();  // the amounts as money, not as their units
             v[7] = v[7].as_money();
             out.write(v);
         });
    out.close();
    return path;
}

int import_accounts_csv(const std::string& path) {
    auto recs = csv::read_file(path);
    if (recs.empty()) return 0;
    csv::Header header(recs.front());
    // all or nothing: a failure part-way leaves the chart as it was
    return tx([&] {
        int added = 0;
        for (std::size_t i = 1; i < recs.size(); ++i) {
            AccountRecord a = read_account(header, recs[i]);
            if (!usable(a) || account_by_code(a.code)) continue;
            add_account(a.code, a.name, a.type, a.subtype, false);
            ++added;
        }
        return added;
    });
}

ImportReport import_transactions_report(const std::string& path, const std::string& created_by,
                                        bool allow_duplicates) {
    return post_rows(read_rows(path), created_by, allow_duplicates);
}

std::vector<SkippedRow> import_duplicates(const std::string& path) {
    std::vector<SkippedRow> out;
    Duplicates duplicates;
    ReadScope one_state;
    auto rows = read_rows(path);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].ok()) continue;
        const int row_no = static_cast<int>(i) + 2;
        if (auto why = duplicates.why(rows[i]))
            out.push_back({row_no, *why});
        else
            duplicates.add(rows[i], row_no);
    }
    return out;
}

std::pair<int, std::vector<int>> import_transactions_csv(const std::string& path,
                                                         const std::string& created_by,
                                                         bool allow_duplicates) {
    ImportReport report = import_transactions_report(path, created_by, allow_duplicates);
    std::vector<int> rows;
    for (const auto& s : report.skipped) rows.push_back(s.row);
    return {report.posted, rows};
}

}  // namespace core
