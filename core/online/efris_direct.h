// Fiscalising directly with URA (system-to-system): what the direct mode's files share.
// Cryptography goes through libcrypto, opened on first use; the envelope and session, the
// payloads and the queue each live in their own file.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "quorvel.h"

namespace core::efris {

using ojson = nlohmann::ordered_json;

// ---- cryptography (efris_direct_crypto.cpp)

std::string base64(const std::string& bytes);
// Raises core::Error naming `what` when the text is not Base64.
std::string unbase64(const std::string& text, const std::string& what);
// AES in ECB mode with PKCS#7 padding; the key's length (16, 24 or 32 bytes) picks the size.
std::string aes_encrypt(const std::string& key, const std::string& plain);
std::string aes_decrypt(const std::string& key, const std::string& cipher);
// The registration's key and certificate as PEM texts (the key unencrypted: it is kept only
// in the credential store).
struct KeyPair {
    std::string key_pem;
    std::string cert_pem;
};
// Reads a PKCS#12 file, or PEM text holding the key (optionally encrypted) and the
// certificate (or the certificate in `cert_bytes`); refuses a key that is not RSA or does not
// belong to the certificate.
KeyPair read_key_file(const std::string& bytes, const std::string& password,
                      const std::string& cert_bytes);
struct CertInfo {
    std::string subject;  // one line, RFC 2253
    std::string expires;  // "YYYY-MM-DD HH:MM:SS" UTC
};
CertInfo cert_info(const std::string& cert_pem);
// RSA-SHA1 of `data` with the PEM private key, and its check with the PEM certificate's key.
std::string sign_sha1(const std::string& key_pem, const std::string& data);
bool verify_sha1(const std::string& cert_pem, const std::string& data, const std::string& signature);
// RSA (PKCS#1 v1.5) decryption with the PEM private key.
std::string rsa_decrypt(const std::string& key_pem, const std::string& cipher);
// A random 32-hex-digit exchange id.
std::string exchange_id();
// The gzip or zlib data inflated.
std::string gunzip(const std::string& bytes);

// ---- settings (efris_direct_config.cpp)

struct Settings {
    std::string server_url;
    std::string device_no;
    std::string tin;
    std::string brn;
    KeyPair key;
    std::string ura_cert_pem;  // empty: reply signatures cannot be checked
};
// The direct mode's settings with the key from the credential store; refuses (naming what to
// set) when the address, device, TIN or key is missing.
Settings settings();

// ---- the session (efris_direct_session.cpp)

// URA answered with a code other than "00".
struct Refused : Error {
    Refused(std::string code, std::string text);
    std::string code, text;
};
// No usable reply came (not reachable, timed out, not an envelope): URA may or may not
// have acted on the request.
struct NoReply : Error {
    using Error::Error;
};
// URA's code and text with what the user can do about it.
std::string message_for(const std::string& code, const std::string& text);

class Session {
  public:
    Session(Settings settings, int timeout);
    // Checks the clock (T101), takes a symmetric key (T104) and signs in (T103).
    void open();
    // One encrypted call; the reply's decrypted content (null when it has none). A key
    // refused as missing or expired is exchanged once and the call sent again; a clock
    // refused as off is checked again (T101) and the call sent again once it is within the
    // limit.
    nlohmann::json call(const std::string& code, const ojson& body);
    const std::string& qr_base() const { return qr_base_; }
    const Settings& config() const { return settings_; }

  private:
    nlohmann::json exchange(const std::string& code, const ojson* body, bool encrypted);
    void check_clock();
    void take_key();
    Settings settings_;
    int timeout_;
    std::string aes_key_;
    std::string qr_base_;
    std::string taxpayer_id_;
};

// URA's "dd/MM/yyyy HH:mm:ss" (or "yyyy-MM-dd HH:mm:ss") as "YYYY-MM-DD HH:MM:SS".
std::string ura_time(const std::string& text);
// The local clock as URA writes it in requests.
std::string request_time();

// ---- payloads (efris_direct_payload.cpp)

struct Payload {
    ojson body;
    std::string reference;  // the seller's reference: the document's number
    std::string issued_at;  // "YYYY-MM-DD HH:MM:SS"
};
// T109 of an invoice, built from its lines; refuses (with the field to correct) what URA
// would refuse.
Payload invoice_payload(Id doc_id, const Settings& settings, const std::string& issued_at);
// T110 of a credit note against the original's URA invoice id and fiscal number.
Payload credit_note_payload(Id note_id, const Settings& settings, const std::string& ori_invoice_id,
                            const std::string& ori_invoice_no);
// CREDIT_REASONS' URA reason codes, 101 to 105.
std::string reason_code(const std::string& reason);

// Amounts as URA writes them: two decimals, "-" before a negative.
std::string amount(Money m);

}  // namespace core::efris
