// Closed periods: a lock date up to which nothing can be posted or voided any more. Every
// posting goes through _post_journal_tx, so one check there covers entries, documents,
// payments, imports, depreciation and payroll; reports read everything as before.
#include "store/store.h"

namespace core {

namespace {
constexpr const char* LOCK_KEY = "lock_date";
}  // namespace

std::string lock_date() {
    return get_setting(LOCK_KEY, "");
}

void set_lock_date(const std::string& date, const std::string& username) {
    std::string day = trim(date);
    if (!day.empty()) _check_date(day);
    _require_admin_user(username, "Only an administrator can close or reopen the books.");
    tx([&] {
        std::string before = lock_date();
        set_setting(LOCK_KEY, day);
        if (day.empty())
            log_audit(username, "Reopened the books",
                      before.empty() ? "" : "were closed up to " + before);
        else
            log_audit(username, "Closed the books", "up to " + day);
    });
}

void _refuse_if_closed(const std::string& date) {
    std::string lock = lock_date();
    // text order is date order for YYYY-MM-DD; an older book's odd date text compares as
    // it always has
    if (!lock.empty() && date <= lock) throw Error("The books are closed up to " + lock + ".");
}

}  // namespace core
