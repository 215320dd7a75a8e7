// The direct mode's settings: the mode, URA's address, the device and TIN in the book; the
// registration's private key and certificate in the credential store, never in the book.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "online/credentials.h"
#include "online/efris_direct.h"
#include "store/store.h"

namespace core {

namespace {

// The credential holding the key and its certificate, both PEM, one after the other.
constexpr const char* KEY_CREDENTIAL = "efris_direct_key";
constexpr const char* CERT_BEGIN = "-----BEGIN CERTIFICATE-----";

std::string read_bytes(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read the " + what + " " + path + ".");
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) throw Error("The " + what + " " + path + " is empty.");
    return bytes;
}

efris::KeyPair saved_key() {
    std::string both = _book_token(KEY_CREDENTIAL);
    auto at = both.find(CERT_BEGIN);
    if (both.empty() || at == std::string::npos) return {};
    return {both.substr(0, at), both.substr(at)};
}

std::string check_https(const std::string& url) {
    std::string u = trim(url);
    if (!u.empty() && u.rfind("https://", 0) != 0)
        throw Error("URA's address must begin with “https://”.");
    return u;
}

}  // namespace

EfrisDirectConfig efris_direct_config() {
    EfrisDirectConfig c;
    c.mode = efris_mode();
    c.server_url = get_setting("efris_server", "");
    EfrisConfig shared = efris_config();
    c.device_no = shared.device_no;
    c.tin = shared.tin;
    efris::KeyPair key = saved_key();
    if (!key.cert_pem.empty()) {
        c.key_saved = true;
        try {
            efris::CertInfo info = efris::cert_info(key.cert_pem);
            c.key_subject = info.subject;
            c.key_expires = info.expires;
        } catch (const Error&) {
            c.key_subject = "(the saved certificate cannot be read)";
        }
    }
    c.email = get_setting("efris_email", "");
    c.goods_category = get_setting("efris_goods_category", "");
    std::string ura = get_setting("efris_ura_cert", "");
    if (!ura.empty()) {
        try {
            c.ura_subject = efris::cert_info(ura).subject;
        } catch (const Error&) {
            c.ura_subject = "(the saved certificate cannot be read)";
        }
    }
    return c;
}

std::string efris_mode() {
    std::string m = get_setting("efris_mode", "integrator");
    return m == "direct" ? m : "integrator";
}

void set_efris_mode(const std::string& mode) {
    if (std::find(EFRIS_MODES.begin(), EFRIS_MODES.end(), mode) == EFRIS_MODES.end())
        throw Error("The EFRIS mode is “integrator” or “direct”, not “" + mode + "”.");
    set_setting("efris_mode", mode);
}

void set_efris_direct(const std::optional<std::string>& server_url,
                      const std::optional<std::string>& device_no,
                      const std::optional<std::string>& tin,
                      const std::optional<std::string>& email,
                      const std::optional<std::string>& goods_category) {
    std::string url = server_url ? check_https(*server_url) : "";
    std::string mail = email ? trim(*email) : "";
    if (email && !mail.empty() && (mail.size() < 6 || mail.size() > 50 || mail.find('@') == std::string::npos))
        throw Error("URA takes an e-mail address of 6 to 50 characters with an “@”.");
    tx([&] {
        if (server_url) set_setting("efris_server", url);
        if (device_no) set_setting("efris_device_no", trim(*device_no));
        if (tin) set_setting("efris_tin", trim(*tin));
        if (email) set_setting("efris_email", mail);
        if (goods_category) set_setting("efris_goods_category", trim(*goods_category));
    });
}

EfrisKeyInfo efris_import_key(const std::string& key_file, const std::string& password,
                              const std::string& cert_file) {
    std::string bytes = read_bytes(key_file, "key file");
    std::string cert = cert_file.empty() ? "" : read_bytes(cert_file, "certificate file");
    efris::KeyPair pair = efris::read_key_file(bytes, password, cert);
    efris::CertInfo info = efris::cert_info(pair.cert_pem);
    // the password opened the file once; what it protected is kept by the credential store
    _set_book_token(KEY_CREDENTIAL, pair.key_pem + pair.cert_pem);
    return {info.subject, info.expires, tokens_remembered()};
}

