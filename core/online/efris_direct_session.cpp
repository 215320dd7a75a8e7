// The direct mode's envelope and session: the clock check (T101), the symmetric key (T104),
// sign-in (T103), then calls whose content is AES-encrypted and RSA-SHA1-signed, and whose
// replies are checked, decrypted and read; URA's return codes in words.
#include <cstdio>
#include <ctime>
#include <functional>

#include "online/efris_direct.h"
#include "online/https.h"

namespace core::efris {

namespace {

constexpr const char* APP_ID = "AP04";
constexpr const char* INTERFACE_VERSION = "1.1.20191201";
constexpr long CLOCK_LIMIT_SECONDS = 10 * 60;

std::string field(const nlohmann::json& obj, const char* name) {
    if (!obj.is_object()) return "";
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The first member of that name anywhere in the reply (T103 nests its flags).
std::string find_member(const nlohmann::json& j, const std::string& name) {
    if (j.is_object()) {
        auto it = j.find(name);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
        for (const auto& [k, v] : j.items())
            if (std::string found = find_member(v, name); !found.empty()) return found;
    } else if (j.is_array()) {
        for (const auto& v : j)
            if (std::string found = find_member(v, name); !found.empty()) return found;
    }
    return "";
}

bool parse_time(const std::string& text, std::tm& tm) {
    tm = {};
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &d, &mo, &y, &h, &mi, &s) == 6 ||
        (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6)) {
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        return y > 1900 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
    }
    return false;
}

}  // namespace

Refused::Refused(std::string c, std::string t)
    : Error(message_for(c, t)), code(std::move(c)), text(std::move(t)) {}

std::string message_for(const std::string& code, const std::string& text) {
    struct Advice {
        std::function<bool(int)> matches;
        const char* words;
    };
    static const Advice ADVICE[] = {
        {[](int c) { return c == 28; },
         "The computer's clock differs from URA's by more than ten minutes: correct the clock."},
        {[](int c) { return c == 38 || c == 39; },
         "URA did not accept the request's signature: import the key file issued at "
         "registration again."},
        {[](int c) { return c == 400 || c == 403; },
         "URA does not know this device or holds it as abnormal: check the device number with URA."},
        {[](int c) { return c == 401 || c == 402; },
         "URA's session key was missing or expired and could not be renewed: try again later."},
        {[](int c) { return c == 40 || c == 42 || (c >= 100 && c <= 102); },
         "The business is not allowed to issue e-invoices this way: settle it with URA."},
        {[](int c) { return c == 45 || c == 99; },
         "URA's answer is uncertain: the document stays Pending and is looked up before it is "
         "sent again."},
        {[](int c) { return c == 1326; },
         "URA holds the seller as not registered for VAT."},
        {[](int c) { return c >= 1332 && c <= 1335; },
         "Check the item's VAT category against its URA commodity category."},
        {[](int c) { return c == 1102 || c == 1127 || c == 1304 || c == 1316 || (c >= 1342 && c <= 1345); },
         "URA found the figures or identity of the upload inconsistent: please report this "
         "fault of the program."},
        {[](int c) { return c == 306; },
         "Credit notes already exist on this invoice."},
        {[](int c) { return c >= 1400 && c <= 1460; },
         "Correct the credit note and submit it again."},
        {[](int c) { return c >= 600 && c <= 684; },
         "Correct the item's registration with URA."},
    };
    std::string out = "URA refused it (code " + code + (text.empty() ? "" : ": " + trim(text)) + ").";
    int n = 0;
    try {
        n = std::stoi(code);
    } catch (const std::exception&) {
        return out;
    }
    for (const auto& a : ADVICE)
        if (a.matches(n)) return out + " " + a.words;
    return out;
}

