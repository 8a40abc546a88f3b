// SPDX-License-Identifier: MIT
#include "tools/services/test_certificates.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace qs::services {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Makes a fresh EC key on the P-256 curve; the Key holds null when OpenSSL fails, which
// makeTestCertificates checks before using either key.
Key newKey() {
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

// Adds one X509v3 extension written in OpenSSL's config-string form, such as "critical,CA:TRUE".
// The context names `issuer`, so "keyid:always" can copy that certificate's subject key
// identifier. It returns false when the string does not parse or the add fails.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext takes its own copy, so the extension is freed here whether or not the add
    // succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// What a certificate says of itself beyond its key: its name, its hosts and when it is valid, in
// seconds from now.
struct Subject {
    const char* commonName;
    // Read only in the branch for an issued certificate, so the authority's certificate carries no
    // subjectAltName.
    const char* altNames = "IP:127.0.0.1,DNS:localhost"; // for a server certificate
    // An hour in the past, so a client whose clock lags by up to an hour already sees the
    // certificate as valid.
    long validFrom = -3600;
    // One year: 60 * 60 * 24 * 365 = 31,536,000 seconds from now.
    long validTo = 60L * 60 * 24 * 365;
};

// A certificate for `subjectKey`, signed by `issuerKey` (itself when the issuer is null: the
// authority).
Certificate makeCertificate(EVP_PKEY* subjectKey, const Subject& subject, X509* issuer, EVP_PKEY* issuerKey,
                            long serial) {
    // Builds, extends and signs the certificate. Any failed step leaves an empty pointer, which
    // callers test before use.
    Certificate cert(X509_new(), X509_free);
    if (!cert) return cert;
    X509* c = cert.get();
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), subject.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(c), subject.validTo);
    X509_set_pubkey(c, subjectKey);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("qingsuo local services"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(subject.commonName), -1, -1, 0);
    // With no issuer, the certificate is self-signed and names itself as issuer.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : c;
    // The subject key identifier must be added before the authority key identifier. For the
    // self-signed authority, `signer` is the certificate itself, so "keyid:always" can only read
    // the identifier that the first call has just added.
    bool ok = addExtension(c, signer, NID_subject_key_identifier, "hash") &&
              addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    // The authority may sign other certificates. The server certificate may not, is limited to
    // server authentication, and names its hosts through altNames.
    if (!issuer) {
        ok = ok && addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(c, signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(c, signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(c, signer, NID_subject_alt_name, subject.altNames);
    }
    // Signing comes last because any later change to the certificate would void the signature. A
    // failed extension or signature drops the certificate.
    if (!ok || X509_sign(c, issuerKey, EVP_sha256()) == 0) cert.reset();
    return cert;
}

// Writes `object` into a memory BIO through `write` and copies the text out. The result is an
// empty string when the write fails.
std::string pem(int (*write)(BIO*, void*), void* object) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (write(bio, object) == 1) {
        char* data = nullptr;
        // `data` points into the BIO's own buffer, so it is copied into `text` before BIO_free
        // releases it.
        long n = BIO_get_mem_data(bio, &data);
        text.assign(data, static_cast<std::size_t>(n));
    }
    BIO_free(bio);
    return text;
}

// These adapters give pem one function-pointer type for both objects.
int writeCertificate(BIO* bio, void* cert) {
    return PEM_write_bio_X509(bio, static_cast<X509*>(cert));
}
int writeKey(BIO* bio, void* key) {
    // The null cipher and password arguments write the key unencrypted, so readKey needs no
    // passphrase.
    return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr, nullptr);
}

// Parses the first PEM certificate in `text`; the result holds null when none parses.
Certificate readCertificate(const std::string& text) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    Certificate cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr), X509_free);
    BIO_free(bio);
    return cert;
}

Key readKey(const std::string& text) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), EVP_PKEY_free);
    BIO_free(bio);
    return key;
}

} // namespace

// Makes two keys, a self-signed authority with serial 1, and a server certificate with serial 2
// signed by the authority's key. A failure at any step returns a TlsIdentity whose fields are all
// empty. The braces fill the fields in declaration order: caPem, certPem, keyPem, caKeyPem.
TlsIdentity makeTestCertificates() {
    Key caKey = newKey();
    Key serverKey = newKey();
    if (!caKey || !serverKey) return {};
    Certificate ca = makeCertificate(caKey.get(), {"qingsuo local test authority"}, nullptr, caKey.get(), 1);
    if (!ca) return {};
    Certificate server = makeCertificate(serverKey.get(), {"127.0.0.1"}, ca.get(), caKey.get(), 2);
    if (!server) return {};
    return {pem(writeCertificate, ca.get()), pem(writeCertificate, server.get()),
            pem(writeKey, serverKey.get()), pem(writeKey, caKey.get())};
}

// Works from the PEM text alone, so any identity made earlier can be reused. The server key stays
// the same, so only the certificate differs from the good one.
std::string flawedServerCertificate(const TlsIdentity& identity, CertificateFlaw flaw) {
    Certificate ca = readCertificate(identity.caPem);
    Key caKey = readKey(identity.caKeyPem);
    Key serverKey = readKey(identity.keyPem);
    if (!ca || !caKey || !serverKey) return {};
    Subject subject{"127.0.0.1"};
    if (flaw == CertificateFlaw::Expired) {
        // Valid from two days ago (-172,800 s) until one day ago (-86,400 s).
        subject.validFrom = -2L * 60 * 60 * 24;
        subject.validTo = -60L * 60 * 24;
    } else {
        subject.commonName = "wrong.example";
        subject.altNames = "DNS:wrong.example";
    }
    Certificate server = makeCertificate(serverKey.get(), subject, ca.get(), caKey.get(),
                                         flaw == CertificateFlaw::Expired ? 3 : 4);
    return server ? pem(writeCertificate, server.get()) : std::string();
}

} // namespace qs::services
