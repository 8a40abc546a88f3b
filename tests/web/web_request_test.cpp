// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "tests/support/child_process.h"
#include "tests/support/compressed_replies.h"
#include "tests/support/hostile_replies.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wire_paths.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace qs;
using qs::test::httpReply;
using qs::test::LoopbackServer;

namespace {

const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
const std::string kAccept = "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                            "application/x-shockwave-flash, application/vnd.ms-excel, "
                            "application/vnd.ms-powerpoint, application/msword, */*\r\n";

std::string bodyOf(const ByteString& b) {
    return b.str();
}

LoopbackServer::Responder replyWith(const std::string& body) {
    return [body](const std::string&) { return httpReply("200 OK", "", body); };
}

// The first line and the Host line as curl writes them, for a request on 127.0.0.1.
std::string requestHead(const std::string& verb, const std::string& path, int port) {
    return verb + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Every worker, abandoned ones included, must end on its own once its caller is gone.
void drainWorkers() {
    ASSERT_TRUE(waitForRequestWorkers(std::chrono::seconds(20)));
}

class WebRequest : public ::testing::Test {
protected:
    void SetUp() override { clearCookieStore(); }
    void TearDown() override { drainWorkers(); }
};

TEST_F(WebRequest, PlainGetWithDefaultsGoesOnTheWireExactly) {
    LoopbackServer server(replyWith("hello"));
    Text url = server.origin() + "/x?y=1";
    Text headers = "untouched";
    Text cookies = "untouched";
    ByteString body = webRequest(url, 0, {}, {}, {}, {}, std::nullopt, &headers, 0, &cookies);

    EXPECT_EQ(bodyOf(body), "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], requestHead("GET", "/x?y=1", server.port()) + "User-Agent: " + kAgent +
                                        "\r\n" + kAccept + "Referer: " + url +
                                        "\r\nAccept-Language: zh-cn\r\n\r\n");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(cookies, ""); // no Set-Cookie line: filled, and empty
}

TEST_F(WebRequest, SecureGetWithTheUrlAloneIsVerifiedAndGoesOnTheWireExactly) {
    LoopbackServer server(replyWith("secret page"), qs::test::testTlsContext());
    Text url = server.origin() + "/search/ABC-123";
    EXPECT_EQ(bodyOf(webRequest(url)), "secret page");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], requestHead("GET", "/search/ABC-123", server.port()) +
                                        "User-Agent: " + kAgent + "\r\n" + kAccept + "Referer: " + url +
                                        "\r\nAccept-Language: zh-cn\r\n\r\n");
}

struct WireCase {
    const char* name;
    int method;
    Text headers;
    std::string postData;
    Text cookies;
    // The lines after Host; REFERER stands for "Referer: <url>\r\n", AGENT for the default agent line.
    std::string expectedAfterHost;
};

std::string expand(std::string text, const std::string& url) {
    for (auto [word, value] : {std::pair<std::string, std::string>{"AGENT", "User-Agent: " + kAgent + "\r\n"},
                               {"ACCEPT", kAccept},
                               {"REFERER", "Referer: " + url + "\r\n"}})
        for (std::size_t at; (at = text.find(word)) != std::string::npos;)
            text.replace(at, word.size(), value);
    return text;
}

