// The direct mode's cryptography: AES content encryption, RSA-SHA1 signatures, the RSA
// key exchange and the registration's key file, through libcrypto opened on first use.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sodium.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "base/dynload.h"
#include "online/efris_direct.h"

namespace core::efris {

namespace {

#define EFRIS_CRYPTO(X)                                                                         \
    X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_aes_128_ecb) X(EVP_aes_192_ecb)          \
    X(EVP_aes_256_ecb) X(EVP_CipherInit_ex) X(EVP_CipherUpdate) X(EVP_CipherFinal_ex)           \
    X(BIO_new) X(BIO_s_mem)                                                                     \
    X(BIO_new_mem_buf) X(BIO_free) X(BIO_ctrl) X(PEM_read_bio_PrivateKey) X(PEM_read_bio_X509)  \
    X(PEM_write_bio_PrivateKey) X(PEM_write_bio_X509) X(d2i_PKCS12_bio) X(PKCS12_parse)         \
    X(PKCS12_free) X(EVP_PKEY_free) X(EVP_PKEY_get_base_id) X(X509_free)                        \
    X(X509_check_private_key) X(X509_get0_pubkey) X(X509_get_subject_name) X(X509_NAME_print_ex) \
    X(X509_get0_notAfter) X(ASN1_TIME_to_tm) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_sha1)   \
    X(EVP_DigestSignInit) X(EVP_DigestSign) X(EVP_DigestVerifyInit) X(EVP_DigestVerify)         \
    X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_free) X(EVP_PKEY_decrypt_init)                           \
    X(EVP_PKEY_CTX_set_rsa_padding) X(EVP_PKEY_decrypt) X(ERR_clear_error)

struct Api {
#define FIELD(name) decltype(&::name) name;
    EFRIS_CRYPTO(FIELD)
#undef FIELD
};

const Api& api() {
#ifdef QUORVEL_LINK_DIRECT
    static const Api a = {
#define ADDRESS(name) &::name,
        EFRIS_CRYPTO(ADDRESS)
#undef ADDRESS
    };
#else
    static dyn::Library lib({"libcrypto.so.3"}, "cryptography library libcrypto");
    static const Api a = [] {
        Api out{};
#define LOOKUP(name) out.name = reinterpret_cast<decltype(out.name)>(lib.symbol(#name));
        EFRIS_CRYPTO(LOOKUP)
#undef LOOKUP
        return out;
    }();
#endif
    return a;
}