void efris_remove_key() { _set_book_token(KEY_CREDENTIAL, ""); }

std::string efris_set_ura_certificate(const std::string& cert_file) {
    if (cert_file.empty()) {
        set_setting("efris_ura_cert", "");
        return "";
    }
    std::string pem = read_bytes(cert_file, "certificate file");
    std::string subject = efris::cert_info(pem).subject;
    set_setting("efris_ura_cert", pem);
    return subject;
}

void set_efris_buyer(Id contact_id, const std::string& buyer_type, const std::string& passport_no) {
    if (std::find(EFRIS_BUYER_TYPES.begin(), EFRIS_BUYER_TYPES.end(), buyer_type) == EFRIS_BUYER_TYPES.end())
        throw Error("The buyer type is one of B2B, B2C, foreigner and B2G, not “" + buyer_type + "”.");
    auto contact = q1("SELECT tin FROM contacts WHERE id = ?", {contact_id});
    if (!contact) throw Error("Contact " + std::to_string(contact_id) + " does not exist.");
    if (buyer_type == "B2B" && trim(contact->s("tin")).empty())
        throw Error("A business buyer (B2B) needs the customer's TIN: enter it first.");
    if (buyer_type == "foreigner" && trim(passport_no).empty())
        throw Error("A foreign buyer needs a passport or ID number.");
    ex("DELETE FROM efris_buyers WHERE contact_id = ?", {contact_id});
    ex("INSERT INTO efris_buyers(contact_id, buyer_type, passport_no) VALUES (?, ?, ?)",
       {contact_id, buyer_type, trim(passport_no)});
}

std::string efris_buyer_type(Id contact_id) {
    auto r = q1("SELECT b.buyer_type, c.tin FROM contacts c LEFT JOIN efris_buyers b ON "
                "b.contact_id = c.id WHERE c.id = ?",
                {contact_id});
    if (!r) return "B2C";
    if (!r->s("buyer_type").empty()) return r->s("buyer_type");
    return trim(r->s("tin")).empty() ? "B2C" : "B2B";
}

void set_efris_item(Id item_id, const std::string& goods_code, const std::string& category_id,
                    const std::string& unit_code) {
    if (!q1("SELECT 1 FROM items WHERE id = ?", {item_id}))
        throw Error("Item " + std::to_string(item_id) + " does not exist.");
    ex("DELETE FROM efris_items WHERE item_id = ?", {item_id});
    ex("INSERT INTO efris_items(item_id, goods_code, category_id, unit_code) VALUES (?, ?, ?, ?)",
       {item_id, trim(goods_code), trim(category_id), trim(unit_code)});
}

namespace efris {

Settings settings() {
    Settings s;
    EfrisDirectConfig c = efris_direct_config();
    s.server_url = c.server_url;
    s.device_no = c.device_no;
    s.tin = c.tin;
    s.brn = get_setting("brn", "");
    s.ura_cert_pem = get_setting("efris_ura_cert", "");
    std::vector<std::string> missing;
    if (s.server_url.empty()) missing.push_back("URA's address");
    if (s.device_no.empty()) missing.push_back("the device number");
    if (s.tin.empty()) missing.push_back("the TIN");
    if (!c.key_saved) missing.push_back("the registration's key file");
    if (!missing.empty()) {
        std::string list;
        for (size_t i = 0; i < missing.size(); ++i)
            list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        throw Error("Fiscalising directly with URA needs " + list + ": set " +
                    (missing.size() == 1 ? "it" : "them") + " in the EFRIS settings.");
    }
    s.key = saved_key();
    return s;
}

}  // namespace efris

}  // namespace core
