// Users, passwords and PINs, roles and the audit log.
#include <sodium.h>

#include <algorithm>

#include "store/store.h"

namespace core {

namespace {

// sodium_init returns 0 on first success and 1 when the library is already set up, so only a
// negative result is a failure. The static runs it once and keeps the answer: after a failure
// every later call throws too.
void sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw Error("The password library could not start.");
}

// Tells the two stored forms apart by shape alone: 64 lowercase hex digits, just what hash_pw
// writes. An Argon2id string starts with "$" and so never matches.
bool is_legacy_digest(const std::string& stored) {
    return stored.size() == 64 &&
           std::all_of(stored.begin(), stored.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A digest of a random password made with the interactive Argon2id cost that
// _password_digest uses: checking a password against it costs what checking a real one
// does. Built in, so that no sign-in pays for making it.
constexpr const char* DECOY_DIGEST =
    "$argon2id$v=19$m=65536,t=2,p=1$9DCIEig2ejxqkJJaJQNWBg$"
    "0xKJDUVLPIjRWIt+AvrSaerC2s4jbgbsliahdgH8Z34";

// One Argon2id check whose answer is thrown away: the sign-in of an unknown user, or of
// a user whose old SHA-256 digest checks in no time, then takes as long as a wrong
// password for a user with a salted digest.
void decoy_check(const std::string& password) {
    sodium_ready();
    static const std::string decoy = [] {
        // should the library's interactive cost ever change, a decoy of the new cost
        if (crypto_pwhash_str_needs_rehash(DECOY_DIGEST, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
            return std::string(DECOY_DIGEST);
        // Costs one extra hash on the first call only, because the static keeps the result.
        return _password_digest("decoy");
    }();
    // The volatile store counts as a use of the answer, so the check is not dropped as dead work.
    volatile int matched = crypto_pwhash_str_verify(decoy.c_str(), password.data(), password.size());
    (void)matched;
}

// A new role must be one of ROLES; a role already stored (even an unknown one) may stay,
// so that changing something else never changes it.
void check_user_texts(const std::string& username, const std::string& full_name,
                      const std::string& role, const std::string& stored_role = "") {
    _check_text(username, "user name");
    _check_text(full_name, "full name");
    if (role != stored_role && std::find(ROLES.begin(), ROLES.end(), role) == ROLES.end())
        throw Error("Unknown role: " + role + " (choose Admin, Accountant or Viewer).");
}

constexpr const char* LAST_ADMIN = "At least one active Admin must remain.";
constexpr const char* PIN_TAKEN = "That PIN is already in use — choose another.";

// A PIN signs in by itself, so two active users may not share one.
void refuse_shared_pin(const std::string& pin, std::optional<Id> except_id) {
    // Salted digests of the same PIN differ, so SQL cannot search for a duplicate. Each candidate
    // row has to be verified in turn, at the price of one Argon2id run per salted digest.
    auto rows = q("SELECT id, pin_hash FROM users WHERE active = 1 AND pin_hash IS NOT NULL "
                  "AND pin_hash <> ''");
    // Without except_id the comparison uses -1, so no row with a positive id is skipped.
    for (const auto& row : rows)
        if (row.i("id") != except_id.value_or(-1) && _digest_matches(row.s("pin_hash"), pin))
            throw Error(PIN_TAKEN);
}

// Takes plain Values so that update_user can put the stored row and the planned row through the
// same test. A null active reads as 0 and does not count.
bool active_admin(const Value& role, const Value& active) {
    return role.as_text() == "Admin" && active.as_int() == 1;
}

// A stored old-style digest that just verified is replaced by the salted form.
void upgrade_if_legacy(Id user_id, const char* column, const std::string& stored,
                       const std::string& text) {
    if (!is_legacy_digest(stored)) return;
    // A column name cannot be a bound parameter, so it is joined into the SQL. Pass only literals
    // here, as the callers do with "password_hash" and "pin_hash".
    ex(std::string("UPDATE users SET ") + column + " = ? WHERE id = ?",
       {_password_digest(text), user_id});
}

}  // namespace

// Unsalted SHA-256 as 64 lowercase hex digits, needed to check digests stored in the old form.
// Changing the case or length of the output would break both is_legacy_digest and the comparison
// in _digest_matches.
std::string hash_pw(const std::string& text) {
    sodium_ready();
    unsigned char md[crypto_hash_sha256_BYTES];
    constexpr unsigned int n = crypto_hash_sha256_BYTES;
    crypto_hash_sha256(md, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    // High half of the byte first: 0xAF gives 10, "a", then 15, "f".
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

// A fresh random salt goes into each result, so the same text gives a different string every time
// and two digests can't be compared with ==; use _digest_matches. The string carries its own salt
// and cost, so nothing else needs storing.
std::string _password_digest(const std::string& text) {
    sodium_ready();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error("Not enough memory to protect the password.");
    return out;
}

// Accepts either stored form. An empty digest, as a null column reads, matches no text at all, not
// even an empty one.
bool _digest_matches(const std::string& stored, const std::string& text) {
    if (stored.empty()) return false;
    if (is_legacy_digest(stored)) {
        std::string h = hash_pw(text);
        // Both sides are exactly 64 characters here, so the fixed length stays in bounds; the
        // comparison takes the same time wherever they differ.
        return sodium_memcmp(h.data(), stored.data(), 64) == 0;
    }
    sodium_ready();
    return crypto_pwhash_str_verify(stored.c_str(), text.data(), text.size()) == 0;
}

std::optional<User> verify_login(const std::string& username, const std::string& password) {
    auto row = q1("SELECT * FROM users WHERE username = ? AND active = 1", {username});
    // Same work as a wrong password, so timing does not tell which names exist.
    if (!row) {
        decoy_check(password);
        return std::nullopt;
    }
    if (is_legacy_digest(row->s("password_hash"))) decoy_check(password);
    if (!_digest_matches(row->s("password_hash"), password)) return std::nullopt;
    upgrade_if_legacy(row->i("id"), "password_hash", row->s("password_hash"), password);
    return _user_of(*row);
}

std::vector<User> list_users() {
    return _records(_user_of, "SELECT * FROM users ORDER BY username");
}

std::optional<User> get_user(const std::string& username) {
    return _record(_user_of, "SELECT * FROM users WHERE username = ?", {username});
}

User user_named(const std::string& username) {
    auto user = get_user(username);
    if (!user) throw Error("No user is named " + username + ".");
    return *user;
}

void check_new_password(const std::string& password, const std::string& username) {
    std::size_t chars = 0;  // characters, not bytes: a UTF-8 lead byte starts each
    for (unsigned char c : password) chars += (c & 0xC0) != 0x80;
    if (chars < MIN_PASSWORD_CHARS || password == username) throw Error(PASSWORD_TOO_WEAK);
}

Id add_user(const std::string& username, const std::string& password, const std::string& full_name,
            const std::string& role, const std::string& pin) {
    std::string name = trim(username);
    check_user_texts(name, full_name, role);
    if (name.empty()) throw Error("Enter a username.");
    check_new_password(password, name);
    return tx([&] {
        if (get_user(name)) throw Error("That username already exists.");
        if (!pin.empty()) refuse_shared_pin(pin, std::nullopt);
        return ex("INSERT INTO users(username, full_name, password_hash, pin_hash, role, active) "
                  "VALUES (?, ?, ?, ?, ?, 1)",
                  {name, trim(full_name), _password_digest(password),
                   pin.empty() ? Value() : Value(_password_digest(pin)), role});
    });
}

void update_user(Id user_id, std::optional<std::string> username,
                 std::optional<std::string> full_name, std::optional<std::string> password,
                 std::optional<std::string> pin, std::optional<std::string> role,
                 std::optional<bool> active) {
    tx([&] {
        auto row = q1("SELECT * FROM users WHERE id = ?", {user_id});
        if (!row) throw Error("User " + std::to_string(user_id) + " does not exist.");
        check_user_texts(username.value_or(""), full_name.value_or(""),
                         role && !role->empty() ? *role : row->s("role"), row->s("role"));
        std::string name = row->s("username");
        // A name of blanks only counts as empty: it keeps the current name rather than
        // storing a user without one.
        if (std::string wanted = username ? trim(*username) : ""; !wanted.empty()) {
            if (wanted != name && get_user(wanted)) throw Error("That username already exists.");
            name = wanted;
        }
        Value full = full_name ? Value(*full_name) : (*row)["full_name"];
        Value r = (role && !role->empty()) ? Value(*role) : (*row)["role"];
        Value act = active ? Value(*active ? 1 : 0) : (*row)["active"];
        if (active_admin((*row)["role"], (*row)["active"]) && !active_admin(r, act) &&
            !q1("SELECT 1 FROM users WHERE id <> ? AND role = 'Admin' AND active = 1", {user_id}))
            throw Error(LAST_ADMIN);
        if (pin && !pin->empty()) refuse_shared_pin(*pin, user_id);
        if (password && !password->empty()) check_new_password(*password, name);
        Value pw = (password && !password->empty()) ? Value(_password_digest(*password))
                                                    : (*row)["password_hash"];
        Value ph = (pin && !pin->empty()) ? Value(_password_digest(*pin)) : (*row)["pin_hash"];
        ex("UPDATE users SET username = ?, full_name = ?, role = ?, active = ?, password_hash = ?, "
           "pin_hash = ? WHERE id = ?",
           {name, full, r, act, pw, ph, user_id});
    });
}

void set_pin(const std::string& username, const std::string& pin) {
    tx([&] {
        if (!pin.empty()) {
            auto row = get_user(username);
            if (!row) return;
            refuse_shared_pin(pin, row->id);
        }
        ex("UPDATE users SET pin_hash = ? WHERE username = ?",
           {pin.empty() ? Value() : Value(_password_digest(pin)), username});
    });
}

std::optional<User> verify_pin(const std::string& pin) {
    auto rows = q("SELECT * FROM users WHERE active = 1 AND pin_hash IS NOT NULL "
                  "AND pin_hash <> '' ORDER BY id");
    for (const auto& row : rows) {
        if (!_digest_matches(row.s("pin_hash"), pin)) continue;
        upgrade_if_legacy(row.i("id"), "pin_hash", row.s("pin_hash"), pin);
        return _user_of(row);
    }
    return std::nullopt;
}

// Names the active user with the lowest id who has a PIN, or nobody. It checks no PIN itself; that
// is left to verify_pin.
std::optional<std::string> quick_unlock_user() {
    auto row = q1("SELECT username FROM users WHERE active = 1 AND pin_hash IS NOT NULL "
                  "AND pin_hash <> '' ORDER BY id LIMIT 1");
    if (!row) return std::nullopt;
    return row->s("username");
}

Id create_first_admin(const std::string& password) {
    if (password.empty()) throw Error("Choose a password for the administrator.");
    check_new_password(password, "admin");
    return _seed_first_admin(password);
}

Id _seed_first_admin(const std::string& password) {
    return tx([&] {
        if (q1("SELECT 1 FROM users LIMIT 1"))
            throw Error("The book has an administrator already.");
        return ex("INSERT INTO users(username, full_name, password_hash, role, active) "
                  "VALUES ('admin', 'Administrator', ?, 'Admin', 1)",
                  {_password_digest(password)});
    });
}

void log_audit(const std::string& username, const std::string& action,
               const std::string& details) {
    ex("INSERT INTO audit_log(ts, username, action, details) VALUES (?, ?, ?, ?)",
       {now_ts(), username, action, details});
}

std::vector<AuditEntry> audit_log(int limit) {
    return _records(_audit_entry_of, "SELECT * FROM audit_log ORDER BY id DESC LIMIT ?", {limit});
}

bool can_record(const std::string& role) { return role != "Viewer"; }
bool is_admin(const std::string& role) { return role == "Admin"; }

void require_record(const std::string& role) {
    if (!can_record(role)) throw Error(VIEWER_REFUSAL);
}

// Reads the role from the database at the moment of the call, so a user demoted or deactivated
// since signing in is refused.
void _require_admin_user(const std::string& username, const std::string& refusal) {
    auto user = q1("SELECT role FROM users WHERE username = ? AND active = 1", {username});
    if (!user || !is_admin(user->s("role"))) throw Error(refusal);
}

// Judges the role text it is handed, without a database read, unlike _require_admin_user.
void require_admin(const std::string& role) {
    if (!is_admin(role)) throw Error(ADMIN_ONLY);
}

}  // namespace core
