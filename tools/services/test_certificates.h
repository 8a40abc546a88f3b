// SPDX-License-Identifier: MIT
#pragma once
// A certificate authority of our own and a server certificate it signed for 127.0.0.1 and
// localhost, made fresh in memory, so the local HTTPS services can be trusted through
// QINGSUO_CA_FILE without touching the system's store.

#include <string>

namespace qs::services {

struct TlsIdentity {
    std::string caPem;   // the authority's certificate: what a client adds to its trusted CAs
    std::string certPem; // the server certificate
    std::string keyPem;  // the server's private key
};

// Empty fields when OpenSSL failed.
TlsIdentity makeTestCertificates();

} // namespace qs::services
