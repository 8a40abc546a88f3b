// SPDX-License-Identifier: MIT
#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made for this test run. The
// authority is handed to the program through QINGSUO_CA_FILE before curl is first used. Beside
// the good certificate lie the ones a client must refuse: expired and for another host (signed by
// the same authority), and one of an authority nobody trusts.

#include <string>

namespace qs::test {

struct TestCertificates {
    std::string folder;
    std::string authority; // PEM, trusted through QINGSUO_CA_FILE
    std::string serverCertificate;
    std::string serverKey;
    std::string expiredCertificate;   // for serverKey, signed by the authority
    std::string wrongHostCertificate; // for serverKey, signed by the authority
    std::string foreignCertificate;   // signed by an authority of its own
    std::string foreignKey;
};

// Made on first use; the files live until the process ends.
const TestCertificates& testCertificates();

// Makes this process trust the run's authority (QINGSUO_CA_FILE). Call it before curl is first
// used: that is when the program reads the file.
void trustTestCertificates();

} // namespace qs::test
