// SPDX-License-Identifier: MIT
#include "test_certificates.h"

#include "tools/services/test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qs::test {
namespace {

// The local services' own authority and certificate, written where the tests' servers and
// QINGSUO_CA_FILE can name them.
TestCertificates make() {
    // An empty authority PEM counts as failure and throws, so callers never get paths to files
    // with no certificate in them.
    services::TlsIdentity identity = services::makeTestCertificates();
    if (identity.caPem.empty()) throw std::runtime_error("no test certificates could be made");
    // mkdtemp rewrites the six X's in place, so the template must be a writable array, and the
    // folder name is read back from it after the call.
    char folderTemplate[] = "/tmp/qingsuo-web-tls-XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("no temporary folder");
    TestCertificates c;
    c.folder = folderTemplate;
    c.authority = c.folder + "/ca.pem";
    c.serverCertificate = c.folder + "/server.pem";
    c.serverKey = c.folder + "/server.key";
    // Each ofstream is a temporary, flushed and closed at the end of its own statement, so all
    // three files are complete before make returns; write errors are not checked.
    std::ofstream(c.authority) << identity.caPem;
    std::ofstream(c.serverCertificate) << identity.certPem;
    std::ofstream(c.serverKey) << identity.keyPem;
    return c;
}

} // namespace

const TestCertificates& testCertificates() {
    struct Made {
        TestCertificates files = make();
        ~Made() {
            std::error_code ignored;
            std::filesystem::remove_all(files.folder, ignored);
        }
    };
    // The function-local static is built once, on the first call, with thread-safe initialisation;
    // its destructor runs at process exit and removes the whole folder, with any error dropped
    // through the error_code.
    static const Made made;
    return made.files;
}

} // namespace qs::test
