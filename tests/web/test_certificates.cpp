#include "test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qs::test {
namespace {

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("certificate step failed: " + command);
}

TestCertificates make() {
    char folderTemplate[] = "/tmp/qingsuo-web-tls-XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("no temporary folder");
    TestCertificates c;
    c.folder = folderTemplate;
    c.authority = c.folder + "/ca.pem";
    c.serverCertificate = c.folder + "/server.pem";
    c.serverKey = c.folder + "/server.key";
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + ec + " -keyout " + c.folder + "/ca.key -out " + c.authority +
        " -days 2 -subj /CN=qingsuo-test-authority -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign");
    run("openssl req " + ec + " -keyout " + c.serverKey + " -out " + c.folder +
        "/server.csr -subj /CN=127.0.0.1");
    std::ofstream(c.folder + "/server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    run("openssl x509 -req -in " + c.folder + "/server.csr -CA " + c.authority + " -CAkey " + c.folder +
        "/ca.key -CAcreateserial -days 2 -extfile " + c.folder + "/server.ext -out " + c.serverCertificate);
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
    static const Made made;
    return made.files;
}

} // namespace qs::test