std::string ura_time(const std::string& text) {
    std::tm tm{};
    if (!parse_time(text, tm)) return text;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

std::string request_time() {
    std::string t = now_ts();
    if (t.size() > 10) t[10] = ' ';
    return t;
}

Session::Session(Settings settings, int timeout) : settings_(std::move(settings)), timeout_(timeout) {}

void Session::open() {
    check_clock();
    take_key();
    // T103: the taxpayer's id for later envelopes and the address that validates invoices
    nlohmann::json login = exchange("T103", nullptr, false);
    qr_base_ = find_member(login, "qrCodeURL");
    if (login.is_object() && login.contains("taxpayer"))
        taxpayer_id_ = field(login["taxpayer"], "id");
}

void Session::check_clock() {
    nlohmann::json reply = exchange("T101", nullptr, false);
    std::string server = field(reply, "currentTime");
    std::tm tm{};
    if (!parse_time(server, tm)) throw NoReply("URA's server time “" + server + "” cannot be read.");
    std::tm local{};
    parse_time(request_time(), local);
    // both are wall-clock times of Kampala: their difference is the clock's error
    long off = static_cast<long>(timegm(&local) - timegm(&tm));
    if (off > CLOCK_LIMIT_SECONDS || off < -CLOCK_LIMIT_SECONDS)
        throw Error("The computer's clock is " + std::to_string((off < 0 ? -off : off) / 60) +
                    " minutes " + (off < 0 ? "behind" : "ahead of") + " URA's server time (" +
                    ura_time(server) + "); URA allows ten. Correct the clock, then try again.");
}

void Session::take_key() {
    nlohmann::json reply = exchange("T104", nullptr, false);
    std::string wrapped = field(reply, "passowrdDes");
    if (wrapped.empty()) throw NoReply("URA's key exchange (T104) gave no key.");
    if (!settings_.ura_cert_pem.empty() &&
        !verify_sha1(settings_.ura_cert_pem, wrapped, unbase64(field(reply, "sign"), "The key's signature")))
        throw NoReply("The key URA sent (T104) is not signed by URA's certificate; it was not used.");
    aes_key_ = unbase64(rsa_decrypt(settings_.key.key_pem, unbase64(wrapped, "URA's key")), "URA's key");
}

nlohmann::json Session::call(const std::string& code, const ojson& body) {
    bool renewed = false, reclocked = false;
    for (;;) {
        try {
            return exchange(code, &body, true);
        } catch (const Refused& r) {
            if ((r.code == "401" || r.code == "402") && !renewed) {
                renewed = true;
                take_key();
                continue;
            }
            if (r.code == "28" && !reclocked) {
                reclocked = true;
                check_clock();  // refuses when the clock is off; else the request goes again
                continue;
            }
            throw;
        }
    }
}

nlohmann::json Session::exchange(const std::string& code, const ojson* body, bool encrypted) {
    std::string content;
    if (body) {
        std::string json = _json_text(*body);
        content = base64(encrypted ? aes_encrypt(aes_key_, json) : json);
    }
    ojson env;
    env["data"] = {{"content", content},
                   {"signature", content.empty() ? "" : base64(sign_sha1(settings_.key.key_pem, content))},
                   {"dataDescription",
                    {{"codeType", encrypted ? "1" : "0"}, {"encryptCode", encrypted ? "2" : "1"}, {"zipCode", "0"}}}};
    env["globalInfo"] = {{"appId", APP_ID},
                         {"version", INTERFACE_VERSION},
                         {"dataExchangeId", exchange_id()},
                         {"interfaceCode", code},
                         {"requestCode", "TP"},
                         {"responseCode", "TA"},
                         {"requestTime", request_time()},
                         {"userName", "admin"},
                         {"deviceMAC", "FFFFFFFFFFFF"},
                         {"deviceNo", settings_.device_no},
                         {"tin", settings_.tin},
                         {"brn", settings_.brn},
                         {"taxpayerID", taxpayer_id_.empty() ? "1" : taxpayer_id_},
                         {"longitude", ""},
                         {"latitude", ""},
                         {"agentType", "0"},
                         {"extendField",
                          {{"responseDateFormat", "dd/MM/yyyy"},
                           {"responseTimeFormat", "dd/MM/yyyy HH:mm:ss"},
                           {"referenceNo", ""},
                           {"operatorName", "admin"}}}};
    env["returnStateInfo"] = {{"returnCode", ""}, {"returnMessage", ""}};
    nlohmann::json reply;
    try {
        reply = _http_post(settings_.server_url, env, timeout_);
    } catch (const Error& e) {
        throw NoReply(std::string("URA could not be reached: ") + e.what());
    }
    const auto& state = reply.is_object() ? reply.value("returnStateInfo", nlohmann::json()) : nlohmann::json();
    std::string rc = field(state, "returnCode");
    if (rc.empty()) throw NoReply("URA's reply is not an EFRIS envelope.");
    if (rc != "00") throw Refused(rc, field(state, "returnMessage"));
    const nlohmann::json data = reply.value("data", nlohmann::json::object());
    std::string got = field(data, "content");
    if (got.empty()) return nullptr;
    if (!settings_.ura_cert_pem.empty()) {
        std::string sig = field(data, "signature");
        if (sig.empty() || !verify_sha1(settings_.ura_cert_pem, got, unbase64(sig, "The reply's signature")))
            throw NoReply("URA's reply to " + code + " is not signed by URA's certificate; nothing was "
                          "taken from it.");
    }
    const nlohmann::json desc = data.value("dataDescription", nlohmann::json::object());
    std::string plain = unbase64(got, "URA's reply");
    try {
        if (field(desc, "codeType") == "1") plain = aes_decrypt(aes_key_, plain);
        if (field(desc, "zipCode") == "1") plain = gunzip(plain);
        return nlohmann::json::parse(plain);
    } catch (const nlohmann::json::exception&) {
        throw NoReply("URA's reply to " + code + " cannot be read.");
    } catch (const Error& e) {
        throw NoReply(e.what());
    }
}

}  // namespace core::efris
