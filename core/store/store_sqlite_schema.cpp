// The book file's schema: its tables and the numbered steps that bring an older book file up
// to date (the seeds and the initialisation that runs the steps are in book_init.cpp).
#include <iterator>
#include <string>

#include "store/store.h"
#include "store/store_sqlite.h"

namespace core {

namespace {

// The 17 tables and 5 indexes, in creation order.
const char* const SCHEMA[] = {
    R"(CREATE TABLE IF NOT EXISTS settings (
        key TEXT PRIMARY KEY,
        value TEXT))",
    R"(CREATE TABLE IF NOT EXISTS accounts (
        id INTEGER PRIMARY KEY,
        code TEXT UNIQUE,
        name TEXT NOT NULL,
        type TEXT NOT NULL,
        subtype TEXT,
        is_cash INTEGER DEFAULT 0,
        active INTEGER DEFAULT 1,
        notes TEXT))",
    R"(CREATE TABLE IF NOT EXISTS journal (
        id INTEGER PRIMARY KEY,
        entry_date TEXT NOT NULL,
        reference TEXT,
        memo TEXT,
        source TEXT,
        contact_id INTEGER,
        created_at TEXT,
        created_by TEXT,
        voided INTEGER DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS journal_lines (
        id INTEGER PRIMARY KEY,
        journal_id INTEGER NOT NULL REFERENCES journal(id),
        account_id INTEGER NOT NULL REFERENCES accounts(id),
        debit REAL DEFAULT 0,
        credit REAL DEFAULT 0,
        description TEXT))",
    R"(CREATE TABLE IF NOT EXISTS contacts (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        kind TEXT DEFAULT 'Customer',
        phone TEXT,
        email TEXT,
        tin TEXT,
        address TEXT,
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS documents (
        id INTEGER PRIMARY KEY,
        doctype TEXT NOT NULL,
        number TEXT,
        contact_id INTEGER REFERENCES contacts(id),
        doc_date TEXT,
        due_date TEXT,
        total REAL DEFAULT 0,
        vat REAL DEFAULT 0,
        paid REAL DEFAULT 0,
        status TEXT DEFAULT 'Open',
        memo TEXT,
        journal_id INTEGER REFERENCES journal(id),
        created_at TEXT))",
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY,
        username TEXT UNIQUE NOT NULL,
        full_name TEXT,
        password_hash TEXT,
        pin_hash TEXT,
        role TEXT DEFAULT 'Accountant',
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS audit_log (
        id INTEGER PRIMARY KEY,
        ts TEXT,
        username TEXT,
        action TEXT,
        details TEXT))",
    R"(CREATE TABLE IF NOT EXISTS taxes (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        rate REAL DEFAULT 0,
        basis TEXT DEFAULT 'Profit',
        authority TEXT DEFAULT 'URA',
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS employees (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        role TEXT,
        gross_salary REAL DEFAULT 0,
        commission_pct REAL DEFAULT 0,
        phone TEXT,
        tin TEXT,
        nssf_no TEXT,
        bank TEXT,
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS payroll (
        id INTEGER PRIMARY KEY,
        employee_id INTEGER,
        employee_name TEXT,
        period TEXT,
        gross REAL,
        paye REAL,
        nssf_employee REAL,
        nssf_employer REAL,
        lst REAL,
        commission REAL DEFAULT 0,
        net REAL,
        journal_id INTEGER,
        created_at TEXT))",
    R"(CREATE TABLE IF NOT EXISTS efris_queue (
        id INTEGER PRIMARY KEY,
        doc_id INTEGER,
        invoice_no TEXT,
        doc_date TEXT,
        buyer TEXT,
        buyer_tin TEXT,
        net REAL,
        vat REAL,
        total REAL,
        status TEXT DEFAULT 'Pending',
        fiscal_no TEXT,
        verification_code TEXT,
        created_at TEXT))",
    R"(CREATE TABLE IF NOT EXISTS budgets (
        id INTEGER PRIMARY KEY,
        account_id INTEGER,
        year TEXT,
        amount REAL,
        UNIQUE(account_id, year)))",
    R"(CREATE TABLE IF NOT EXISTS recurring (
        id INTEGER PRIMARY KEY,
        kind TEXT,
        memo TEXT,
        amount REAL,
        account_id INTEGER,
        cash_account_id INTEGER,
        day_of_month INTEGER DEFAULT 1,
        last_applied TEXT,
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS items (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        unit TEXT DEFAULT 'kg',
        cost_price REAL DEFAULT 0,
        selling_price REAL DEFAULT 0,
        qty REAL DEFAULT 0,
        reorder_level REAL DEFAULT 0,
        active INTEGER DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS stock_moves (
        id INTEGER PRIMARY KEY,
        item_id INTEGER,
        item_name TEXT,
        move_date TEXT,
        kind TEXT,
        qty REAL,
        unit_cost REAL DEFAULT 0,
        note TEXT,
        created_at TEXT))",
    R"(CREATE TABLE IF NOT EXISTS assets (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        acquired TEXT,
        cost REAL,
        life_years REAL DEFAULT 5,
        salvage REAL DEFAULT 0,
        accum_dep REAL DEFAULT 0,
        last_dep_period TEXT,
        active INTEGER DEFAULT 1))",
    "CREATE INDEX IF NOT EXISTS ix_lines_journal ON journal_lines(journal_id)",
    "CREATE INDEX IF NOT EXISTS ix_lines_account ON journal_lines(account_id)",
    "CREATE INDEX IF NOT EXISTS ix_journal_date ON journal(entry_date)",
    // Statements sum every account's lines from this index alone, in line order, and
    // skip the few voided journals found through the partial index.
    "CREATE INDEX IF NOT EXISTS ix_lines_account_sums "
    "ON journal_lines(account_id, id, journal_id, debit, credit)",
    "CREATE INDEX IF NOT EXISTS ix_journal_voided ON journal(id) WHERE voided IS NOT 0",
};

