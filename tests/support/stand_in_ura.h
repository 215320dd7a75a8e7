// A stand-in for URA's system-to-system interface, served by the tests' HTTPS server: the
// envelope with its signatures and encryption, the clock check, the key exchange, sign-in,
// invoice upload, look-ups and credit note applications, with URA's checks and return codes,
// and the faults a real link shows (a lost reply, a slow one, an expired key, a clock off).
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "https_server.h"

namespace testing_support {

// An RSA key and a certificate of it, as PEM.
struct RsaIdentity {
    std::string key_pem;
    std::string cert_pem;
};
RsaIdentity make_rsa_identity(const std::string& common_name, int valid_days = 365);
// The identity as a PKCS#12 file's bytes, protected by `password`.
std::string pkcs12_of(const RsaIdentity& id, const std::string& password);
// The key alone as PEM encrypted with `password`.
std::string encrypted_key_pem(const RsaIdentity& id, const std::string& password);

class StandInUra {
public:
    // `client_cert_pem`: the certificate URA holds for the device's registration.
    explicit StandInUra(std::string client_cert_pem);
    Handler handler();
    const std::string& cert_pem() const { return self_.cert_pem; }

    struct Invoice {
        std::string id, fdn, code, reference, issued, gross, type = "1", ori_invoice_no;
        nlohmann::json upload;
    };
    struct Application {
        std::string reference, ori_invoice_id, ori_invoice_no, sellers_reference, gross;
        std::string status = "102";  // 101 approved, 102 submitted, 103 rejected
        std::string fdn;
        nlohmann::json upload;
    };
    // What URA holds, and the interface codes it was called with in order.
    std::vector<Invoice> invoices() const;
    std::vector<Application> applications() const;
    std::vector<std::string> calls() const;
    std::string last_refusal() const;  // "code: text" of the last refusal
    void approve(const std::string& reference);
    void reject(const std::string& reference);

    // Faults, each for the next request of that kind.
    void lose_next_reply(const std::string& interface_code);  // acts, then the reply is lost
    void slow_next_reply(const std::string& interface_code, int seconds);  // acts, answers late
    void refuse_next(const std::string& interface_code, const std::string& code, const std::string& text);
    void expire_key();  // the next encrypted call is refused with 402
    void set_clock_offset_minutes(int minutes);  // URA's clock against the engine's
    void set_qr_in_reply(bool on);  // T109 returns summary.qrCode
    void set_zip_replies(bool on);  // encrypted replies are gzip-compressed first (zipCode 1)
    void sign_with_other_key();  // replies signed by a key that is not URA's certificate's

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    nlohmann::json answer(const std::string& code, const nlohmann::json& body);
    nlohmann::json upload(const nlohmann::json& body, const nlohmann::json& global);
    nlohmann::json apply(const nlohmann::json& body);

    mutable std::mutex mutex_;
    RsaIdentity self_;
    RsaIdentity impostor_;
    std::string client_cert_pem_;
    std::string aes_key_;
    bool key_expired_ = false;
    bool impostor_signs_ = false;
    bool qr_in_reply_ = false;
    bool zip_ = false;
    int clock_offset_ = 0;
    std::map<std::string, int> lose_, slow_;
    std::map<std::string, std::pair<std::string, std::string>> refuse_;
    std::vector<Invoice> invoices_;
    std::vector<Application> applications_;
    std::vector<std::string> calls_;
    std::string last_refusal_;
    int serial_ = 0;
};

}  // namespace testing_support
