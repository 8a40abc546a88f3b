// SPDX-License-Identifier: MIT
#pragma once
// A certificate authority of our own and a server certificate it signed for 127.0.0.1 and
// localhost, made fresh in memory, so the local HTTPS services can be trusted through
// QINGSUO_CA_FILE without touching the system's store.

#include <string>

namespace qs::services {

struct TlsIdentity {
    std::string caPem;    // the authority's certificate: what a client adds to its trusted CAs
    std::string certPem;  // the server certificate
    std::string keyPem;   // the server's private key
    std::string caKeyPem; // the authority's private key, for signing certificates of its own
};

// Empty fields when OpenSSL failed.
TlsIdentity makeTestCertificates();

// What is wrong with a server certificate that a client must refuse although a trusted authority
// signed it.
enum class CertificateFlaw {
    Expired,   // its time ended yesterday
    WrongHost, // it names another host (wrong.example), not 127.0.0.1 or localhost
};
// A certificate for the server key of `identity`, signed by its authority, with `flaw`; empty
// when OpenSSL failed.
std::string flawedServerCertificate(const TlsIdentity& identity, CertificateFlaw flaw);

} // namespace qs::services
