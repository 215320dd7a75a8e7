// Automatic local backups: consistent copies of the book in a `backups` folder beside it,
// the last 7 daily and the last 4 weekly ones kept; and putting one of them back.
//
// Names: <book>-daily-YYYY-MM-DD.db (the day's latest copy replaces the day's earlier one)
// and <book>-weekly-YYYY-Www.db (the first copy of each ISO week). Only files of exactly
// these forms are ever removed, so anything else a user keeps in the folder stays.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

constexpr std::size_t KEEP_DAILY = 7;
constexpr std::size_t KEEP_WEEKLY = 4;

std::string book_stem() { return fs::path(db_path()).stem().string(); }

// ISO week of a YYYY-MM-DD date, as YYYY-Www.
std::string iso_week(const std::string& date) {
    std::tm tm{};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(8, 2));
    tm.tm_hour = 12;
    std::mktime(&tm);  // fills the weekday and day of the year
    char out[16];
    std::strftime(out, sizeof out, "%G-W%V", &tm);
    return out;
}

struct Found {
    fs::path path;
    std::string kind;  // "daily" or "weekly"
    std::string when;  // the date or week in the name
};

// Our own copies of this book in the folder, newest first within each kind.
std::vector<Found> our_copies(const fs::path& dir) {
    std::vector<Found> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    const std::string stem = book_stem();
    static const std::regex form(R"((.*)-(daily|weekly)-(\d{4}-\d{2}-\d{2}|\d{4}-W\d{2})\.db)");
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::smatch m;
        std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || !std::regex_match(name, m, form) || m[1] != stem) continue;
        bool daily = m[2] == "daily";
        if (daily != (m[3].str().find('W') == std::string::npos)) continue;
        out.push_back({e.path(), m[2], m[3]});
    }
    std::sort(out.begin(), out.end(),
              [](const Found& a, const Found& b) { return a.when > b.when; });
    return out;
}

void make_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) throw Error("Cannot create the backups folder " + dir.string() + ".");
    ::chmod(dir.c_str(), 0700);
}

// A byte copy of a closed file, flushed and renamed into place, owner-only.
void copy_closed_file(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) throw Error("Cannot read " + from.filename().string() + ".");
    std::string temp = to.string() + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error("Cannot write " + to.filename().string() + ": " + std::strerror(errno));
    char buf[1 << 16];
    bool ok = true;
    while (ok && in) {
        in.read(buf, sizeof buf);
        std::streamsize n = in.gcount();
        for (std::streamsize done = 0; ok && done < n;) {
            ssize_t w = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    std::string why = std::strerror(errno);
    ok = ok && !in.bad() && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw Error("Cannot write " + to.filename().string() + ": " + why);
    }
}

// The file is a whole book of this program: it opens, passes SQLite's check and has a journal.
bool sound_book_file(const fs::path& path) {
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            sound = t && std::strcmp(reinterpret_cast<const char*>(t), "ok") == 0;
        }
        sqlite3_finalize(st);
        st = nullptr;
        if (sound && sqlite3_prepare_v2(db, "SELECT 1 FROM journal LIMIT 1", -1, &st, nullptr) !=
                         SQLITE_OK)
            sound = false;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return sound;
}

}  // namespace

std::string backups_dir() {
    return (fs::absolute(db_path()).parent_path() / "backups").string();
}

AutoBackup auto_backup() {
    if (in_demo()) return {};  // the demo holds no records worth keeping
    fs::path dir = backups_dir();
    make_private_dir(dir);
    const std::string day = today();
    AutoBackup r;
    fs::path daily = dir / (book_stem() + "-daily-" + day + ".db");
    copy_book(daily.string());
    r.path = daily.string();
    fs::path weekly = dir / (book_stem() + "-weekly-" + iso_week(day) + ".db");
    std::error_code ec;
    if (!fs::exists(weekly, ec)) copy_closed_file(daily, weekly);
    std::size_t dailies = 0, weeklies = 0;
    for (const Found& f : our_copies(dir)) {
        std::size_t& kept = f.kind == "daily" ? dailies : weeklies;
        if (++kept <= (f.kind == "daily" ? KEEP_DAILY : KEEP_WEEKLY)) continue;
        if (fs::remove(f.path, ec)) r.removed.push_back(f.path.string());
    }
    set_setting("last_local_backup", now_ts());
    return r;
}

std::vector<LocalBackup> local_backups() {
    std::vector<LocalBackup> out;
    for (const Found& f : our_copies(backups_dir())) {
        std::error_code ec;
        auto size = fs::file_size(f.path, ec);
        out.push_back({f.path.string(), f.kind, f.when, ec ? 0 : static_cast<std::int64_t>(size)});
    }
    std::stable_sort(out.begin(), out.end(), [](const LocalBackup& a, const LocalBackup& b) {
        return a.kind < b.kind;  // daily ones first, each kind newest first
    });
    return out;
}

std::string restore_local_backup(const std::string& path, const std::string& username) {
    if (in_demo()) throw Error("The demo company cannot be restored from a backup.");
    _require_admin_user(username, "Only an administrator can restore the book from a backup.");
    // only one of our own copies of this book, never any file a caller names
    fs::path wanted = fs::absolute(path).lexically_normal();
    bool ours = false;
    for (const Found& f : our_copies(backups_dir()))
        if (fs::absolute(f.path).lexically_normal() == wanted) ours = true;
    if (!ours) throw Error("Not one of this book's local backups: " + path);
    if (!sound_book_file(wanted))
        throw Error("The backup " + wanted.filename().string() +
                    " is not a sound book file; the book was left untouched.");
    fs::path book = fs::absolute(db_path());
    std::string safety = book.string() + ".before-restore";
    copy_book(safety);
    close_db();
    copy_closed_file(wanted, book);
    init_db();
    log_audit(username, "Restored a local backup", wanted.filename().string());
    return safety;
}

}  // namespace core
