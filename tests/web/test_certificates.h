// SPDX-License-Identifier: MIT
#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made for this test run. The
// authority is handed to the program through QINGSUO_CA_FILE before curl is first used.

#include <string>

namespace qs::test {

struct TestCertificates {
    std::string folder;
    std::string authority; // PEM, trusted through QINGSUO_CA_FILE
    std::string serverCertificate;
    std::string serverKey;
};

// Made on first use; the files live until the process ends.
const TestCertificates& testCertificates();

} // namespace qs::test
