// Online settings and the four online actions: snapshot push, cloud backup, cloud
// restore and the update check. The actions never raise; they return what the
// settings screen shows. Tokens go only into request bodies and queries, never into a
// message.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "online/credentials.h"
#include "online/https.h"
#include "store/store.h"

#ifndef QUORVEL_ONLINE_SERVER
#define QUORVEL_ONLINE_SERVER "https://online.quorvel.example"
#endif

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace core {

namespace {

std::string book_key() { return _book_key(); }

// ---- token take-over

// Moves an old plain-text settings row into the credential store. The row goes only
// once the store keeps the token, and is overwritten on deletion so no copy stays.
void drop_token_row(const std::string& which) {
    store().overwrite_deleted(true);
    ex("DELETE FROM settings WHERE key = ?", {which});
}

void take_over_token_row(const std::string& which) {
    auto old = get_setting(which);
    if (old && credentials::write(book_key(), which, trim(*old))) drop_token_row(which);
}

// ---- reply reading

nlohmann::json object_reply(nlohmann::json reply) {
    if (!reply.is_object()) throw Error("The server's reply is not a JSON object.");
    return reply;
}

bool accepted(const nlohmann::json& reply) { return _reply_true(reply, "ok"); }

std::string refusal(const nlohmann::json& reply, const std::string& fallback) {
    std::string error = _reply_text(reply, "error");
    return error.empty() ? fallback : error;
}

// Dotted version numbers, part by part ("1.10" is above "1.9"; missing parts count 0).
// Nothing when a part is not a number.
std::optional<std::vector<long>> version_parts(const std::string& text) {
    std::vector<long> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        parts.push_back(std::stol(part));
    }
    if (parts.empty() || text.back() == '.') return std::nullopt;
    while (parts.size() > 1 && parts.back() == 0) parts.pop_back();
    return parts;
}

// The shop in the query; its token goes in the Authorization header.
std::string shop_query(const OnlineConfig& cfg) { return "?shop=" + _url_quote(cfg.shop); }

// ---- snapshot

ojson top_lines(std::vector<StatementLine> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const StatementLine& a, const StatementLine& b) { return a.amount > b.amount; });
    if (lines.size() > 6) lines.resize(6);
    ojson out = ojson::array();
    for (const auto& l : lines) {
        ojson item = ojson::object();
        item["name"] = l.name;
        item["amount"] = l.amount;
        out.push_back(std::move(item));
    }
    return out;
}

// ---- files

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read the book file " + path.filename().string() + ".");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw Error("Cannot read the book file " + path.filename().string() + ".");
    return s.str();
}

// The bytes of a consistent copy of the book, taken beside it and removed again.
std::string consistent_copy() {
    fs::path copy = _beside_book(".cloud-copy");
    copy_book(copy.string());
    std::string bytes;
    try {
        bytes = read_bytes(copy);
    } catch (...) {
        ::unlink(copy.c_str());
        throw;
    }
    ::unlink(copy.c_str());
    return bytes;
}

// ---- backup contents

std::string to_base64(const std::string& bytes) {
    size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(len, '\0');
    sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(len - 1);  // without the terminating zero
    return out;
}

std::string from_base64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        throw Error("The cloud backup is damaged (not Base64); the book was left untouched.");
    out.resize(len);
    return out;
}

// ---- restore steps

std::string fetch_backup(const OnlineConfig& cfg, int timeout) {
    auto reply = object_reply(_http_get(cfg.server + "/api/backup/latest" + shop_query(cfg), timeout, cfg.token));
    auto b64 = reply.find("db_b64");
    if (!accepted(reply) || b64 == reply.end() || !b64->is_string() ||
        b64->get_ref<const std::string&>().empty())
        throw Error(refusal(reply, "No backup found"));
    return b64->get<std::string>();
}

void check_backup(const std::string& bytes) {
    if (!_sound_book_bytes(bytes))
        throw Error("The cloud backup is not a sound book file; the book was left untouched.");
}

// Safety copy first, then the new file beside the book, carrying the later of the two lock
// dates, then the swap; returns what to tell of the lock date.
std::string replace_book(const std::string& bytes) {
    const bool file = store().is_file();
    fs::path safety = _beside_book(".before-restore");
    const std::string book_lock = lock_date();
    copy_book(safety.string());
    std::string note;
    // a shared book takes the copy's rows from a file of its own beside it
    fs::path book = file ? fs::absolute(db_path()) : fs::path(_beside_book(".restoring"));
    WholeFile out(book.string());
    out.write(bytes);
    out.commit(
        [&](const std::string& temp) {
            note = restore_lock_note(_book_file_lock_date(temp), book_lock);
            _keep_lock_date(temp, book_lock);
            if (file) close_db();
        },
        false);
    if (!file) _load_book_file_into_server(book.string());
    return note;
}

}  // namespace

// ---- settings

std::string _book_token(const std::string& which) {
    take_over_token_row(which);
    return credentials::read(book_key(), which);
}

