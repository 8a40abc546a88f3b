// SPDX-License-Identifier: MIT
#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made for this test run. The
// authority is trusted by the web sessions testWebSession() makes. Beside
// the good certificate lie the ones a client must refuse: expired and for another host (signed by
// the same authority), and one of an authority nobody trusts.

#include <memory>
#include <string>

namespace qs {
class WebSession;
}

namespace qs::test {

struct TestCertificates {
    std::string folder;
    std::string authority; // PEM, trusted by testWebSession()
    std::string serverCertificate;
    std::string serverKey;
    std::string expiredCertificate;   // for serverKey, signed by the authority
    std::string wrongHostCertificate; // for serverKey, signed by the authority
    std::string foreignCertificate;   // signed by an authority of its own
    std::string foreignKey;
};

// Made on first use; the files live until the process ends.
const TestCertificates& testCertificates();

// A web session of its own (an empty cookie store) that trusts the run's authority besides the
// system's.
std::shared_ptr<WebSession> testWebSession();

} // namespace qs::test
