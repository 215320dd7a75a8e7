#include "stand_in_ura.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>

#include "gzipped.h"
#include "quorvel.h"

namespace testing_support {

namespace {

using json = nlohmann::json;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

struct Refuse {
    std::string code, text;
};

std::string drained(BIO* b) {
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    return std::string(data, static_cast<size_t>(n));
}

Bio mem() { return Bio(BIO_new(BIO_s_mem()), BIO_free); }
Bio reading(const std::string& s) { return Bio(BIO_new_mem_buf(s.data(), static_cast<int>(s.size())), BIO_free); }

Key key_of(const std::string& pem) {
    Bio b = reading(pem);
    return Key(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

Cert cert_of(const std::string& pem) {
    Bio b = reading(pem);
    return Cert(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr), X509_free);
}

std::string b64(const std::string& in) {
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string unb64(const std::string& in) {
    if (in.empty()) return "";
    std::string out(in.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) throw Refuse{"99", "content is not Base64"};
    size_t pad = 0;
    if (in.size() >= 1 && in[in.size() - 1] == '=') ++pad;
    if (in.size() >= 2 && in[in.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string aes(const std::string& key, const std::string& in, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(in.size() + 32, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    auto* i = reinterpret_cast<const unsigned char*>(in.data());
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    bool ok = EVP_CipherInit_ex(c.get(), EVP_aes_128_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) &&
              EVP_CipherUpdate(c.get(), o, &n, i, static_cast<int>(in.size())) &&
              EVP_CipherFinal_ex(c.get(), o + n, &tail);
    if (!ok) throw Refuse{"99", "content cannot be decrypted"};
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

std::string sign(const std::string& key_pem, const std::string& data) {
    Key k = key_of(key_pem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t n = 0;
    EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, k.get());
    EVP_DigestSign(md.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string sig(n, '\0');
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    sig.resize(n);
    return sig;
}

bool verify(const std::string& cert_pem, const std::string& data, const std::string& sig) {
    Cert c = cert_of(cert_pem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(c.get())) == 1 &&
           EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string rsa_encrypt(const std::string& cert_pem, const std::string& plain) {
    Cert c = cert_of(cert_pem);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(X509_get0_pubkey(c.get()), nullptr), EVP_PKEY_CTX_free);
    size_t n = 0;
    EVP_PKEY_encrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    EVP_PKEY_encrypt(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    std::string out(n, '\0');
    EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    out.resize(n);
    return out;
}

std::string digits(int count) {
    std::string out;
    unsigned char b[64];
    RAND_bytes(b, count);
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + b[i] % 10);
    if (out[0] == '0') out[0] = '3';
    return out;
}

// The engine's clock, as URA writes times, moved by `offset` minutes.
std::string ura_now(int offset_minutes, bool day_first) {
    std::time_t t = std::chrono::system_clock::to_time_t(core::now()) + offset_minutes * 60;
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, day_first ? "%d/%m/%Y %H:%M:%S" : "%Y-%m-%d %H:%M:%S", &tm);
    return out;
}

std::time_t parse_local(const std::string& text) {
    std::tm tm{};
    if (!strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return -1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

const json& need(const json& obj, const char* name, const std::string& code = "99") {
    if (!obj.is_object() || !obj.contains(name)) throw Refuse{code, std::string(name) + " is missing"};
    return obj[name];
}

std::string str(const json& obj, const char* name, const std::string& code = "99") {
    const json& v = need(obj, name, code);
    if (!v.is_string()) throw Refuse{code, std::string(name) + " is not a text"};
    return v.get<std::string>();
}

std::string required(const json& obj, const char* name, const std::string& code = "99") {
    std::string v = str(obj, name, code);
    if (v.empty()) throw Refuse{code, std::string(name) + " is empty"};
    return v;
}

// An amount in cents; URA's texts have at most two decimals.
long long cents(const std::string& text, const char* what) {
    auto m = core::Money::parse(text);
    if (!m) throw Refuse{"99", std::string(what) + " is not an amount: " + text};
    if (m->units() % 100 != 0) throw Refuse{"99", std::string(what) + " has more than two decimals"};
    return m->units() / 100;
}

std::string money(long long c) {
    char out[40];
    std::snprintf(out, sizeof out, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
    return out;
}

}  // namespace

RsaIdentity make_rsa_identity(const std::string& cn, int valid_days) {
    Key k(EVP_RSA_gen(2048), EVP_PKEY_free);
    Cert c(X509_new(), X509_free);
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), static_cast<long>(valid_days) * 86400);
    X509_set_pubkey(c.get(), k.get());
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kato Farms Ltd"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(c.get(), name);
    X509_sign(c.get(), k.get(), EVP_sha256());
    Bio kb = mem(), cb = mem();
    PEM_write_bio_PrivateKey(kb.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(cb.get(), c.get());
    return {drained(kb.get()), drained(cb.get())};
}

std::string pkcs12_of(const RsaIdentity& id, const std::string& password) {
    Key k = key_of(id.key_pem);
    Cert c = cert_of(id.cert_pem);
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p(
        PKCS12_create(password.c_str(), "efris", k.get(), c.get(), nullptr, 0, 0, 0, 0, 0), PKCS12_free);
    if (!p) throw std::runtime_error("PKCS#12 file could not be made");
    Bio b = mem();
    i2d_PKCS12_bio(b.get(), p.get());
    return drained(b.get());
}

std::string encrypted_key_pem(const RsaIdentity& id, const std::string& password) {
    Key k = key_of(id.key_pem);
    Bio b = mem();
    PEM_write_bio_PrivateKey(b.get(), k.get(), EVP_aes_256_cbc(),
                             reinterpret_cast<const unsigned char*>(password.data()),
                             static_cast<int>(password.size()), nullptr, nullptr);
    return drained(b.get());
}

StandInUra::StandInUra(std::string client_cert_pem)
    : self_(make_rsa_identity("Stand-in URA")), client_cert_pem_(std::move(client_cert_pem)) {}

Handler StandInUra::handler() {
    return [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
}

std::vector<StandInUra::Invoice> StandInUra::invoices() const {
    std::lock_guard lock(mutex_);
    return invoices_;
}
std::vector<StandInUra::Application> StandInUra::applications() const {
    std::lock_guard lock(mutex_);
    return applications_;
}
std::vector<std::string> StandInUra::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
std::string StandInUra::last_refusal() const {
    std::lock_guard lock(mutex_);
    return last_refusal_;
}
void StandInUra::lose_next_reply(const std::string& code) {
    std::lock_guard lock(mutex_);
    lose_[code] = 1;
}
void StandInUra::slow_next_reply(const std::string& code, int seconds) {
    std::lock_guard lock(mutex_);
    slow_[code] = seconds;
}
void StandInUra::refuse_next(const std::string& interface_code, const std::string& code,
                             const std::string& text) {
    std::lock_guard lock(mutex_);
    refuse_[interface_code] = {code, text};
}
void StandInUra::expire_key() {
    std::lock_guard lock(mutex_);
    key_expired_ = true;
}
void StandInUra::set_clock_offset_minutes(int minutes) {
    std::lock_guard lock(mutex_);
    clock_offset_ = minutes;
}
void StandInUra::set_qr_in_reply(bool on) {
    std::lock_guard lock(mutex_);
    qr_in_reply_ = on;
}
void StandInUra::set_zip_replies(bool on) {
    std::lock_guard lock(mutex_);
    zip_ = on;
}
void StandInUra::sign_with_other_key() {
    std::lock_guard lock(mutex_);
    if (impostor_.key_pem.empty()) impostor_ = make_rsa_identity("Not URA");
    impostor_signs_ = true;
}

void StandInUra::approve(const std::string& reference) {
    std::lock_guard lock(mutex_);
    for (auto& a : applications_)
        if (a.reference == reference) {
            a.status = "101";
            a.fdn = "3220" + digits(8);
            invoices_.push_back({digits(18), a.fdn, digits(20), a.sellers_reference, ura_now(0, true),
                                 a.gross, "2", a.ori_invoice_no, a.upload});
        }
}

void StandInUra::reject(const std::string& reference) {
    std::lock_guard lock(mutex_);
    for (auto& a : applications_)
        if (a.reference == reference) a.status = "103";
}

void StandInUra::serve(const httplib::Request& req, httplib::Response& res) {
    json env = json::parse(req.body, nullptr, false);
    json reply_content;
    std::string code = "?", rc = "00", message = "SUCCESS";
    bool encrypt_reply = false;
    int delay = 0;
    bool lose = false;
    {
        std::lock_guard lock(mutex_);
        try {
            if (!env.is_object()) throw Refuse{"99", "not JSON"};
            const json& global = need(env, "globalInfo");
            code = required(global, "interfaceCode");
            calls_.push_back(code);
            if (str(global, "appId") != "AP04") throw Refuse{"99", "appId is not AP04"};
            std::time_t sent = parse_local(str(global, "requestTime"));
            std::time_t here = std::chrono::system_clock::to_time_t(core::now()) + clock_offset_ * 60;
            if (code != "T101" && (sent < 0 || std::llabs(static_cast<long long>(here - sent)) > 600))
                throw Refuse{"28", "The time difference exceeds 10 minutes"};
            const json& data = need(env, "data");
            std::string content = str(data, "content");
            const json& desc = need(data, "dataDescription");
            json body;
            if (!content.empty()) {
                std::string signature = str(data, "signature");
                if (signature.empty()) throw Refuse{"39", "Signature is empty"};
                if (!verify(client_cert_pem_, content, unb64(signature)))
                    throw Refuse{"38", "Signature verification failed"};
                std::string plain = unb64(content);
                if (str(desc, "codeType") == "1") {
                    if (aes_key_.empty()) throw Refuse{"401", "The symmetric key is missing"};
                    if (key_expired_) {
                        key_expired_ = false;
                        aes_key_.clear();
                        throw Refuse{"402", "The symmetric key has expired"};
                    }
                    plain = aes(aes_key_, plain, false);
                }
                body = json::parse(plain, nullptr, false);
                if (body.is_discarded()) throw Refuse{"99", "content is not JSON"};
            }
            static const std::vector<std::string> ENCRYPTED = {"T106", "T108", "T109", "T110", "T111"};
            bool needs_cipher = std::find(ENCRYPTED.begin(), ENCRYPTED.end(), code) != ENCRYPTED.end();
            if (needs_cipher && str(desc, "codeType") != "1") throw Refuse{"99", code + " must be encrypted"};
            if (needs_cipher && body.is_null()) throw Refuse{"99", code + " has no content"};
            if (auto it = refuse_.find(code); it != refuse_.end()) {
                Refuse r{it->second.first, it->second.second};
                refuse_.erase(it);
                throw r;
            }
            if (code == "T109") body["__global"] = global;
            reply_content = answer(code, body);
            encrypt_reply = code != "T101" && code != "T104";
            if (lose_.erase(code)) lose = true;
            if (auto it = slow_.find(code); it != slow_.end()) {
                delay = it->second;
                slow_.erase(it);
            }
        } catch (const Refuse& r) {
            rc = r.code;
            message = r.text;
            last_refusal_ = r.code + ": " + r.text;
            reply_content = nullptr;
        }
    }
    if (delay) std::this_thread::sleep_for(std::chrono::seconds(delay));
    if (lose) {  // URA acted, but its answer never arrives whole
        res.status = 502;
        res.set_content("<html>Bad gateway</html>", "text/html");
        return;
    }
    json out;
    std::string content, signature;
    bool zipped = false;
    if (!reply_content.is_null()) {
        std::string plain = reply_content.dump();
        zipped = zip_ && encrypt_reply;
        if (zipped) plain = gzipped(plain);
        content = b64(encrypt_reply ? aes(aes_key_, plain, true) : plain);
        signature = b64(sign(impostor_signs_ ? impostor_.key_pem : self_.key_pem, content));
    }
    out["data"] = {{"content", content},
                   {"signature", signature},
                   {"dataDescription",
                    {{"codeType", encrypt_reply ? "1" : "0"}, {"encryptCode", encrypt_reply ? "2" : "1"},
                     {"zipCode", zipped ? "1" : "0"}}}};
    out["globalInfo"] = env.is_object() && env.contains("globalInfo") ? env["globalInfo"] : json::object();
    out["returnStateInfo"] = {{"returnCode", rc}, {"returnMessage", message}};
    res.set_content(out.dump(), "application/json");
}

json StandInUra::answer(const std::string& code, const json& body) {
    if (code == "T101") return {{"currentTime", ura_now(clock_offset_, true)}};
    if (code == "T104") {
        unsigned char raw[16];
        RAND_bytes(raw, sizeof raw);
        aes_key_.assign(reinterpret_cast<char*>(raw), sizeof raw);
        std::string wrapped = b64(rsa_encrypt(client_cert_pem_, b64(aes_key_)));
        return {{"passowrdDes", wrapped}, {"sign", b64(sign(impostor_signs_ ? impostor_.key_pem : self_.key_pem, wrapped))}};
    }
    if (aes_key_.empty()) throw Refuse{"401", "The symmetric key is missing"};
    if (code == "T103")
        return {{"device", {{"deviceNo", "stand-in"}}},
                {"taxpayer", {{"id", "777000"}, {"tin", "1000123456"}}},
                {"taxParameters", {{"qrCodeURL", "https://efris.stand-in.test/site_mobile/#/invoiceValidation"},
                                   {"isAllowBackDate", "0"}, {"periodDate", "7"}}}};
    if (code == "T109") return upload(body, body["__global"]);
    if (code == "T106") {
        std::string ref = body.value("referenceNo", "");
        json records = json::array();
        for (auto it = invoices_.rbegin(); it != invoices_.rend(); ++it)
            if (ref.empty() || it->reference == ref)
                records.push_back({{"id", it->id}, {"invoiceNo", it->fdn}, {"oriInvoiceId", ""},
                                   {"issuedDate", it->issued}, {"grossAmount ", it->gross},
                                   {"invoiceType", it->type}, {"referenceNo", it->reference},
                                   {"deviceNo", "stand-in"}});
        return {{"page", {{"pageNo", "1"}, {"pageSize", "10"}, {"totalSize", std::to_string(records.size())},
                          {"pageCount", "1"}}},
                {"records", records}};
    }
    if (code == "T108") {
        std::string fdn = required(body, "invoiceNo");
        for (const auto& i : invoices_)
            if (i.fdn == fdn)
                return {{"basicInformation", {{"invoiceId", i.id}, {"invoiceNo", i.fdn}, {"antifakeCode", i.code},
                                              {"issuedDate", i.issued}}},
                        {"summary", {{"grossAmount", i.gross}, {"qrCode", ""}}}};
        throw Refuse{"99", "No invoice " + fdn};
    }
    if (code == "T110") return apply(body);
    if (code == "T111") {
        std::string ref = body.value("referenceNo", "");
        int size = std::stoi(required(body, "pageSize"));
        if (size > 100) throw Refuse{"99", "pageSize above 100"};
        json records = json::array();
        for (const auto& a : applications_)
            if (ref.empty() || a.reference == ref)
                records.push_back({{"referenceNo", a.reference}, {"oriInvoiceNo", a.ori_invoice_no},
                                   {"invoiceNo", a.fdn}, {"approveStatus", a.status},
                                   {"grossAmount", a.gross}, {"sellersReferenceNo", a.sellers_reference}});
        return {{"page", {{"pageNo", "1"}, {"pageSize", std::to_string(size)}}}, {"records", records}};
    }
    throw Refuse{"99", "Unknown interface " + code};
}

json StandInUra::upload(const json& body, const json& global) {
    const json& seller = need(body, "sellerDetails");
    const json& basic = need(body, "basicInformation");
    const json& buyer = need(body, "buyerDetails");
    const json& goods = need(body, "goodsDetails");
    const json& summary = need(body, "summary");
    if (str(seller, "tin") != str(global, "tin")) throw Refuse{"1102", "The seller's TIN differs from the envelope's"};
    required(seller, "legalName");
    std::string email = required(seller, "emailAddress", "1116");
    if (email.size() < 6 || email.size() > 50) throw Refuse{"1116", "emailAddress must be 6 to 50 bytes"};
    std::string ref = required(seller, "referenceNo");
    if (str(basic, "deviceNo") != str(global, "deviceNo")) throw Refuse{"1127", "deviceNo differs from the envelope's"};
    std::string issued = required(basic, "issuedDate", "1130");
    if (parse_local(issued) < 0) throw Refuse{"1130", "issuedDate is not yyyy-MM-dd HH:mm:ss"};
    required(basic, "operator");
    required(basic, "currency");
    if (str(basic, "invoiceType") != "1") throw Refuse{"99", "invoiceType must be 1"};
    std::string kind = required(basic, "invoiceKind");
    if (str(basic, "dataSource") != "103") throw Refuse{"99", "dataSource must be 103"};
    if (!str(basic, "invoiceNo").empty() || !str(basic, "antifakeCode").empty())
        throw Refuse{"1323", "invoiceNo and antifakeCode must be empty online"};
    std::string buyer_type = required(buyer, "buyerType");
    if (buyer_type == "0" && str(buyer, "buyerTin").empty()) throw Refuse{"99", "buyerTin is required for B2B"};
    if (buyer_type == "2" && str(buyer, "buyerPassportNum").empty()) throw Refuse{"99", "buyerPassportNum is required for a foreigner"};
    required(buyer, "buyerLegalName");
    if (!goods.is_array() || goods.empty()) throw Refuse{"99", "goodsDetails is empty"};
    long long tax_sum = 0, gross_sum = 0;
    int items = 0;
    for (size_t i = 0; i < goods.size(); ++i) {
        const json& g = goods[i];
        if (str(g, "orderNumber") != std::to_string(i)) throw Refuse{"1219", "orderNumber must run from 0"};
        required(g, "item");
        required(g, "itemCode", "1179");
        required(g, "goodsCategoryId");
        std::string flag = required(g, "discountFlag");
        if (i == 0 && flag == "0") throw Refuse{"1172", "the first line cannot be a discount line"};
        if (i + 1 == goods.size() && flag == "1") throw Refuse{"1173", "the last line cannot be discounted"};
        if (flag == "1" && str(goods[i + 1], "discountFlag") != "0")
            throw Refuse{"1174", "a discounted line must be followed by its discount line"};
        long long total = cents(required(g, "total"), "total");
        long long tax = cents(required(g, "tax"), "tax");
        required(g, "taxRate");
        if (flag != "0") {
            ++items;
            double qty = std::stod(required(g, "qty"));
            long double price = std::stold(required(g, "unitPrice"));
            long long expect = static_cast<long long>(std::floor(static_cast<long double>(qty) * price * 100 + 1e-9L));
            if (expect != total) throw Refuse{"1316", "total is not qty x unitPrice for line " + std::to_string(i)};
        } else if (total >= 0) {
            throw Refuse{"99", "a discount line's total must be negative"};
        }
        tax_sum += tax;
        gross_sum += total;
    }
    const json& taxes = need(body, "taxDetails");
    if (kind == "1" && (!taxes.is_array() || taxes.empty())) throw Refuse{"99", "taxDetails is empty"};
    for (const auto& t : taxes) {
        required(t, "taxCategoryCode");
        if (cents(str(t, "netAmount"), "netAmount") + cents(str(t, "taxAmount"), "taxAmount") !=
            cents(str(t, "grossAmount"), "grossAmount"))
            throw Refuse{"1342", "net + tax is not gross in taxDetails"};
    }
    if (cents(str(summary, "taxAmount"), "taxAmount") != tax_sum) throw Refuse{"1344", "summary taxAmount is not the rows' sum"};
    if (cents(str(summary, "grossAmount"), "grossAmount") != gross_sum) throw Refuse{"1345", "summary grossAmount is not the rows' sum"};
    if (str(summary, "itemCount") != std::to_string(items)) throw Refuse{"1304", "itemCount is wrong"};
    long long paid = 0;
    for (const auto& p : need(body, "payWay")) {
        required(p, "paymentMode");
        paid += cents(str(p, "paymentAmount"), "paymentAmount");
    }
    if (paid != gross_sum) throw Refuse{"99", "payWay does not add up to the gross amount"};
    if (str(seller, "isCheckReferenceNo") == "1")
        for (const auto& i : invoices_)
            if (i.reference == ref) throw Refuse{"2254", "The seller's reference number already exists!"};
    Invoice inv{digits(18), "3220" + digits(8), digits(20), ref, ura_now(0, true), money(gross_sum), "1", "", body};
    inv.upload.erase("__global");
    invoices_.push_back(inv);
    json summary_out = {{"grossAmount", money(gross_sum)}, {"qrCode", ""}};
    if (qr_in_reply_) summary_out["qrCode"] = "https://qr.stand-in.test/" + inv.fdn;
    return {{"basicInformation", {{"invoiceId", inv.id}, {"invoiceNo", inv.fdn}, {"antifakeCode", inv.code},
                                  {"issuedDate", inv.issued}}},
            {"summary", summary_out}};
}

json StandInUra::apply(const json& body) {
    std::string ori_id = required(body, "oriInvoiceId", "1400");
    std::string ori_no = required(body, "oriInvoiceNo", "1400");
    const Invoice* original = nullptr;
    for (const auto& i : invoices_)
        if (i.id == ori_id && i.fdn == ori_no) original = &i;
    if (!original) throw Refuse{"1401", "The original invoice does not exist"};
    std::string reason = required(body, "reasonCode");
    if (reason < "101" || reason > "105") throw Refuse{"1402", "reasonCode must be 101 to 105"};
    if (reason == "105" && str(body, "reason").empty()) throw Refuse{"1403", "reason is required for 105"};
    if (parse_local(required(body, "applicationTime")) < 0) throw Refuse{"99", "applicationTime is not a time"};
    if (str(body, "invoiceApplyCategoryCode") != "101") throw Refuse{"99", "invoiceApplyCategoryCode must be 101"};
    if (str(body, "source") != "103") throw Refuse{"99", "source must be 103"};
    if (str(body, "currency") != str(original->upload["basicInformation"], "currency"))
        throw Refuse{"99", "currency differs from the original's"};
    long long gross = 0;
    const json& ori_goods = original->upload["goodsDetails"];
    for (const auto& g : need(body, "goodsDetails")) {
        long long total = cents(required(g, "total"), "total");
        long long tax = cents(required(g, "tax"), "tax");
        if (total >= 0 || tax > 0 || std::stod(required(g, "qty")) >= 0)
            throw Refuse{"1434", "qty, total and tax of a credit note must be negative"};
        size_t order = std::stoul(required(g, "orderNumber"));
        if (order >= ori_goods.size() || str(ori_goods[order], "itemCode") != str(g, "itemCode") ||
            str(ori_goods[order], "unitPrice") != str(g, "unitPrice"))
            throw Refuse{"1440", "the line does not match the original's line " + std::to_string(order)};
        gross += total;
    }
    if (cents(str(need(body, "summary"), "grossAmount"), "grossAmount") != gross)
        throw Refuse{"1345", "summary grossAmount is not the rows' sum"};
    long long credited = 0;
    for (const auto& a : applications_)
        if (a.ori_invoice_no == ori_no && a.status != "103") credited += cents(a.gross, "gross");
    if (-(credited + gross) > cents(original->gross, "gross"))
        throw Refuse{"1460", "The credit exceeds what remains of the invoice"};
    Application a{"2" + digits(14), ori_id, ori_no, str(body, "sellersReferenceNo"), money(gross), "102", "", body};
    applications_.push_back(a);
    return {{"referenceNo", a.reference}};
}

}  // namespace testing_support
