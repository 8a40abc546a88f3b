// SPDX-License-Identifier: MIT
#include "platform/http_get.h"

#include "platform/cancel_token.h"
#include "platform/curl_session.h"
#include "platform/environment.h"
#include "tests/support/compressed_replies.h"
#include "tests/support/hostile_replies.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wire_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace qs {
namespace {

using test::LocalServer;
using test::LoopbackServer;

using Clock = std::chrono::steady_clock;

class UrlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Limits short enough for a stall to end the read quickly.
        environment_.readLimits = {2000, 1000};
        environment_.web = test::testWebSession();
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
        s.Get("/hop1", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hop2"); });
        s.Get("/hop2", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/i.txt", 301); });
        s.Get("/binary", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string("a\0b\r\n", 5), "application/octet-stream");
        });
        s.Get("/headers", [](const httplib::Request& q, httplib::Response& r) {
            std::string seen = q.method + "|" + q.get_header_value("Cache-Control") + "|" +
                               q.get_header_value("Pragma") + "|" + q.get_header_value("Accept-Encoding");
            r.set_content(seen, "text/plain");
        });
        // Ten bytes out of a promised hundred, then the connection is dropped.
        s.Get("/dropped", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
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
                                       stalling_ = true;
                                       server_.waitForRelease();
                                       return false;
                                   });
        });
        s.Get("/typed", [](const httplib::Request&, httplib::Response& r) {
            r.status = 203;
            r.set_content("typed", "text/plain; charset=GBK");
        });
        // Any other path: the request line as it arrived, with the target as sent.
        s.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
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
    void TearDown() override { server_.stop(); }

    ByteString readUrlFile(const Text& url) { return qs::readUrlFile(url, environment_); }
    HttpReply get(const Text& url, CancelToken* token = nullptr) {
        HttpGet request;
        request.url = url;
        request.connectMs = environment_.readLimits.connectMs;
        request.stallMs = environment_.readLimits.stallMs;
        return httpGet(request, *environment_.web, token);
    }

    Environment environment_;
    std::atomic<bool> stalling_{false};
    LocalServer server_;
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
    EXPECT_EQ(readUrlFile(server_.url("/headers")).str(), "GET|no-cache|no-cache|");
}

TEST_F(UrlFileTest, NeverGoesThroughAProxyFromTheEnvironment) {
    // A proxy that does not exist: a reader that honoured it would come back empty.
    std::string dead = "http://127.0.0.1:" + std::to_string(test::closedPort());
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
    for (const auto& c : cases) EXPECT_EQ(readUrlFile(c.url).str(), c.body) << c.url;
}

TEST_F(UrlFileTest, EveryUrlGoesOutWithTheBytesCurlCannotSendEncoded) {
    // A cover URL with a space in its name is fetched, not refused.
    for (const test::WirePath& p : test::wirePaths()) {
        EXPECT_EQ(readUrlFile(server_.url(p.given)).str(), "seen") << p.what;
        ASSERT_FALSE(requestLines().empty()) << p.what;
        EXPECT_EQ(requestLines().back(), "GET " + p.sent + " HTTP/1.1") << p.what;
    }
}

TEST_F(UrlFileTest, AUrlWithALineBreakIsNeverSent) {
    for (const test::WirePath& p : test::refusedPaths())
        EXPECT_EQ(readUrlFile(server_.url(p.given)).str(), "") << p.what;
    EXPECT_TRUE(requestLines().empty());
}

// The longest answer is read whole. Of a longer one, or one without end, nothing is used: its
// first 64 MiB are no more the marker, page or picture asked for than nothing is.
TEST_F(UrlFileTest, AnAnswerPastTheLimitGivesNothing) {
    for (const test::HostileReply& c : test::answersAroundTheLimit()) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        server.continueRepliesWith(c.more);
        const ByteString body = readUrlFile(server.origin() + "/big");
        if (std::string(c.what) == "exactly the limit") {
            EXPECT_EQ(body.size(), test::kLimit);
            EXPECT_EQ(body.str().find_first_not_of('z'), std::string::npos);
        } else {
            EXPECT_EQ(body.size(), 0u);
        }
    }
}

