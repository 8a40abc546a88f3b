// SPDX-License-Identifier: MIT
// qingsuo-services as ./run and the end-to-end tests start it: the extra torrent sites' ports in
// the ready line, their fault options, and a fault it does not know refused.

#include "platform/codepage.h"
#include "tests/support/temp_folder.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The host:port the ready line gives for `name`.
std::string hostIn(const std::string& ready, const std::string& name) {
    // The leading space and the trailing '=' make the match a whole name, so one name cannot match
    // the tail of a longer one.
    const std::size_t at = ready.find(" " + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 2;
    return ready.substr(start, ready.find_first_of(" \n", start) - start);
}

// Splits "host:port" at the first colon and makes an HTTPS GET that verifies the server
// certificate against the CA file the services wrote. A result with a response therefore means the
// TLS handshake succeeded.
httplib::Result get(const std::string& host, const std::string& path, const fs::path& caFile) {
    const std::size_t colon = host.find(':');
    httplib::SSLClient client(host.substr(0, colon), std::stoi(host.substr(colon + 1)));
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    return client.Get(path);
}

TEST(ServicesTool, TheExtraSitesTakeFreePortsBesideTheTorrentSiteAndPlayTheirFaults) {
    test::TempFolder folder;
    const fs::path ready = folder.path() / "ready";
    const fs::path ca = folder.path() / "ca.pem";
    QProcess services;
    services.start(QStringLiteral(QINGSUO_SERVICES_TOOL),
                   {"--records", "20", "--update-port", "0", "--share-port", "0", "--torrent-port", "0",
                    "--site-b-fault", "429", "--site-c-fault", "captcha", "--ca-out",
                    QString::fromStdString(ca.string()), "--ready-file",
                    QString::fromStdString(ready.string())});
    ASSERT_TRUE(services.waitForStarted());
    // Polls every 25 ms for at most 1200 rounds, about 30 seconds, until the ready file exists. It
    // stops early if the services process is no longer running.
    for (int i = 0; i < 1200 && !fs::exists(ready) && services.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string line = test::readWholeFile(ready);
    // An empty line means the services never became ready; their error output is shown in the
    // failure message.
    ASSERT_FALSE(line.empty()) << services.readAllStandardError().toStdString();

    std::set<std::string> hosts;
    for (const char* name : {"update", "share", "torrent", "site-b", "site-c", "site-c-refusing"}) {
        const std::string host = hostIn(line, name);
        EXPECT_EQ(host.rfind("127.0.0.1:", 0), 0u) << name << " in " << line;
        // Free ports: none of the defaults, which another copy of the services may hold.
        for (const char* taken : {":18445", ":18446", ":18447"}) EXPECT_NE(host.substr(9), taken) << name;
        hosts.insert(host);
    }
    // Six distinct host:port values mean no two sites share a port.
    EXPECT_EQ(hosts.size(), 6u) << line;

    const auto fromB = get(hostIn(line, "site-b"), "/torrents?search=QS-1", ca);
    ASSERT_TRUE(fromB);
    EXPECT_EQ(fromB->status, 429);
    const auto fromC = get(hostIn(line, "site-c"), "/cgi-bin/find?kw=QS-1", ca);
    ASSERT_TRUE(fromC);
    EXPECT_EQ(fromC->status, 200);
    EXPECT_NE(fromC->body.find(gbk("请输入验证码")), std::string::npos);
    const auto refused = get(hostIn(line, "site-c-refusing"), "/cgi-bin/find?kw=QS-1", ca);
    // The refusing site never accepts the connection, so the result carries no response and its
    // error is a connection error.
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::Connection);

    services.terminate();
    EXPECT_TRUE(services.waitForFinished(10000));
}

TEST(ServicesTool, AFaultItDoesNotKnowIsRefused) {
    // Each value, including the empty string, must make the tool exit at start-up with status 2
    // and the message "unknown site fault".
    for (const char* fault : {"slow", "99", "600", "4033", ""}) {
        QProcess services;
        services.start(QStringLiteral(QINGSUO_SERVICES_TOOL), {"--site-c-fault", fault});
        ASSERT_TRUE(services.waitForFinished(10000));
        EXPECT_EQ(services.exitCode(), 2) << fault;
        EXPECT_NE(services.readAllStandardError().toStdString().find("unknown site fault"), std::string::npos)
            << fault;
    }
}

} // namespace
} // namespace qs