void _set_book_token(const std::string& which, const std::string& token) {
    if (get_setting(which)) drop_token_row(which);  // replaced: the old plain copy goes
    credentials::write(book_key(), which, trim(token));
}

bool tokens_remembered() { return credentials::remembered(); }

OnlineConfig online_config() {
    OnlineConfig c;
    c.server = get_setting("online_server", QUORVEL_ONLINE_SERVER);
    c.shop = get_setting("online_shop", "");
    c.token = _book_token(credentials::ONLINE_TOKEN);
    c.enabled = get_setting("online_enabled", "0") == "1";
    return c;
}

bool _version_newer(const std::string& latest, const std::string& current) {
    auto a = version_parts(trim(latest)), b = version_parts(current);
    return a && b && *a > *b;
}

void set_online_config(const std::string& server, const std::string& shop,
                       const std::string& token, bool enabled) {
    std::string s = trim(server);
    while (!s.empty() && s.back() == '/') s.pop_back();
    // Tokens travel in the requests, so never over plain HTTP. Empty means no server.
    std::string scheme = s.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!s.empty() && (scheme != "https://" || s.size() == 8))
        throw Error(ONLINE_SERVER_HTTPS);
    tx([&] {
        set_setting("online_server", s);
        set_setting("online_shop", trim(shop));
        set_setting("online_enabled", enabled ? "1" : "0");
    });
    _set_book_token(credentials::ONLINE_TOKEN, token);
}

// ---- snapshot and actions

ojson build_online_snapshot() {
    connect();
    ReadScope state;  // every figure of one committed state
    std::string as_of = today();
    std::string fy = fy_start();
    Dashboard d = dashboard();
    BalanceSheet bs = balance_sheet(as_of);
    IncomeStatement is = income_statement(fy, as_of);
    ojson s = ojson::object();
    s["schema"] = "fin1";
    s["app"] = "QVR";
    s["version"] = APP_VERSION;
    s["company"] = get_setting("company_name", "");
    s["as_of"] = as_of;
    s["fy_start"] = fy;
    s["cash"] = d.cash;
    s["income"] = d.income;
    s["expense"] = d.expense;
    s["profit"] = d.profit;
    s["receivable"] = d.receivable;
    s["payable"] = d.payable;
    s["total_assets"] = bs.total_assets;
    s["total_liabilities"] = bs.total_liabilities;
    s["total_equity"] = bs.total_equity;
    s["balanced"] = bs.balances;
    s["top_income"] = top_lines(is.income);
    s["top_expense"] = top_lines(is.expense);
    return s;
}

std::pair<bool, std::string> push_online(int timeout) {
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty())
            return {false, "Online not set up (shop/token missing)."};
        ojson body = ojson::object();
        body["shop"] = cfg.shop;
        body["token"] = cfg.token;
        body["snapshot"] = build_online_snapshot();
        auto reply = object_reply(_http_post(cfg.server + "/api/push", body, timeout));
        if (accepted(reply)) return {true, "Dashboard updated."};
        return {false, _without_secret(refusal(reply, "Rejected"), token)};
    } catch (const std::exception& e) {
        return {false, _without_secret(e.what(), token)};
    }
}

std::pair<bool, std::string> cloud_backup(int timeout) {
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty()) return {false, "Online not set up."};
        ojson body = ojson::object();
        body["db_b64"] = to_base64(consistent_copy());
        auto reply = object_reply(_http_post(cfg.server + "/api/backup" + shop_query(cfg), body, timeout, cfg.token));
        if (accepted(reply)) return {true, "Backed up to cloud."};
        return {false, _without_secret(refusal(reply, "Rejected"), token)};
    } catch (const std::exception& e) {
        return {false, _without_secret(e.what(), token)};
    }
}

std::pair<bool, std::string> cloud_restore(int timeout, const std::function<void()>& before_replacing) {
    if (in_demo()) return {false, RESTORE_NOT_IN_DEMO};  // the demo is rebuilt, not restored
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty()) return {false, "Online not set up."};
        std::string bytes = from_base64(fetch_backup(cfg, timeout));
        check_backup(bytes);
        if (before_replacing) before_replacing();  // the last moment to stop: nothing changed yet
        std::string note = replace_book(bytes);
        if (note.empty()) return {true, CLOUD_RESTORED};
        return {true, "Restored from cloud. " + note + " Please restart."};
    } catch (const std::exception& e) {
        return {false, _without_secret(e.what(), token)};
    }
}

UpdateCheck check_update(int timeout) {
    UpdateCheck r{APP_VERSION, APP_VERSION, false, "", std::nullopt};
    try {
        OnlineConfig cfg = online_config();
        auto reply = object_reply(_http_get(cfg.server + "/api/version", timeout));
        std::string latest = _reply_text(reply, "version");
        r.latest = latest.empty() ? APP_VERSION : latest;
        r.update = _version_newer(r.latest, APP_VERSION);
        r.notes = _reply_text(reply, "notes");
    } catch (const std::exception& e) {
        r = UpdateCheck{APP_VERSION, APP_VERSION, false, "", e.what()};
    }
    return r;
}

}  // namespace core