TEST_F(WebRequest, HeaderBlockFollowsTheCallersLines) {
    const WireCase cases[] = {
        {"post with data", 1, "", "a=1&b=22&c3", "",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 11\r\n\r\na=1&b=22&c3"},
        {"post without data", 1, "", "", "",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Length: 0\r\n\r\n"},
        {"post with cookies", 1, "", "k=v", "a=1;b=2;",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\nCookie: a=1;b=2;\r\n\r\nk=v"},
        {"post with own type", 1, "Content-Type: text/plain\r\n", "xyz", "",
         "AGENTContent-Type: text/plain\r\nACCEPTREFERERAccept-Language: zh-cn\r\nContent-Length: "
         "3\r\n\r\nxyz"},
        {"get with cookies", 0, "", "", "a=1;b=2;",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nCookie: a=1;b=2;\r\n\r\n"},
        {"cookies of spaces", 0, "", "", "  ",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nCookie:   \r\n\r\n"},
        {"own language", 0, "Accept-Language: en\r\n", "", "", "AGENTAccept-Language: en\r\nREFERER\r\n"},
        {"own encoding", 0, "Accept-Encoding: gzip\r\n", "", "",
         "AGENTAccept-Encoding: gzip\r\nREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own referer", 0, "Referer: x\r\n", "", "",
         "AGENTReferer: x\r\nACCEPTAccept-Language: zh-cn\r\n\r\n"},
        {"no referer", 0, "RefererNo", "", "", "AGENTACCEPTAccept-Language: zh-cn\r\n\r\n"},
        {"last line without CRLF", 0, "X-Tag: 1", "", "",
         "AGENTX-Tag: 1ACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own agent", 0, "User-Agent: Q/2\r\n", "", "",
         "User-Agent: Q/2\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"blank and colonless lines", 0, "X-Blank:  \r\nbare words\r\n", "", "",
         "AGENTX-Blank:  \r\nbare words\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"only a bare line", 0, "bare\r\n", "", "",
         "AGENTbare\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own agent without CRLF", 0, "User-Agent: Q/2", "", "",
         "User-Agent: Q/2ACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
    };
    LoopbackServer server(replyWith("ok"));
    for (const WireCase& c : cases) {
        Text url = server.origin() + "/w";
        ByteString body = webRequest(url, c.method, {}, c.headers, ByteString(c.postData), c.cookies);
        EXPECT_EQ(bodyOf(body), "ok") << c.name;
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back(), requestHead(c.method == 1 ? "POST" : "GET", "/w", server.port()) +
                                                expand(c.expectedAfterHost, url))
            << c.name;
    }
}

TEST_F(WebRequest, LargePostGoesOutWithoutWaitingForContinue) {
    LoopbackServer server(replyWith("taken"));
    std::string data(1100000, 'p');
    data[7] = '\0'; // POST data is bytes, not text
    Text url = server.origin() + "/up";
    EXPECT_EQ(bodyOf(webRequest(url, 1, {}, {}, ByteString(data))), "taken");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0];
    const std::string head =
        requestHead("POST", "/up", server.port()) + "User-Agent: " + kAgent + "\r\n" + kAccept +
        "Referer: " + url +
        "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 1100000\r\n\r\n";
    EXPECT_EQ(sent.substr(0, sent.find("\r\n\r\n") + 4), head);
    EXPECT_TRUE(sent.size() == head.size() + data.size() &&
                sent.compare(head.size(), data.size(), data) == 0);
}

TEST_F(WebRequest, ProxyServesPlainHttpOnly) {
    LoopbackServer proxy(replyWith("via proxy"));
    LoopbackServer plain(replyWith("direct"));
    LoopbackServer secure(replyWith("direct and secure"), qs::test::testTlsContext());
    const Text proxyText = "127.0.0.1:" + std::to_string(proxy.port());

    Text url = plain.origin() + "/p";
    EXPECT_EQ(bodyOf(webRequest(url, 0, proxyText)), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << proxy.requests()[0];
    EXPECT_TRUE(plain.requests().empty());

    Text secureUrl = secure.origin() + "/s";
    EXPECT_EQ(bodyOf(webRequest(secureUrl, 0, proxyText)), "direct and secure");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

LoopbackServer::Responder redirecting() {
    return [](const std::string& request) {
        if (request.rfind("GET /a ", 0) == 0) return httpReply("302 Found", "Location: /b\r\n", "moved");
        return httpReply("200 OK", "", "final");
    };
}

TEST_F(WebRequest, RedirectsAreFollowedUnlessRefusedOnAPlainRequest) {
    LoopbackServer secure(redirecting(), qs::test::testTlsContext());
    const std::string toSecure = "Location: " + secure.origin() + "/b\r\n";
    LoopbackServer plain([&](const std::string& request) {
        if (request.rfind("GET /up ", 0) == 0) return httpReply("302 Found", toSecure, "moved up");
        return redirecting()(request);
    });
    const struct {
        const LoopbackServer& server;
        std::optional<bool> follow;
        std::string path;
        std::string body;
        std::string status;
    } cases[] = {
        {plain, std::nullopt, "/a", "final", "HTTP/1.1 200 OK\r\n"},
        {plain, true, "/a", "final", "HTTP/1.1 200 OK\r\n"},
        {plain, false, "/a", "moved", "HTTP/1.1 302 Found\r\n"},
        {secure, false, "/a", "final", "HTTP/1.1 200 OK\r\n"},        // a secure request always follows
        {plain, std::nullopt, "/up", "final", "HTTP/1.1 200 OK\r\n"}, // from http to https without objection
    };
    for (const auto& c : cases) {
        Text url = c.server.origin() + c.path;
        Text headers;
        ByteString body = webRequest(url, 0, {}, {}, {}, {}, std::nullopt, &headers, 0, nullptr, c.follow);
        EXPECT_EQ(bodyOf(body), c.body) << url;
        // The block is the final response's alone.
        EXPECT_EQ(headers.rfind(c.status, 0), 0u) << headers;
        EXPECT_EQ(headers.find("HTTP/", 1), std::string::npos) << headers;
    }
}

TEST_F(WebRequest, CookiesAreCollectedStoredAndSentBack) {
    LoopbackServer server([](const std::string& request) {
        if (request.rfind("GET /ck/set ", 0) == 0)
            return httpReply("200 OK", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "set");
        if (request.rfind("GET /ck/other ", 0) == 0)
            return httpReply("200 OK", "Set-Cookie: c=3; path=/\r\n", "c");
        return httpReply("200 OK", "", "plain");
    });
    Text url = server.origin() + "/ck/set";
    Text received;
    webRequest(url, 0, {}, {}, {}, {}, std::nullopt, nullptr, 0, &received);
    EXPECT_EQ(received, "a=1;;");

    // Without cookies of its own a request gets the stored ones from the stack.
    Text next = server.origin() + "/ck/next";
    webRequest(next);
    std::string sent = server.requests().back();
    EXPECT_NE(sent.find("a=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("b=2"), std::string::npos) << sent;

    // With cookies of its own a plain request sends exactly those, in the last line; what the
    // response sets still reaches the store.
    Text other = server.origin() + "/ck/other";
    webRequest(other, 0, {}, {}, {}, "a=1;b=2;", std::nullopt, nullptr, 0, &received);
    sent = server.requests().back();
    const std::string cookieLine = "\r\nCookie: a=1;b=2;\r\n\r\n";
    EXPECT_EQ(sent.substr(sent.size() - cookieLine.size()), cookieLine);
    EXPECT_EQ(sent.find("Cookie:"), sent.rfind("Cookie:")) << sent;
    EXPECT_EQ(received, "c=3;");

    Text last = server.origin() + "/ck/last";
    webRequest(last);
    EXPECT_NE(server.requests().back().find("c=3"), std::string::npos) << server.requests().back();
}

TEST_F(WebRequest, LongBodyArrivesWholeAndReturnModesConvertIt) {
    std::string big;
    for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>('a' + i % 26));
    big[5000] = '\0';
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
    const std::string big5 = "\xB0\xEA\xA4\xA4";         // 國中
    LoopbackServer server([&](const std::string& request) {
        if (request.rfind("GET /big ", 0) == 0) return httpReply("200 OK", "", big);
        if (request.rfind("GET /utf8 ", 0) == 0) return httpReply("200 OK", "", utf8);
        if (request.rfind("GET /chunked ", 0) == 0)
            return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n") +
                   "1000\r\n" + std::string(4096, 'x') + "\r\n3\r\nyzw\r\n0\r\n\r\n";
        return httpReply("200 OK", "", big5);
    });
    const struct {
        std::string path;
        int mode;
        std::string expected;
    } cases[] = {
        {"/big", 0, big},                 // every byte, zero included
        {"/big", 1, big.substr(0, 5000)}, // a converted body ends at its zero byte
        {"/chunked", 0, std::string(4096, 'x') + "yzw"},
        {"/utf8", 1, "\xD6\xD0\xCE\xC4"},
        {"/utf8", 0, utf8},
        {"/big5", 2, "\xB9\xFA\xD6\xD0"}, // 国中
    };
    for (const auto& c : cases) {
        Text url = server.origin() + c.path;
        EXPECT_EQ(bodyOf(webRequest(url, 0, {}, {}, {}, {}, std::nullopt, nullptr, c.mode)), c.expected)
            << c.path << " mode " << c.mode;
    }
}

TEST_F(WebRequest, HeaderBlockTooLargeForItsBufferBecomesSpaces) {
    const std::string filler = "X-Filler: " + std::string(2100, 'f') + "\r\n";
    LoopbackServer server(
        [&](const std::string&) { return httpReply("200 OK", "Set-Cookie: z=9\r\n" + filler, "body"); });
    Text url = server.origin() + "/h";
    Text headers;
    Text cookies = "untouched";
    ByteString body = webRequest(url, 0, {}, {}, {}, {}, std::nullopt, &headers, 0, &cookies);
    EXPECT_EQ(bodyOf(body), "body");
    EXPECT_EQ(headers, std::string(2048, ' '));
    EXPECT_EQ(cookies, "");
}

// The longest answer arrives whole; a longer one, or one without end, is a failed request: the
// caller gets nothing of it, and its outputs stay as they were.
TEST_F(WebRequest, AnAnswerPastTheLimitIsAFailedRequest) {
    for (const test::HostileReply& c : test::answersAroundTheLimit()) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        server.continueRepliesWith(c.more);
        Text url = server.origin() + "/big";
        Text headers = "untouched";
        Text cookies = "untouched";
        ByteString body = webRequest(url, 0, {}, {}, {}, {}, 300, &headers, 0, &cookies);
        if (std::string(c.what) == "exactly the limit") {
            EXPECT_EQ(body.size(), test::kLimit);
            EXPECT_EQ(body.str().find_first_not_of('z'), std::string::npos);
            EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
            EXPECT_EQ(cookies, "long=1;");
        } else {
            EXPECT_EQ(body.size(), 0u);
            EXPECT_EQ(headers, "untouched");
            EXPECT_EQ(cookies, "untouched");
        }
    }
}

// A server may compress its answer although the request offered no encoding: the page arrives
// decoded, while the request goes out exactly as before, with no Accept-Encoding line.
TEST_F(WebRequest, AnAnswerCompressedUnaskedArrivesDecodedAndTheRequestStaysAsItWas) {
    std::string page = "<div class=\"result\">";
    for (int i = 0; i < 100; ++i)
        page += "<a href=\"/hash/" + std::to_string(i) + "\" title=\"\xE4\xB8\xAD\">";
    for (const test::CompressedReply& c : test::compressedAnswers(page)) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        Text url = server.origin() + "/search/ABC-123";
        Text headers;
        EXPECT_EQ(bodyOf(webRequest(url, 0, {}, {}, {}, {}, std::nullopt, &headers)), page);
        EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string sent = server.requests()[0];
        EXPECT_EQ(sent, requestHead("GET", "/search/ABC-123", server.port()) + "User-Agent: " + kAgent +
                            "\r\n" + kAccept + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n\r\n");
        EXPECT_EQ(sent.find("Accept-Encoding"), std::string::npos) << sent;
    }
}

// The limit holds for the decoded answer: a small compressed body that inflates past it is a
// failed request.
TEST_F(WebRequest, ACompressedAnswerInflatingPastTheLimitIsAFailedRequest) {
    for (const std::uint64_t size : {test::kLimit, test::kLimit + 1}) {
        SCOPED_TRACE(size);
        const std::string reply = test::gzipReplyInflatingTo(size);
        LoopbackServer server([&](const std::string&) { return reply; });
        Text url = server.origin() + "/bomb";
        Text headers = "untouched";
        ByteString body = webRequest(url, 0, {}, {}, {}, {}, 300, &headers);
        if (size == test::kLimit) {
            EXPECT_EQ(body.size(), test::kLimit);
            EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
        } else {
            EXPECT_EQ(body.size(), 0u);
            EXPECT_EQ(headers, "untouched");
        }
    }
}

// An answer that breaks off or makes no sense is an answer never received: no body, a header
// block of spaces, no cookie. One whose body alone breaks has its header block.
TEST_F(WebRequest, ABrokenAnswerGivesNothing) {
    for (const test::HostileReply& c : test::brokenAnswers()) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        server.continueRepliesWith(c.more);
        Text url = server.origin() + "/broken";
        Text headers = "untouched";
        Text cookies = "untouched";
        ByteString body = webRequest(url, 0, {}, {}, {}, {}, 60, &headers, 0, &cookies);
        EXPECT_EQ(bodyOf(body), "");
        if (c.headerWhole)
            EXPECT_EQ(headers, c.reply.substr(0, c.reply.find("\r\n\r\n") + 4));
        else
            EXPECT_EQ(headers, std::string(2048, ' '));
        EXPECT_EQ(cookies, "");
    }
}

// A certificate that a trusted authority did not issue for this host and this day is refused
// before a byte of the request goes out.
TEST_F(WebRequest, ACertificateNotGoodForTheSiteIsRefused) {
    for (const auto& [what, certificate] : test::kRefusedCertificates) {
        SCOPED_TRACE(what);
        LoopbackServer server(
            [](const std::string&) { return httpReply("200 OK", "Set-Cookie: tls=1\r\n", "secret"); },
            test::testTlsContext(certificate));
        Text url = server.origin() + "/search/ABC";
        Text headers = "untouched";
        Text cookies = "untouched";
        EXPECT_EQ(bodyOf(webRequest(url, 0, {}, {}, {}, {}, 60, &headers, 0, &cookies)), "");
        EXPECT_EQ(headers, std::string(2048, ' '));
        EXPECT_EQ(cookies, "");
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(WebRequest, UrlIsCompletedWithTheScheme) {
    LoopbackServer server(replyWith("ok"));
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());

    Text url = hostPort + "/x";
    EXPECT_EQ(bodyOf(webRequest(url)), "ok");
    EXPECT_EQ(url, "http://" + hostPort + "/x");
    EXPECT_EQ(server.requests().back().rfind("GET /x HTTP/1.1\r\n", 0), 0u);

    // Leading spaces are kept, so the scheme is put in front of them and the request goes nowhere.
    Text spaced = " http://" + hostPort + "/";
    EXPECT_TRUE(webRequest(spaced).empty());
    EXPECT_EQ(spaced, "http://" + spaced.substr(7));
    EXPECT_EQ(spaced.substr(0, 8), "http:// ");

    Text blank = "   ";
    EXPECT_TRUE(webRequest(blank).empty());
    EXPECT_EQ(blank, "   ");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebRequest, SilentServerTimesOutWhileEventsKeepFlowing) {
    LoopbackServer server(replyWith("too late"));
    server.holdReplies();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    Text url = server.origin() + "/slow";
    Text headers = "untouched";
    Text cookies = "untouched";
    const auto start = std::chrono::steady_clock::now();
    ByteString result = webRequest(url, 0, {}, {}, {}, {}, 1, &headers, 1, &cookies);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(bodyOf(result), webTimeoutMessage());
    EXPECT_EQ(webTimeoutMessage(), gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂"
                                       "超时返回＂的值设置长一些。"));
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(headers, "untouched");
    EXPECT_EQ(cookies, "untouched");
}

TEST_F(WebRequest, ZeroTimeoutTimesOutEvenWhenTheAnswerIsReady) {
    LoopbackServer server(replyWith("\xE4\xB8\xAD"));
    Text url = server.origin() + "/fast";
    EXPECT_EQ(bodyOf(webRequest(url, 0, {}, {}, {}, {}, 0, nullptr, 1)), webTimeoutMessage());
}

TEST_F(WebRequest, CallInsideTheWaitReturnsBeforeTheOuterOne) {
    LoopbackServer outer(replyWith("outer"));
    LoopbackServer inner(replyWith("inner"));
    outer.holdReplies();
    std::vector<std::string> order;
    QTimer::singleShot(0, [&] {
        Text url = inner.origin() + "/in";
        order.push_back(bodyOf(webRequest(url, 0, {}, {}, {}, {}, 5)));
        outer.release();
    });
    Text url = outer.origin() + "/out";
    order.push_back(bodyOf(webRequest(url, 0, {}, {}, {}, {}, 10)));
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(WebRequest, LateWorkerAnswersNobody) {
    LoopbackServer server([](const std::string& request) {
        if (request.rfind("GET /slow ", 0) == 0) return httpReply("200 OK", "Set-Cookie: late=1\r\n", "late");
        return httpReply("200 OK", "", "fresh");
    });
    server.holdReplies();
    Text url = server.origin() + "/slow";
    Text headers = "untouched";
    EXPECT_EQ(bodyOf(webRequest(url, 0, {}, {}, {}, {}, 1, &headers)), webTimeoutMessage());
    server.release(); // the abandoned worker now gets its answer, or gives up on it
    drainWorkers();
    EXPECT_EQ(headers, "untouched");

    Text again = server.origin() + "/again";
    Text cookies;
    EXPECT_EQ(bodyOf(webRequest(again, 0, {}, {}, {}, {}, 5, &headers, 0, &cookies)), "fresh");
    EXPECT_EQ(cookies, "");
}

TEST_F(WebRequest, ThreadWithoutEventLoopWaitsToo) {
    LoopbackServer fast(replyWith("from a plain thread"));
    LoopbackServer silent(replyWith("never"));
    silent.holdReplies();
    std::string answered, timedOut;
    std::thread caller([&] {
        Text url = fast.origin() + "/t";
        answered = bodyOf(webRequest(url, 0, {}, {}, {}, {}, 5));
        Text quiet = silent.origin() + "/t";
        timedOut = bodyOf(webRequest(quiet, 0, {}, {}, {}, {}, 1));
    });
    caller.join();
    EXPECT_EQ(answered, "from a plain thread");
    EXPECT_EQ(timedOut, webTimeoutMessage());
}

TEST_F(WebRequest, EveryUrlGoesOutWithTheBytesCurlCannotSendEncoded) {
    // A catalogue code with a space, a "#" or a control byte is looked up like any other.
    for (const test::WirePath& p : test::wirePaths()) {
        LoopbackServer server(replyWith("found"));
        Text url = server.origin() + p.given;
        EXPECT_EQ(bodyOf(webRequest(url)), "found") << p.what;
        ASSERT_EQ(server.requests().size(), 1u) << p.what;
        const std::string request = server.requests()[0];
        EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + p.sent + " HTTP/1.1") << p.what;
    }
}

TEST_F(WebRequest, AUrlWithALineBreakIsNeverSent) {
    LoopbackServer server(replyWith("never"));
    std::vector<test::WirePath> refused = test::refusedPaths();
    // Outside the path too: the whole URL also goes out in the Referer line.
    refused.push_back({"a line break before the path", "\r\nX-Injected: 1/x", ""});
    for (const test::WirePath& p : refused) {
        Text url = server.origin() + p.given;
        Text headers = "untouched";
        EXPECT_TRUE(webRequest(url, 0, {}, {}, {}, {}, 5, &headers).empty()) << p.what;
        EXPECT_EQ(headers, "untouched") << p.what;
    }
    EXPECT_TRUE(server.requests().empty());
}

// What the program's diagnostics wrote, by category.
struct LogCapture {
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::string>> lines;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text) {
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(context.category ? context.category : "", text.toStdString());
    }
    static std::vector<std::string> of(const std::string& category) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> found;
        for (const auto& [c, text] : lines)
            if (c == category) found.push_back(text);
        return found;
    }
};
std::mutex LogCapture::lock;
std::vector<std::pair<std::string, std::string>> LogCapture::lines;

TEST_F(WebRequest, TheWebCategoryTellsWhyARequestFailedOnlyWhenTurnedOn) {
    const QtMessageHandler previous = qInstallMessageHandler(LogCapture::handler);
    const std::string origin = "http://127.0.0.1:" + std::to_string(test::closedPort());
    Text quiet = origin + "/quiet";
    EXPECT_TRUE(webRequest(quiet, 0, {}, {}, {}, {}, 5).empty());
    EXPECT_TRUE(LogCapture::of("qingsuo.web").empty()); // silent by default

    QLoggingCategory::setFilterRules("qingsuo.web=true");
    Text refused = origin + "/refused";
    EXPECT_TRUE(webRequest(refused, 0, {}, {}, {}, {}, 5).empty());
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);

    const std::vector<std::string> lines = LogCapture::of("qingsuo.web");
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("GET \"" + refused + "\": failed after ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Connection refused"), std::string::npos) << lines[0];
}

// The worker count outlives the static objects the exit destroys: a worker abandoned by a
// timed-out call may end only then. In the thread sanitizer's build the child's exit status says
// whether it saw a destroyed object touched; elsewhere a crash or hang is what would show.
TEST(WebRequestAtExit, AWorkerEndingWhileTheProcessExitsTouchesNothingDestroyed) {
    test::TempFolder folder;
    const std::string output = (folder.path() / "output.txt").string();
    const char* sanitizerOptions = std::getenv("TSAN_OPTIONS");
    test::ChildProcess child(
        {QINGSUO_REQUEST_AT_EXIT},
        {{"TSAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + " exitcode=66"}}, output);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 0) << test::readWholeFile(output);
}

} // namespace
