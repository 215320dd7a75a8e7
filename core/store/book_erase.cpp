// Erasure of the recorded activity of the open book, after a safety copy of it as a book file.
#include <filesystem>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

const char* const ACTIVITY_TABLES[] = {"sent_mail",     "journal_lines", "journal",   "document_lines", "documents",
                                       "efris_queue",   "payroll",      "paye_refunds",
                                       "stock_moves",   "audit_log",    "attachments",
                                       "attachment_files"};
const char* const MASTER_TABLES[] = {"efris_buyers", "efris_items", "contacts",  "items",   "employees",
                                     "assets",       "recurring_lines", "recurring", "budgets"};

bool table_exists(const std::string& name) { return store().has_table(name); }

std::vector<std::string> tables_to_empty(bool keep_masters) {
    std::vector<std::string> out;
    for (const char* t : ACTIVITY_TABLES)
        if (table_exists(t)) out.emplace_back(t);
    if (!keep_masters)
        for (const char* t : MASTER_TABLES)
            if (table_exists(t)) out.emplace_back(t);
    return out;
}

void empty_tables_tx(const std::vector<std::string>& tables) {
    for (const auto& t : tables) ex("DELETE FROM \"" + t + "\"");  // names from the fixed lists above
    store().reset_counters(tables);
}

void reset_kept_masters() {
    if (table_exists("items")) ex("UPDATE items SET qty = 0");
    if (table_exists("assets")) ex("UPDATE assets SET accum_dep = 0, last_dep_period = NULL");
    if (table_exists("recurring")) ex("UPDATE recurring SET last_applied = NULL");
}

void require_nothing_pending() {
    connect();
    if (store().write_depth() > 0)
        throw Error("Finish the open transaction before erasing data.");
}

}  // namespace

// "before-erase-YYYYMMDD-HHMMSS.db"; a second erasure within the same second gets "-2", "-3"…
// so no earlier safety copy is ever replaced.
std::string safety_copy_path() {
    const fs::path dir = fs::absolute(_book_folder());
    const std::string stem = "before-erase-" + stamp_compact();
    fs::path path = dir / (stem + ".db");
    for (int n = 2; fs::exists(path); ++n) path = dir / (stem + "-" + std::to_string(n) + ".db");
    return path.string();
}

std::string erase_data(bool keep_masters, const std::string& username) {
    const std::string copy = safety_copy_path();
    require_nothing_pending();
    copy_book(copy);
    // the erasure, the reset counters and its audit line commit together or not at all
    store().unchecked_write([&] {
        empty_tables_tx(tables_to_empty(keep_masters));
        if (keep_masters) reset_kept_masters();
        set_setting("next_invoice_no", "1");
        ex("UPDATE settings SET value = '1' WHERE key = 'next_quote_no'");
        log_audit(username, "Erased data", keep_masters ? "keep_masters=True" : "keep_masters=False");
    });
    return copy;
}

}  // namespace core
