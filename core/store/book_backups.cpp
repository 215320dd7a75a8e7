// Automatic local backups: consistent copies of the book in a `backups` folder beside it (a
// shared book's in its own folder in the data folder), the last 7 daily and the last 4 weekly
// ones kept; and putting one of them back.
//
// Names: <book>-daily-YYYY-MM-DD.db (the day's latest copy replaces the day's earlier one)
// and <book>-weekly-YYYY-Www.db (the first copy of each ISO week). A file is one of this
// book's copies only when it also carries this book's identity (its `book_id`): a file
// that merely has such a name (another book's copy, a user's file) is never removed,
// replaced or restored. The folder is the program's own: a link or a file in its place is
// refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "store/store.h"

namespace fs = std::filesystem;

namespace core {

namespace {

constexpr std::size_t KEEP_DAILY = 7;
constexpr std::size_t KEEP_WEEKLY = 4;

std::string book_stem() { return _book_stem(); }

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

// What a book file says of itself, read without writing and never through a link.
struct Facts {
    bool book = false;  // it opens as a database with a settings table
    std::string book_id, lock_date;
};

Facts read_facts(const fs::path& path) {
    Facts f;
    auto settings = _book_file_settings(path.string(), {"book_id", "lock_date"});
    if (!settings) return f;
    f.book = true;
    f.book_id = (*settings)["book_id"];
    f.lock_date = (*settings)["lock_date"];
    return f;
}

// A plain file of the folder itself (not a link, not a folder).
bool plain_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's entries, sorted out: this book's copies (newest first within each kind),
// and everything else, which is left alone.
struct Folder {
    std::vector<Found> ours;
    std::vector<std::string> others;
};

Folder sort_folder(const fs::path& dir) {
    Folder out;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
    const std::string stem = book_stem();
    const std::string id = book_id();
    static const std::regex form(R"((.*)-(daily|weekly)-(\d{4}-\d{2}-\d{2}|\d{4}-W\d{2})\.db)");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::smatch m;
        std::string name = e.path().filename().string();
        bool named = std::regex_match(name, m, form) && m[1] == stem &&
                     (m[2] == "daily") == (m[3].str().find('W') == std::string::npos);
        if (named && plain_file(e.path()) && !id.empty() && read_facts(e.path()).book_id == id)
            out.ours.push_back({e.path(), m[2], m[3]});
        else if (!(name.size() > 5 && name.ends_with(".part") && name.starts_with(stem + "-")))
            out.others.push_back(name);
    }
    std::sort(out.ours.begin(), out.ours.end(),
              [](const Found& a, const Found& b) { return a.when > b.when; });
    std::sort(out.others.begin(), out.others.end());
    return out;
}

// The backups folder, made 0700 when missing; a link, a file or another's folder there is
// refused, so that nothing is ever written or removed anywhere else.
fs::path private_dir() {
    fs::path dir = backups_dir();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
            throw Error("Cannot create the backups folder " + dir.string() + ": " + std::strerror(errno));
        ::lstat(dir.c_str(), &st);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Error("The backups folder " + dir.string() +
                    " is not a folder of this program's own (a link or a file is in its place); "
                    "no backup was written.");
    if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
    return dir;
}

// Copies of this book that a killed backup left half written.
void remove_abandoned_parts(const fs::path& dir) {
    const std::string stem = book_stem();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.starts_with(stem + "-") && name.ends_with(".db.part"))
            _remove_if_abandoned(e.path().string());
    }
}

// The names this book has already reported as left alone, one per line.
constexpr const char* NOTED_KEY = "backups_left_alone";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

