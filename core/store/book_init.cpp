// A book's initialisation: the seeds of a new book, the refusal of a newer book or of another
// program's database, and init_db, which runs the store's schema steps and the seeds in one
// scope.
#include <sodium.h>

#include <string>

#include "store/store.h"

namespace core {

// 128 random bits in hexadecimal: no two books share one, and a copy keeps its book's.
void _give_book_id() {
    if (q1("SELECT 1 FROM settings WHERE key = 'book_id'")) return;
    unsigned char bytes[16];
    if (sodium_init() < 0) throw Error("The system gives no random numbers.");
    randombytes_buf(bytes, sizeof bytes);
    static const char* const HEX = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) id += {HEX[b >> 4], HEX[b & 15]};
    ex("INSERT INTO settings(key, value) VALUES ('book_id', ?)", {id});
}

namespace {

struct SeedTax {
    const char* name;
    double rate;
    const char* basis;
    const char* authority;
};

const SeedTax SEED_TAXES[] = {
    {"VAT", 0.18, "VAT-net", "URA"},
    {"Income Tax (Corporation)", 0.3, "Profit", "URA"},
    {"Withholding Tax (WHT)", 0.06, "Manual", "URA"},
    {"Local Service Tax (LST)", 0, "Fixed", "Local Government"},
    {"PAYE", 0, "Manual", "URA"},
};

bool table_empty(const char* table) {
    return !q1(std::string("SELECT 1 FROM ") + table + " LIMIT 1");
}

void seed_first_admin() {
    if (!table_empty("users")) return;
    if (auto pw = installation_admin_password()) _seed_first_admin(*pw);
}

void seed_taxes() {
    if (!table_empty("taxes")) return;
    for (const auto& t : SEED_TAXES)
        ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES (?, ?, ?, ?, 1)",
           {t.name, t.rate, t.basis, t.authority});
}

void seed_default_settings() {
    if (q1("SELECT 1 FROM settings WHERE key = 'fy_start'")) return;
    set_setting("fy_start", today().substr(0, 4) + "-01-01");
    set_setting("currency", DEFAULT_CURRENCY);
    set_setting("invoice_prefix", "INV-");
    set_setting("next_invoice_no", "1");
}

void ensure_accumulated_depreciation() {
    if (!account_by_code("1590"))
        add_account("1590", "Accumulated Depreciation", "Asset", "Fixed Asset", false);
}

int stored_version() { return store().stored_version(); }

// Refuses (and closes) a book whose schema comes from a newer program: its tables may hold
// what this one would misread or damage.
void refuse_newer_book(int version) {
    if (version <= program_schema_version()) return;
    std::string path = db_path();
    close_db();
    throw Error("The book " + path + " was made by a newer version of " + APP_NAME +
                " (book schema " + std::to_string(version) + ", this version knows up to " +
                std::to_string(program_schema_version()) + "); it was left unchanged.");
}

// A database of another program is never made into a book: it has tables, but no journal.
void refuse_other_programs_database() {
    if (stored_version() != 0 || store().tables().empty() || store().has_table("journal"))
        return;
    std::string path = db_path();
    close_db();
    throw Error("Not a book of " + std::string(APP_NAME) + " (a database of another program): " +
                path + ". It was left as it is.");
}

// True when a seed the book should hold is absent (each is written again when its table
// was emptied, or account 1590 lost its code).
bool seeds_missing() {
    return table_empty("accounts") || table_empty("taxes") ||
           !q1("SELECT 1 FROM settings WHERE key = 'fy_start'") || !account_by_code("1590") ||
           !q1("SELECT 1 FROM settings WHERE key = 'book_id'") ||
           (table_empty("users") && installation_admin_password());
}

void write_seeds() {
    if (table_empty("accounts")) seed_chart_of_accounts();
    seed_first_admin();
    seed_taxes();
    seed_default_settings();
    ensure_accumulated_depreciation();
    _give_book_id();
}

}  // namespace

// Upgrades and seeds in one scope, so that a start cut short anywhere (a kill, a full disk)
// leaves the book as it was: a first start either makes the whole new book or nothing. A book
// that needs nothing is only read.
void init_db() {
    connect();
    if (stored_version() == program_schema_version() && !seeds_missing()) return;
    refuse_other_programs_database();
    // the amounts are rewritten: the book as it was is kept beside it first
    if (_money_upgrade_due(stored_version())) copy_book(db_path() + ".before-upgrade");
    int newer = 0;
    tx([&] {
        int version = stored_version();  // again: another program may have upgraded it meanwhile
        if (version > program_schema_version()) {
            newer = version;
            return;
        }
        store().upgrade_schema(version, program_schema_version());
        if (version != program_schema_version())
            store().set_stored_version(program_schema_version());
        write_seeds();
    });
    refuse_newer_book(newer);
}

int schema_version() { return stored_version(); }

void _check_book_version() { refuse_newer_book(stored_version()); }

std::string book_id() { return get_setting("book_id", ""); }

}  // namespace core