void create_schema() {
    for (const char* stmt : SCHEMA) store().script(stmt);
}

void add_later_columns() {
    _add_col("journal", "currency", "TEXT");
    _add_col("journal", "fx_rate", "REAL DEFAULT 1");
    _add_col("journal_lines", "reconciled", "INTEGER DEFAULT 0");
}

// The schema's history, oldest first: step N brings a book from version N - 1 to N (the
// version is the book's PRAGMA user_version; a book made before versions were kept reads 0).
// Each step runs once, in order, inside the initialisation's one scope. A later change to
// the schema is one more step at the end, never an edit of an earlier one.
using Step = void (*)();
const Step UPGRADES[] = {
    // 1: the 17 tables and their indexes, and the columns added to the first books
    [] {
        create_schema();
        add_later_columns();
    },
    // 2: the document a payment's entry was recorded for, so that voiding the entry takes
    // the payment off its document; older payments are linked where their memo and
    // contact name exactly one invoice or bill
    [] {
        _add_col("journal", "document_id", "INTEGER");
        // the payment memo each document would have, with how many documents share it: one
        // indexed look-up per payment instead of a pass over every document
        // (a temporary table of this connection: it goes with the connection, and its rows
        // are cleared at the end)
        ex("CREATE TEMP TABLE IF NOT EXISTS paid_docs (memo TEXT, contact_id INTEGER, "
           "doc_id INTEGER, n INTEGER)");
        ex("CREATE INDEX IF NOT EXISTS temp.ix_paid_docs ON paid_docs(memo, contact_id)");
        ex("DELETE FROM temp.paid_docs");
        ex("INSERT INTO temp.paid_docs(memo, contact_id, doc_id, n) "
           "SELECT 'Payment for ' || COALESCE(NULLIF(number, ''), doctype), contact_id, "
           "MIN(id), COUNT(*) FROM documents "
           "WHERE doctype IN ('Invoice', 'Bill') GROUP BY 1, 2");
        // in stretches of entries, so that no one statement's undo record grows large
        auto span = q1("SELECT COALESCE(MIN(id), 0) AS lo, COALESCE(MAX(id), 0) AS hi FROM journal");
        constexpr std::int64_t STRETCH = 20000;
        for (std::int64_t lo = span->i("lo"); lo <= span->i("hi"); lo += STRETCH)
            ex("UPDATE journal SET document_id = (SELECT p.doc_id FROM temp.paid_docs p "
               "WHERE p.memo = journal.memo AND p.contact_id IS journal.contact_id AND p.n = 1) "
               "WHERE id >= ? AND id < ? AND source = 'Payment' AND document_id IS NULL",
               {lo, lo + STRETCH});
        ex("DELETE FROM temp.paid_docs");
    },
    // 3: a reversing entry names the entry it reverses
    [] { _add_col("journal", "reversal_of", "INTEGER REFERENCES journal(id)"); },
    // 4: payroll law per employee, and the dated PAYE table each payroll row was worked by
    // (every earlier run used the opening resident table)
    [] {
        _add_col("employees", "residency", "TEXT DEFAULT 'resident'");
        _add_col("employees", "employment", "TEXT DEFAULT 'primary'");
        _add_col("employees", "lst_exempt_reason", "TEXT DEFAULT ''");
        _add_col("employees", "council", "TEXT DEFAULT ''");
        _add_col("payroll", "paye_table", "TEXT DEFAULT ''");
        _add_col("payroll", "indicative", "INTEGER DEFAULT 0");
        ex("UPDATE payroll SET paye_table = 'paye-resident-opening' WHERE paye_table = ''");
    },
    // 5: the book's identity, which its copies keep (a backup is known by it, never by its
    // name); and indexes for every look-up by number, by reversal and by entry, and for the
    // import's duplicate check (date and memo, then the few entries found are summed)
    [] {
        _give_book_id();
        store().script("CREATE INDEX IF NOT EXISTS ix_documents_number ON documents(number)");
        store().script("CREATE INDEX IF NOT EXISTS ix_documents_journal ON documents(journal_id)");
        store().script("CREATE INDEX IF NOT EXISTS ix_journal_reversal_of ON journal(reversal_of)");
        store().script("CREATE INDEX IF NOT EXISTS ix_journal_date_memo ON journal(entry_date, memo)");
    },
    // 6: PAYE refunded through payroll for months run under a table not in force
    [] {
        _add_col("payroll", "paye_refund", "REAL DEFAULT 0");
        ex("CREATE TABLE IF NOT EXISTS paye_refunds (id INTEGER PRIMARY KEY, "
           "employee_id INTEGER NOT NULL, period TEXT NOT NULL, refunded_in TEXT NOT NULL, "
           "amount REAL NOT NULL, UNIQUE(employee_id, period))");
    },
    // 7: files kept with entries and documents, each content stored once by its SHA-256
    [] {
        store().script(R"(CREATE TABLE IF NOT EXISTS attachment_files (
            sha256 TEXT PRIMARY KEY,
            size INTEGER NOT NULL,
            content BLOB NOT NULL))");
        store().script(R"(CREATE TABLE IF NOT EXISTS attachments (
            id INTEGER PRIMARY KEY,
            journal_id INTEGER REFERENCES journal(id),
            document_id INTEGER REFERENCES documents(id),
            name TEXT NOT NULL,
            media_type TEXT NOT NULL,
            sha256 TEXT NOT NULL REFERENCES attachment_files(sha256),
            added_at TEXT,
            added_by TEXT,
            CHECK ((journal_id IS NULL) <> (document_id IS NULL))))");
        store().script("CREATE INDEX IF NOT EXISTS ix_attachments_journal ON attachments(journal_id)");
        store().script("CREATE INDEX IF NOT EXISTS ix_attachments_document ON attachments(document_id)");
        store().script("CREATE INDEX IF NOT EXISTS ix_attachments_sha256 ON attachments(sha256)");
    },
    // 8: statement layouts saved by name, the transaction id a statement row was posted
    // under (the key that keeps a statement from being posted twice), and the rules that send
    // a counterparty's rows to an account
    [] {
        store().script("CREATE TABLE IF NOT EXISTS statement_layouts (name TEXT PRIMARY KEY, "
                    "definition TEXT NOT NULL)");
        _add_col("journal", "statement_id", "TEXT");
        store().script("CREATE INDEX IF NOT EXISTS ix_journal_statement_id ON journal(statement_id) "
                    "WHERE statement_id IS NOT NULL");
        store().script("CREATE TABLE IF NOT EXISTS counterparty_rules (id INTEGER PRIMARY KEY, "
                    "counterparty TEXT NOT NULL, account_id INTEGER NOT NULL REFERENCES accounts(id), "
                    "contact_id INTEGER REFERENCES contacts(id))");
    },
    // 9: every amount an INTEGER count of ten-thousandths (the REAL columns above are rebuilt)
    [] { _money_to_integers(); },
    // 10: each document or statement sent by mail: to whom, when and by whom
    [] {
        store().script(R"(CREATE TABLE IF NOT EXISTS sent_mail (
            id INTEGER PRIMARY KEY,
            document_id INTEGER REFERENCES documents(id),
            contact_id INTEGER REFERENCES contacts(id),
            address TEXT NOT NULL DEFAULT '',
            subject TEXT NOT NULL DEFAULT '',
            sent_at TEXT NOT NULL,
            sent_by TEXT NOT NULL DEFAULT ''))");
        store().script("CREATE INDEX IF NOT EXISTS ix_sent_mail_document ON sent_mail(document_id)");
    },
    // 11: the dated LST table each payroll row's LST was taken by, and whether its band is
    // unconfirmed law (earlier rows: an amount given, no table)
    [] {
        _add_col("payroll", "lst_table", "TEXT DEFAULT ''");
        _add_col("payroll", "lst_indicative", "INTEGER DEFAULT 0");
    },
    // 12: documents of lines (each document stored before reads as one line of its net, VAT
    // and account: figures unchanged), payment terms, and credit and debit notes
    [] {
        sql::script(R"(CREATE TABLE IF NOT EXISTS document_lines (
            id INTEGER PRIMARY KEY,
            document_id INTEGER NOT NULL REFERENCES documents(id),
            position INTEGER NOT NULL,
            item_id INTEGER REFERENCES items(id),
            description TEXT NOT NULL DEFAULT '',
            qty REAL NOT NULL DEFAULT 1,
            unit TEXT NOT NULL DEFAULT '',
            unit_price INTEGER NOT NULL DEFAULT 0,
            discount INTEGER NOT NULL DEFAULT 0,
            discount_pct REAL NOT NULL DEFAULT 0,
            vat_category TEXT NOT NULL DEFAULT 'standard',
            vat_rate REAL NOT NULL DEFAULT 0,
            account_id INTEGER REFERENCES accounts(id),
            net INTEGER NOT NULL DEFAULT 0,
            vat INTEGER NOT NULL DEFAULT 0,
            gross INTEGER NOT NULL DEFAULT 0,
            credits_line_id INTEGER REFERENCES document_lines(id)))");
        sql::script("CREATE INDEX IF NOT EXISTS ix_document_lines_document ON document_lines(document_id, position)");
        sql::script("CREATE INDEX IF NOT EXISTS ix_document_lines_credits ON document_lines(credits_line_id) "
                    "WHERE credits_line_id IS NOT NULL");
        _add_col("documents", "prices_include_vat", "INTEGER DEFAULT 0");
        _add_col("documents", "terms_days", "INTEGER");
        _add_col("documents", "credits_doc_id", "INTEGER REFERENCES documents(id)");
        _add_col("documents", "reason", "TEXT DEFAULT ''");
        _add_col("documents", "reason_text", "TEXT DEFAULT ''");
        _add_col("documents", "credited", "INTEGER DEFAULT 0");
        _add_col("contacts", "terms_days", "INTEGER");
        sql::script("CREATE INDEX IF NOT EXISTS ix_documents_credits ON documents(credits_doc_id) "
                    "WHERE credits_doc_id IS NOT NULL");
        // the account of a posted document's one line: its entry's line that is neither the
        // receivable, the payable nor VAT
        ex("INSERT INTO document_lines(document_id, position, description, qty, unit_price, "
           "vat_category, vat_rate, account_id, net, vat, gross) "
           "SELECT d.id, 1, COALESCE(NULLIF(d.memo, ''), d.doctype), 1, d.total - d.vat, "
           "CASE WHEN d.vat <> 0 THEN 'standard' ELSE 'exempt' END, "
           "CASE WHEN d.vat <> 0 AND d.total <> d.vat THEN CAST(d.vat AS REAL) / (d.total - d.vat) ELSE 0 END, "
           "(SELECT l.account_id FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
           " WHERE l.journal_id = d.journal_id AND a.code NOT IN ('1100', '2000', '2100') "
           " ORDER BY l.id LIMIT 1), "
           "d.total - d.vat, d.vat, d.total FROM documents d "
           "WHERE NOT EXISTS (SELECT 1 FROM document_lines x WHERE x.document_id = d.id)");
    },
    // 13: accounts kept in a foreign currency, each line's amount in it (units) and rate, and
    // the rates of each currency by date
    [] {
        _add_col("accounts", "currency", "TEXT");
        _add_col("journal_lines", "fx_debit", "INTEGER");
        _add_col("journal_lines", "fx_credit", "INTEGER");
        _add_col("journal_lines", "fx_rate", "REAL");
        store().script("CREATE TABLE IF NOT EXISTS exchange_rates (currency TEXT NOT NULL, "
                       "rate_date TEXT NOT NULL, rate REAL NOT NULL, PRIMARY KEY(currency, rate_date))");
    },
    // 14: documents in a foreign currency: its code and rate (documents before are in the
    // book's currency), the base amounts their entry booked and that are still open, and
    // each line's base net and VAT
    [] {
        _add_col("documents", "currency", "TEXT");
        _add_col("documents", "fx_rate", "REAL");
        _add_col("documents", "base_total", "INTEGER");
        _add_col("documents", "base_vat", "INTEGER");
        _add_col("documents", "base_open", "INTEGER");
        _add_col("document_lines", "base_net", "INTEGER");
        _add_col("document_lines", "base_vat", "INTEGER");
    },
    // 15: fiscalising directly with URA: each queue row's URA invoice id, device, issue time,
    // QR content, online or offline, the last failure's message, when it was last sent, and a
    // credit note's application reference and approval; how URA sees each customer and item
    [] {
        _add_col("efris_queue", "doctype", "TEXT DEFAULT 'Invoice'");
        for (const char* col : {"ura_invoice_id", "efris_device_no", "issued_at", "qr_code",
                                "fiscal_mode", "last_message", "sent_at", "application_ref",
                                "approval_status"})
            _add_col("efris_queue", col, "TEXT DEFAULT ''");
        store().script("CREATE INDEX IF NOT EXISTS ix_efris_queue_doc ON efris_queue(doc_id)");
        store().script("CREATE TABLE IF NOT EXISTS efris_buyers (contact_id INTEGER PRIMARY KEY "
                       "REFERENCES contacts(id), buyer_type TEXT NOT NULL, passport_no TEXT "
                       "NOT NULL DEFAULT '')");
        store().script("CREATE TABLE IF NOT EXISTS efris_items (item_id INTEGER PRIMARY KEY "
                       "REFERENCES items(id), goods_code TEXT NOT NULL DEFAULT '', category_id "
                       "TEXT NOT NULL DEFAULT '', unit_code TEXT NOT NULL DEFAULT '')");
    },
    // 16: the accounts a stock item's lines post to, a contact's default account, and
    // recurring invoices and bills of lines
    [] {
        _add_col("items", "income_account_id", "INTEGER");
        _add_col("items", "expense_account_id", "INTEGER");
        _add_col("contacts", "account_id", "INTEGER");
        _add_col("recurring", "contact_id", "INTEGER");
        _add_col("recurring", "prices_include_vat", "INTEGER DEFAULT 0");
        store().script("CREATE TABLE IF NOT EXISTS recurring_lines (id INTEGER PRIMARY KEY, "
                       "recurring_id INTEGER NOT NULL, position INTEGER NOT NULL, item_id INTEGER, "
                       "description TEXT, qty REAL NOT NULL, unit TEXT, unit_price INTEGER NOT NULL, "
                       "discount INTEGER DEFAULT 0, discount_pct REAL DEFAULT 0, vat_category TEXT NOT NULL, "
                       "account_id INTEGER)");
        store().script("CREATE INDEX IF NOT EXISTS ix_recurring_lines ON recurring_lines(recurring_id, position)");
    },
};
constexpr int MONEY_STEP = 9;

}  // namespace

int program_schema_version() { return static_cast<int>(std::size(UPGRADES)); }

bool _money_upgrade_due(int version) {
    return version < MONEY_STEP && store().has_table("journal_lines") &&
           q1("SELECT 1 FROM journal_lines LIMIT 1");
}

void _sqlite_upgrade_steps(int from, int to) {
    for (int step = from + 1; step <= to; ++step) UPGRADES[step - 1]();
}

void _add_col(const std::string& table, const std::string& column, const std::string& decl) {
    if (store().has_column(table, column)) return;
    ex("ALTER TABLE " + table + " ADD COLUMN " + column + " " + decl);
}

}  // namespace core