TEST_F(UrlFileTest, ABrokenAnswerGivesNothing) {
    for (const test::HostileReply& c : test::brokenAnswers()) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        server.continueRepliesWith(c.more);
        EXPECT_EQ(readUrlFile(server.origin() + "/broken").str(), "");
    }
}

// The request as the file reader sends it: the program's agent, curl's Accept, the lines asking
// caches for a fresh copy, and no Accept-Encoding.
std::string fileRequestHead(const std::string& path, int port) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUser-Agent: qingsuo/" QINGSUO_VERSION " (+" QINGSUO_HOMEPAGE
           ")\r\nAccept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n";
}

// A file host that refuses requests without an agent gives the marker, the id, the page and the
// picture like any other.
TEST_F(UrlFileTest, EveryRequestNamesTheProgramAsItsAgent) {
    LoopbackServer server(test::refusingRequestsWithoutAgent("2"));
    EXPECT_EQ(readUrlFile(server.origin() + "/i.txt").str(), "2");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], fileRequestHead("/i.txt", server.port()));
}

// A server may compress its answer although the request offered no encoding: the reader gives
// the plain bytes, and the request still offers none.
TEST_F(UrlFileTest, AnAnswerCompressedUnaskedReadsAsItsPlainBytes) {
    std::string page;
    for (int i = 0; i < 200; ++i)
        page += "<p>Y1.zip free_down_action('http://127.0.0.1/Y1.zip', 'Y1.zip', 1)</p>\n";
    for (const test::CompressedReply& c : test::compressedAnswers(page)) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        EXPECT_EQ(readUrlFile(server.origin() + "/fs/id").str(), page);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], fileRequestHead("/fs/id", server.port()));
    }
}

// The limit holds for the answer as it is read, decoded: a small compressed body that inflates
// past it is no answer, one that inflates to the limit exactly is read whole.
TEST_F(UrlFileTest, ACompressedAnswerInflatingPastTheLimitGivesNothing) {
    for (const std::uint64_t size : {test::kLimit, test::kLimit + 1}) {
        SCOPED_TRACE(size);
        const std::string reply = test::gzipReplyInflatingTo(size);
        ASSERT_LT(reply.size(), std::size_t{1} << 20);
        LoopbackServer server([&](const std::string&) { return reply; });
        const ByteString body = readUrlFile(server.origin() + "/bomb");
        if (size == test::kLimit) {
            EXPECT_EQ(body.size(), test::kLimit);
            EXPECT_EQ(body.str().find_first_not_of('\0'), std::string::npos);
        } else {
            EXPECT_EQ(body.size(), 0u);
        }
    }
}