// A byte copy of a closed book file, written whole: `amend` may change the copy (given its
// temporary path) before it is checked and put in place.
void copy_closed_file(const fs::path& from, const fs::path& to,
                      const std::function<void(const std::string&)>& amend = {}) {
    std::ifstream in(from, std::ios::binary);
    if (!in) throw Error("Cannot read " + from.filename().string() + ".");
    WholeFile out(to.string());
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        out.write(std::string_view(buf, static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw Error("Cannot read " + from.filename().string() + ".");
    out.commit(
        [&](const std::string& temp) {
            if (amend) amend(temp);
            if (!_sound_book_file(temp))
                throw Error("The copy did not read back whole: " + to.string());
        },
        !amend);
}

// The later of two lock dates ("" is none).
std::string later_lock(const std::string& a, const std::string& b) { return a > b ? a : b; }

std::string lock_words(const std::string& date) {
    return date.empty() ? "not closed at all" : "closed up to " + date;
}

}  // namespace

std::string backups_dir() { return (fs::path(_book_folder()) / "backups").string(); }

AutoBackup auto_backup() {
    if (in_demo()) return {};  // the demo holds no records worth keeping
    fs::path dir = private_dir();
    remove_abandoned_parts(dir);
    const std::string day = today();
    AutoBackup r;
    Folder before = sort_folder(dir);
    auto ours = [&](const fs::path& p) {
        return std::any_of(before.ours.begin(), before.ours.end(),
                           [&](const Found& f) { return f.path == p; });
    };
    fs::path daily = dir / (book_stem() + "-daily-" + day + ".db");
    struct stat st {};
    if (::lstat(daily.c_str(), &st) == 0 && !ours(daily))
        throw Error("A file that is not a copy of this book has today's backup name: " +
                    daily.string() + ". It was left alone and no backup was written.");
    copy_book(daily.string());
    r.path = daily.string();
    fs::path weekly = dir / (book_stem() + "-weekly-" + iso_week(day) + ".db");
    if (::lstat(weekly.c_str(), &st) != 0) copy_closed_file(daily, weekly);
    Folder now = sort_folder(dir);
    std::size_t dailies = 0, weeklies = 0;
    std::error_code ec;
    for (const Found& f : now.ours) {
        std::size_t& kept = f.kind == "daily" ? dailies : weeklies;
        if (++kept <= (f.kind == "daily" ? KEEP_DAILY : KEEP_WEEKLY)) continue;
        if (fs::remove(f.path, ec)) r.removed.push_back(f.path.string());
    }
    // what else is in the folder is told once, when it first appears
    std::vector<std::string> noted = lines_of(get_setting(NOTED_KEY, ""));
    for (const auto& name : now.others)
        if (std::find(noted.begin(), noted.end(), name) == noted.end())
            r.left_alone.push_back((dir / name).string());
    // The notes are a convenience: they wait for no writer, so that a backup, which only
    // reads the book, is never refused because another program is writing.
    try {
        NoWait quick;
        tx([&] {
            set_setting("last_local_backup", now_ts());
            if (now.others != noted) set_setting(NOTED_KEY, joined(now.others));
        });
    } catch (const DbError&) {
    }
    return r;
}

std::vector<LocalBackup> local_backups() {
    std::vector<LocalBackup> out;
    for (const Found& f : sort_folder(backups_dir()).ours) {
        std::error_code ec;
        auto size = fs::file_size(f.path, ec);
        out.push_back({f.path.string(), f.kind, f.when, ec ? 0 : static_cast<std::int64_t>(size)});
    }
    std::stable_sort(out.begin(), out.end(), [](const LocalBackup& a, const LocalBackup& b) {
        return a.kind < b.kind;  // daily ones first, each kind newest first
    });
    return out;
}

namespace {

// One of this book's own copies in its folder, by the path a caller gives; else Error.
fs::path own_copy(const std::string& path) {
    fs::path wanted = fs::absolute(path).lexically_normal();
    for (const Found& f : sort_folder(backups_dir()).ours)
        if (fs::absolute(f.path).lexically_normal() == wanted) return wanted;
    fs::path dir = fs::absolute(backups_dir()).lexically_normal();
    if (wanted.parent_path() == dir && plain_file(wanted) && wanted.extension() == ".db") {
        Facts facts = read_facts(wanted);
        const std::string name = wanted.filename().string();
        if (!facts.book)
            throw Error("The backup " + name + " is not a sound book file; the book was left untouched.");
        if (facts.book_id != book_id())
            throw Error("The backup " + name + " is a copy of another book; the book was left untouched.");
    }
    throw Error("Not one of this book's local backups: " + path);
}

}  // namespace

std::string restore_lock_note(const std::string& copy_lock, const std::string& book_lock) {
    if (book_lock.empty() || copy_lock >= book_lock) return "";
    return "The copy was made when the books were " + lock_words(copy_lock) +
           "; they are closed up to " + book_lock + " now and stay so after the restore. The "
           "copy's entries stand as they were when it was made, and nothing up to " + book_lock +
           " can be posted or voided.";
}

std::string local_restore_note(const std::string& path) {
    return restore_lock_note(read_facts(own_copy(path)).lock_date, lock_date());
}

std::string _book_file_lock_date(const std::string& file) { return read_facts(file).lock_date; }

void _keep_lock_date(const std::string& file, const std::string& book_lock) {
    Facts facts = read_facts(file);
    std::string keep = later_lock(facts.lock_date, book_lock);
    if (keep == facts.lock_date) return;
    _write_book_file_setting(file, "lock_date", keep);
}

std::string restore_local_backup(const std::string& path, const std::string& username) {
    if (in_demo()) throw Error("The demo company cannot be restored from a backup.");
    _require_admin_user(username, "Only an administrator can restore the book from a backup.");
    // only one of this book's own copies, never any file a caller names
    fs::path wanted = own_copy(path);
    if (!_sound_book_file(wanted))
        throw Error("The backup " + wanted.filename().string() +
                    " is not a sound book file; the book was left untouched.");
    const std::string book_lock = lock_date();
    const std::string note = restore_lock_note(read_facts(wanted).lock_date, book_lock);
    std::string safety = _beside_book(".before-restore");
    copy_book(safety);
    if (store().is_file()) {
        // the copy goes in whole, already carrying the later lock date, or not at all
        copy_closed_file(wanted, fs::absolute(db_path()), [&](const std::string& temp) {
            _keep_lock_date(temp, book_lock);
            close_db();
        });
        init_db();
    } else {
        // a shared book takes the copy's rows, carrying the later lock date, in one transaction
        fs::path copy = _beside_book(".restoring");
        copy_closed_file(wanted, copy, [&](const std::string& temp) { _keep_lock_date(temp, book_lock); });
        _load_book_file_into_server(copy.string());
    }
    log_audit(username, "Restored a local backup",
              wanted.filename().string() + (note.empty() ? "" : "; closed up to " + book_lock + " kept"));
    return safety;
}

}  // namespace core
