// SPDX-License-Identifier: MIT
#include "tests/support/test_certificates.h"

#include "platform/curl_session.h"
#include "tools/services/test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qs::test {
namespace {

// The local services' own authority and certificate, written where the tests' servers and
// the tests' web sessions can name them.
TestCertificates make() {
    using services::CertificateFlaw;
    // The first identity's authority signs the good, expired and wrong-host certificates. The
    // second identity comes from a separate call, so its foreign certificate chains to an
    // authority the test sessions do not trust.
    services::TlsIdentity identity = services::makeTestCertificates();
    services::TlsIdentity foreign = services::makeTestCertificates();
    const std::string expired = services::flawedServerCertificate(identity, CertificateFlaw::Expired);
    const std::string wrongHost = services::flawedServerCertificate(identity, CertificateFlaw::WrongHost);
    // An empty PEM means a certificate could not be made, so the run stops here rather than
    // serving empty files.
    if (identity.caPem.empty() || foreign.caPem.empty() || expired.empty() || wrongHost.empty())
        throw std::runtime_error("no test certificates could be made");
    char folderTemplate[] = "/tmp/qingsuo-web-tls-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so folderTemplate then holds the new folder's path.
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("no temporary folder");
    TestCertificates c;
    c.folder = folderTemplate;
    c.authority = c.folder + "/ca.pem";
    c.serverCertificate = c.folder + "/server.pem";
    c.serverKey = c.folder + "/server.key";
    std::ofstream(c.authority) << identity.caPem;
    std::ofstream(c.serverCertificate) << identity.certPem;
    std::ofstream(c.serverKey) << identity.keyPem;
    c.expiredCertificate = c.folder + "/expired.pem";
    c.wrongHostCertificate = c.folder + "/wrong-host.pem";
    c.foreignCertificate = c.folder + "/foreign.pem";
    c.foreignKey = c.folder + "/foreign.key";
    std::ofstream(c.expiredCertificate) << expired;
    std::ofstream(c.wrongHostCertificate) << wrongHost;
    std::ofstream(c.foreignCertificate) << foreign.certPem;
    std::ofstream(c.foreignKey) << foreign.keyPem;
    return c;
}

} // namespace

// Each call makes a new session with its own cookie store. The first call also creates the
// certificate files.
std::shared_ptr<WebSession> testWebSession() {
    return std::make_shared<WebSession>(testCertificates().authority);
}

const TestCertificates& testCertificates() {
    // Made removes the folder when the static is destroyed at process exit, ignoring any errors.
    struct Made {
        TestCertificates files = make();
        ~Made() {
            std::error_code ignored;
            std::filesystem::remove_all(files.folder, ignored);
        }
    };
    // The static is made once, thread-safely, on the first call; if make throws, the next call
    // tries again.
    static const Made made;
    return made.files;
}

} // namespace qs::test
