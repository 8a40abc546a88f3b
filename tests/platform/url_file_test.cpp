// SPDX-License-Identifier: MIT
#include "platform/url_file.h"
#include "tests/support/local_server.h"
#include "tests/support/wire_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace qs {
namespace {

using test::LocalServer;

// Fixture: a local HTTP server with fixed routes, with the url-file limits shortened for each test
// and put back afterwards.
class UrlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The limits are read and set through free functions, so they are shared by every test;
        // the old values are kept here and restored in TearDown.
        saved_ = urlFileLimits();
        // Short limits, so the /stalled read ends by the limit within about a second instead of
        // waiting on the server.
        setUrlFileLimits({2000, 1000});
        auto& s = server_.server();
        s.Get("/i.txt",
              [](const httplib::Request&, httplib::Response& r) { r.set_content("2", "text/plain"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/html");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("server error page", "text/html");
        });
        // /hop1 redirects with httplib's default status (a 302, per the case below) to /hop2,
        // which redirects with a 301 to /i.txt.
        s.Get("/hop1", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hop2"); });
        s.Get("/hop2", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/i.txt", 301); });
        s.Get("/binary", [](const httplib::Request&, httplib::Response& r) {
            // The body holds a NUL, a CR and an LF; the length-5 constructor keeps the NUL, which
            // a plain char* constructor would stop at.
            r.set_content(std::string("a\0b\r\n", 5), "application/octet-stream");
        });
        s.Get("/headers", [](const httplib::Request& q, httplib::Response& r) {
            // Echoes the method and three headers joined by "|"; an absent header gives an empty
            // field, so no Accept-Encoding shows as a trailing "|".
            std::string seen = q.method + "|" + q.get_header_value("Cache-Control") + "|" +
                               q.get_header_value("Pragma") + "|" + q.get_header_value("Accept-Encoding");
            r.set_content(seen, "text/plain");
        });
        // Ten bytes out of a promised hundred, then the connection is dropped.
        s.Get("/dropped", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       // Any call after the first returns false, which ends the
                                       // provider, so the connection drops after 10 of the 100
                                       // promised bytes.
                                       if (offset > 0) return false;
                                       sink.write("0123456789", 10);
                                       return true;
                                   });
        });
        // Seven bytes, then nothing until the test ends.
        s.Get("/stalled", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100, "application/octet-stream",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset == 0) {
                                           sink.write("partial", 7);
                                           return true;
                                       }
                                       // Blocks until the server is released, so after "partial"
                                       // no byte arrives and the reader must end by its stall
                                       // limit.
                                       server_.waitForRelease();
                                       return false;
                                   });
        });
        // Any other path: the request line as it arrived, with the target as sent.
        s.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
            // Handlers run on the server's threads, so lines_ is only touched under linesMutex_;
            // requestLines() returns a copy under the same lock.
            std::lock_guard lock(linesMutex_);
            lines_.push_back(q.method + " " + q.target + " " + q.version);
            r.set_content("seen", "text/plain");
        });
        server_.start();
    }
    std::vector<std::string> requestLines() {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }
    void TearDown() override {
        // The server is stopped before the limits are restored.
        server_.stop();
        setUrlFileLimits(saved_);
    }

    LocalServer server_;
    UrlFileLimits saved_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

TEST_F(UrlFileTest, BodyComesBackWhateverTheStatus) {
    struct Case {
        const char* path;
        std::string body;
    };
    const Case cases[] = {
        {"/i.txt", "2"},
        {"/missing", "not here"},
        {"/broken", "server error page"},
        {"/hop1", "2"}, // two redirects followed, a 302 and a 301
        {"/binary", std::string("a\0b\r\n", 5)},
    };
    for (const auto& c : cases) EXPECT_EQ(readUrlFile(server_.url(c.path)).str(), c.body) << c.path;
}

TEST_F(UrlFileTest, SendsAPlainGetAskingForAFreshUncompressedCopy) {
    // Both cache headers come back as no-cache, and Accept-Encoding is empty, that is, not sent.
    EXPECT_EQ(readUrlFile(server_.url("/headers")).str(), "GET|no-cache|no-cache|");
}

TEST_F(UrlFileTest, NeverGoesThroughAProxyFromTheEnvironment) {
    // A proxy that does not exist: a reader that honoured it would come back empty.
    std::string dead = "http://127.0.0.1:" + std::to_string(test::closedPort());
    // The dead proxy is set under each of these names and cleared again before any expectation, so
    // later tests never see it.
    setenv("http_proxy", dead.c_str(), 1);
    setenv("HTTP_PROXY", dead.c_str(), 1);
    setenv("ALL_PROXY", dead.c_str(), 1);
    ByteString body = readUrlFile(server_.url("/i.txt"));
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(body.str(), "2");
}

TEST_F(UrlFileTest, FailuresGiveTheBytesReadSoFar) {
    struct Case {
        std::string url;
        std::string body;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(test::closedPort()) + "/i.txt", ""}, // nobody listening
        {server_.url("/dropped"), "0123456789"},
        {server_.url("/stalled"), "partial"}, // ends by the stall limit, not by the server
        {"not a url", ""},
    };
    // Each URL is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(readUrlFile(c.url).str(), c.body) << c.url;
}

TEST_F(UrlFileTest, EveryUrlGoesOutWithTheBytesCurlCannotSendEncoded) {
    // A cover URL with a space in its name is fetched, not refused.
    for (const test::WirePath& p : test::wirePaths()) {
        // Each given path must reach the catch-all route, and the last recorded request line must
        // carry the encoded form p.sent.
        EXPECT_EQ(readUrlFile(server_.url(p.given)).str(), "seen") << p.what;
        ASSERT_FALSE(requestLines().empty()) << p.what;
        EXPECT_EQ(requestLines().back(), "GET " + p.sent + " HTTP/1.1") << p.what;
    }
}

TEST_F(UrlFileTest, AUrlWithALineBreakIsNeverSent) {
    // Every refused path reads as empty, and none may reach the server: the catch-all records
    // nothing.
    for (const test::WirePath& p : test::refusedPaths())
        EXPECT_EQ(readUrlFile(server_.url(p.given)).str(), "") << p.what;
    EXPECT_TRUE(requestLines().empty());
}

} // namespace
} // namespace qs