TEST_F(UrlFileTest, ACertificateNotGoodForTheSiteIsRefused) {
    using test::ServerCertificate;
    std::vector<std::pair<const char*, ServerCertificate>> cases = {
        {"a trusted certificate", ServerCertificate::Good}};
    cases.insert(cases.end(), std::begin(test::kRefusedCertificates), std::end(test::kRefusedCertificates));
    for (const auto& [what, certificate] : cases) {
        SCOPED_TRACE(what);
        LoopbackServer server(
            [](const std::string&) { return test::httpReply("200 OK", "", "free_down_action('x', '"); },
            test::testTlsContext(certificate, test::Alpn::Http1Only));
        const std::string body = readUrlFile(server.origin() + "/fs/id").str();
        if (certificate == ServerCertificate::Good) {
            EXPECT_EQ(body, "free_down_action('x', '");
        } else {
            EXPECT_EQ(body, "");
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

// What the typed GET reports besides the body: the final status, the content type as the server
// named it, where the redirects led, and how a failed transfer failed.
TEST_F(UrlFileTest, TheTypedGetReportsStatusTypeAndWhereItEnded) {
    const HttpReply typed = get(server_.url("/typed"));
    EXPECT_EQ(typed.failure, TransferFailure::None);
    EXPECT_EQ(typed.status, 203);
    EXPECT_EQ(typed.contentType, "text/plain; charset=GBK");
    EXPECT_EQ(typed.body.str(), "typed");
    EXPECT_EQ(typed.effectiveUrl, server_.url("/typed"));

    const HttpReply moved = get(server_.url("/hop1"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.effectiveUrl, server_.url("/i.txt"));
    EXPECT_EQ(moved.body.str(), "2");
}

TEST_F(UrlFileTest, TheTypedGetSaysHowATransferFailed) {
    // A length over the limit announced: refused before a byte of the body is read.
    LoopbackServer tooLong([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
    });
    LoopbackServer foreign([](const std::string&) { return test::httpReply("200 OK", "", "x"); },
                           test::testTlsContext(test::ServerCertificate::UnknownAuthority));
    LoopbackServer headless([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n"); });
    struct Case {
        std::string url;
        TransferFailure failure;
        std::string body;
    };
    const Case cases[] = {
        {server_.url("/i.txt"), TransferFailure::None, "2"},
        {server_.url("/missing"), TransferFailure::None, "not here"}, // an error page is an answer
        {"not a url", TransferFailure::Refused, ""},
        {server_.url("/a\r\nX: 1"), TransferFailure::Refused, ""},
        {"http://127.0.0.1:" + std::to_string(test::closedPort()) + "/i.txt", TransferFailure::Connect, ""},
        {foreign.origin() + "/fs/id", TransferFailure::Tls, ""},
        {server_.url("/stalled"), TransferFailure::Timeout, "partial"},
        {server_.url("/dropped"), TransferFailure::BrokenOff, "0123456789"},
        {headless.origin() + "/i.txt", TransferFailure::BrokenOff, ""},
        {tooLong.origin() + "/big", TransferFailure::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpReply reply = get(c.url);
        EXPECT_EQ(transferFailureName(reply.failure), std::string(transferFailureName(c.failure)));
        EXPECT_EQ(reply.body.str(), c.body);
    }
}

TEST_F(UrlFileTest, TheWholeTimeAllowedEndsATransferThatKeepsMoving) {
    LoopbackServer endless([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n");
    });
    // A trickle: never stalled, never done.
    endless.continueRepliesWith([](std::uint64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string(10, 'z');
    });
    HttpGet request;
    request.url = endless.origin() + "/slow";
    request.totalTimeout = std::chrono::milliseconds(300);
    const HttpReply reply = httpGet(request, *environment_.web);
    EXPECT_EQ(reply.failure, TransferFailure::Timeout);
    EXPECT_EQ(reply.body.str().find_first_not_of('z'), std::string::npos);
}

// A stop reaches a transfer at once, not at curl's next progress call (about a second while
// nothing arrives); a token already cancelled sends nothing at all.
TEST_F(UrlFileTest, ACancelledTransferEndsAtOnce) {
    environment_.readLimits.stallMs = 60000; // only the cancel may end it
    CancelToken token;
    auto reading = std::async(std::launch::async, [&] {
        HttpReply reply = get(server_.url("/stalled"), &token);
        return std::make_pair(reply, Clock::now());
    });
    // The server has sent its first bytes and holds the rest back: the transfer waits.
    for (int i = 0; i < 3000 && !stalling_.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(stalling_.load());
    const auto cancelledAt = Clock::now();
    token.cancel();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [reply, endedAt] = reading.get();
    EXPECT_EQ(reply.failure, TransferFailure::Cancelled);
    EXPECT_EQ(reply.body.str(), "partial");
    std::printf("[ figures  ] a stalled read cancelled: ended %.1f ms after the cancel\n",
                std::chrono::duration<double, std::milli>(endedAt - cancelledAt).count());

    const auto before = requestLines().size();
    const HttpReply late = get(server_.url("/never-sent"), &token);
    EXPECT_EQ(late.failure, TransferFailure::Cancelled);
    EXPECT_EQ(requestLines().size(), before);
}

} // namespace
} // namespace qs