struct BioFree {
    void operator()(BIO* b) const { api().BIO_free(b); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { api().EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { api().X509_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { api().EVP_CIPHER_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { api().EVP_MD_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { api().EVP_PKEY_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Bio reading(const std::string& bytes) {
    Bio b(api().BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!b) throw Error("The cryptography library could not start.");
    return b;
}

std::string drained(BIO* b) {
    char* data = nullptr;
    long n = api().BIO_ctrl(b, BIO_CTRL_INFO, 0, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

Key private_key(const std::string& pem, const char* password = "") {
    api().ERR_clear_error();
    Bio b = reading(pem);
    Key k(api().PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, const_cast<char*>(password)));
    return k;
}

Cert certificate(const std::string& pem) {
    Bio b = reading(pem);
    return Cert(api().PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
}

std::string pem_of(EVP_PKEY* key) {
    Bio b(api().BIO_new(api().BIO_s_mem()));
    if (!b || !api().PEM_write_bio_PrivateKey(b.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        throw Error("The key could not be written.");
    return drained(b.get());
}

std::string pem_of(X509* cert) {
    Bio b(api().BIO_new(api().BIO_s_mem()));
    if (!b || !api().PEM_write_bio_X509(b.get(), cert))
        throw Error("The certificate could not be written.");
    return drained(b.get());
}

const EVP_CIPHER* aes_for(const std::string& key) {
    switch (key.size()) {
    case 16: return api().EVP_aes_128_ecb();
    case 24: return api().EVP_aes_192_ecb();
    case 32: return api().EVP_aes_256_ecb();
    default:
        throw Error("URA's symmetric key has " + std::to_string(key.size()) +
                    " bytes; 16, 24 or 32 were expected.");
    }
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool is_rsa(EVP_PKEY* k) { return api().EVP_PKEY_get_base_id(k) == EVP_PKEY_RSA; }

}  // namespace

std::string base64(const std::string& in) {
    std::string out(sodium_base64_encoded_len(in.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes(in), in.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::string unbase64(const std::string& text, const std::string& what) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), " \r\n", &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw Error(what + " is not Base64 text.");
    out.resize(n);
    return out;
}

namespace {

// One pass of AES-ECB with PKCS#7 padding either way; nothing when the data does not decrypt.
std::optional<std::string> aes(const std::string& key, const std::string& in, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> c(api().EVP_CIPHER_CTX_new());
    std::string out(in.size() + 32, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!c || !api().EVP_CipherInit_ex(c.get(), aes_for(key), nullptr, bytes(key), nullptr, encrypt ? 1 : 0) ||
        !api().EVP_CipherUpdate(c.get(), o, &n, bytes(in), static_cast<int>(in.size())) ||
        !api().EVP_CipherFinal_ex(c.get(), o + n, &tail))
        return std::nullopt;
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

}  // namespace

std::string aes_encrypt(const std::string& key, const std::string& plain) {
    auto out = aes(key, plain, true);
    if (!out) throw Error("The request could not be encrypted.");
    return *out;
}

std::string aes_decrypt(const std::string& key, const std::string& cipher) {
    auto out = aes(key, cipher, false);
    if (!out) throw Error("URA's reply could not be decrypted with the session's key.");
    return *out;
}

KeyPair read_key_file(const std::string& file, const std::string& password,
                      const std::string& cert_bytes) {
    api().ERR_clear_error();
    Key key;
    Cert cert;
    if (file.find("-----BEGIN") == std::string::npos) {  // PKCS#12
        Bio b = reading(file);
        std::unique_ptr<PKCS12, void (*)(PKCS12*)> p12(api().d2i_PKCS12_bio(b.get(), nullptr),
                                                       api().PKCS12_free);
        if (!p12) throw Error("The key file is neither a PKCS#12 (.p12, .pfx) file nor PEM text.");
        EVP_PKEY* k = nullptr;
        X509* c = nullptr;
        if (!api().PKCS12_parse(p12.get(), password.c_str(), &k, &c, nullptr))
            throw Error("The key file could not be opened: check its password.");
        key.reset(k);
        cert.reset(c);
    } else {
        key = private_key(file, password.c_str());
        if (!key)
            throw Error("The key file holds no private key that opens with this password.");
        cert = certificate(file);
    }
    if (!cert && !cert_bytes.empty()) cert = certificate(cert_bytes);
    if (!cert) throw Error("No certificate was found: give the certificate file issued with the key.");
    if (!key) throw Error("The key file holds no private key.");
    if (!is_rsa(key.get())) throw Error("The key is not an RSA key, which URA's key exchange needs.");
    if (!api().X509_check_private_key(cert.get(), key.get()))
        throw Error("The certificate does not belong to the private key.");
    return {pem_of(key.get()), pem_of(cert.get())};
}

CertInfo cert_info(const std::string& cert_pem) {
    Cert cert = certificate(cert_pem);
    if (!cert) throw Error("The certificate cannot be read.");
    CertInfo info;
    Bio b(api().BIO_new(api().BIO_s_mem()));
    api().X509_NAME_print_ex(b.get(), api().X509_get_subject_name(cert.get()), 0, XN_FLAG_RFC2253);
    info.subject = drained(b.get());
    std::tm tm{};
    if (api().ASN1_TIME_to_tm(api().X509_get0_notAfter(cert.get()), &tm)) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        info.expires = text;
    }
    return info;
}

std::string sign_sha1(const std::string& key_pem, const std::string& data) {
    Key key = private_key(key_pem);
    std::unique_ptr<EVP_MD_CTX, MdFree> md(api().EVP_MD_CTX_new());
    size_t n = 0;
    if (!key || !md || api().EVP_DigestSignInit(md.get(), nullptr, api().EVP_sha1(), nullptr, key.get()) != 1 ||
        api().EVP_DigestSign(md.get(), nullptr, &n, bytes(data), data.size()) != 1)
        throw Error("The request could not be signed with the saved key.");
    std::string sig(n, '\0');
    if (api().EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &n, bytes(data),
                             data.size()) != 1)
        throw Error("The request could not be signed with the saved key.");
    sig.resize(n);
    return sig;
}

bool verify_sha1(const std::string& cert_pem, const std::string& data, const std::string& signature) {
    Cert cert = certificate(cert_pem);
    if (!cert) return false;
    std::unique_ptr<EVP_MD_CTX, MdFree> md(api().EVP_MD_CTX_new());
    EVP_PKEY* pub = api().X509_get0_pubkey(cert.get());
    bool ok = md && pub &&
              api().EVP_DigestVerifyInit(md.get(), nullptr, api().EVP_sha1(), nullptr, pub) == 1 &&
              api().EVP_DigestVerify(md.get(), bytes(signature), signature.size(), bytes(data),
                                     data.size()) == 1;
    api().ERR_clear_error();
    return ok;
}

std::string rsa_decrypt(const std::string& key_pem, const std::string& cipher) {
    Key key = private_key(key_pem);
    if (!key) throw Error("The saved key cannot be read.");
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> c(api().EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t n = 0;
    if (!c || api().EVP_PKEY_decrypt_init(c.get()) != 1 ||
        api().EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING) != 1 ||
        api().EVP_PKEY_decrypt(c.get(), nullptr, &n, bytes(cipher), cipher.size()) != 1)
        throw Error("URA's symmetric key could not be decrypted with the saved key.");
    std::string out(n, '\0');
    if (api().EVP_PKEY_decrypt(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                               bytes(cipher), cipher.size()) != 1) {
        api().ERR_clear_error();
        throw Error("URA's symmetric key could not be decrypted with the saved key: was it "
                    "issued for this key?");
    }
    out.resize(n);
    return out;
}

std::string exchange_id() {
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

std::string gunzip(const std::string& in) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) throw Error("The reply could not be unpacked.");
    std::string out;
    char buf[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw Error("URA's compressed reply is damaged.");
    return out;
}

}  // namespace core::efris
