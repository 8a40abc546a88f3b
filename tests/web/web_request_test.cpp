// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include "platform/cancel_token.h"
#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "tests/support/child_process.h"
#include "tests/support/compressed_replies.h"
#include "tests/support/hostile_replies.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wire_paths.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace qs;
using qs::test::httpReply;
using qs::test::LoopbackServer;

namespace {

// The User-Agent value expected on the wire whenever the caller's headers carry no User-Agent
// line; requests are compared byte for byte, so this has to match exactly what the request code
// sends by default.
const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
// The whole default Accept line, CRLF included, as it is expected to follow the agent line (or the
// caller's own lines) in a request.
const std::string kAccept = "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                            "application/x-shockwave-flash, application/vnd.ms-excel, "
                            "application/vnd.ms-powerpoint, application/msword, */*\r\n";

// Copies the body's bytes into a std::string, so that bodies holding zero bytes still compare
// whole.
std::string bodyOf(const ByteString& b) {
    return b.str();
}

// A responder that ignores the request and answers 200 with `body`; httpReply adds the
// Content-Length and Connection: close lines.
LoopbackServer::Responder replyWith(const std::string& body) {
    return [body](const std::string&) { return httpReply("200 OK", "", body); };
}

// The first line and the Host line as curl writes them, for a request on 127.0.0.1.
std::string requestHead(const std::string& verb, const std::string& path, int port) {
    // The port is part of the Host line, so every expected request has to be built from the
    // server's actual port.
    return verb + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Takes the request by value, so a prepared request (a timeout, a proxy) can be given a new URL
// while the caller's copy stays untouched.
Request to(const Text& url, Request request = {}) {
    request.url = url;
    return request;
}

Request withTimeout(int seconds) {
    Request request;
    request.timeout = std::chrono::seconds(seconds);
    return request;
}

// Each test with a session of its own: an empty cookie store, the run's test authority trusted.
class WebRequest : public ::testing::Test {
protected:
    // Every request in a test goes through the fixture's own session, so cookies stored in one
    // test never reach another.
    Reply perform(const Request& request, CancelToken* token = nullptr) {
        return performRequest(request, *session_, token);
    }
    Reply get(const Text& url) { return perform(to(url)); }

    std::shared_ptr<WebSession> session_ = test::testWebSession();
};

// With no headers, cookies or data given, the request carries exactly four lines after Host:
// agent, Accept, a Referer naming the URL itself, and Accept-Language, in that order.
TEST_F(WebRequest, PlainGetWithDefaultsGoesOnTheWireExactly) {
    LoopbackServer server(replyWith("hello"));
    Text url = server.origin() + "/x?y=1";
    const Reply reply = get(url);

    EXPECT_EQ(reply.kind, ReplyKind::Answered);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(bodyOf(reply.body), "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], requestHead("GET", "/x?y=1", server.port()) + "User-Agent: " + kAgent +
                                        "\r\n" + kAccept + "Referer: " + url +
                                        "\r\nAccept-Language: zh-cn\r\n\r\n");
    // The header block handed back is the status line and headers up to and including the blank
    // line; the body is not part of it.
    EXPECT_EQ(reply.responseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.receivedCookies, ""); // no Set-Cookie line
}

// The TLS server uses a certificate from the run's test authority; the request succeeds only
// because the session trusts that authority, and its bytes match those of a plain request.
TEST_F(WebRequest, SecureGetWithTheUrlAloneIsVerifiedAndGoesOnTheWireExactly) {
    LoopbackServer server(replyWith("secret page"), qs::test::testTlsContext());
    Text url = server.origin() + "/search/ABC-123";
    EXPECT_EQ(bodyOf(get(url).body), "secret page");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], requestHead("GET", "/search/ABC-123", server.port()) +
                                        "User-Agent: " + kAgent + "\r\n" + kAccept + "Referer: " + url +
                                        "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// One header-building case: the caller's method, header lines, POST data and cookies, and the
// lines expected after Host.
struct WireCase {
    const char* name;
    Method method;
    Text headers;
    std::string postData;
    Text cookies;
    // The lines after Host; REFERER stands for "Referer: <url>\r\n", AGENT for the default agent line.
    std::string expectedAfterHost;
};

// Each placeholder word is replaced at every place it occurs, AGENT first, then ACCEPT, then
// REFERER, and the result is appended to requestHead by the caller.
std::string expand(std::string text, const std::string& url) {
    for (auto [word, value] : {std::pair<std::string, std::string>{"AGENT", "User-Agent: " + kAgent + "\r\n"},
                               {"ACCEPT", kAccept},
                               {"REFERER", "Referer: " + url + "\r\n"}})
        for (std::size_t at; (at = text.find(word)) != std::string::npos;)
            text.replace(at, word.size(), value);
    return text;
}

// The cases show the rules. The caller's lines go in right after the agent line, or replace it
// when they hold a User-Agent line. Accept-Language and Referer lines of the caller's own stand in
// for the defaults, and "RefererNo" drops the Referer line. A POST always gets a Content-Length
// and, unless the caller names one, a form Content-Type. Cookies come last. A caller line that has
// no CRLF runs straight into the next line.
TEST_F(WebRequest, HeaderBlockFollowsTheCallersLines) {
    const WireCase cases[] = {
        {"post with data", Method::Post, "", "a=1&b=22&c3", "",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 11\r\n\r\na=1&b=22&c3"},
        {"post without data", Method::Post, "", "", "",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Length: 0\r\n\r\n"},
        {"post with cookies", Method::Post, "", "k=v", "a=1;b=2;",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\nCookie: a=1;b=2;\r\n\r\nk=v"},
        {"post with own type", Method::Post, "Content-Type: text/plain\r\n", "xyz", "",
         "AGENTContent-Type: text/plain\r\nACCEPTREFERERAccept-Language: zh-cn\r\nContent-Length: "
         "3\r\n\r\nxyz"},
        {"get with cookies", Method::Get, "", "", "a=1;b=2;",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nCookie: a=1;b=2;\r\n\r\n"},
        {"cookies of spaces", Method::Get, "", "", "  ",
         "AGENTACCEPTREFERERAccept-Language: zh-cn\r\nCookie:   \r\n\r\n"},
        {"own language", Method::Get, "Accept-Language: en\r\n", "", "",
         "AGENTAccept-Language: en\r\nREFERER\r\n"},
        {"own encoding", Method::Get, "Accept-Encoding: gzip\r\n", "", "",
         "AGENTAccept-Encoding: gzip\r\nREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own referer", Method::Get, "Referer: x\r\n", "", "",
         "AGENTReferer: x\r\nACCEPTAccept-Language: zh-cn\r\n\r\n"},
        {"no referer", Method::Get, "RefererNo", "", "", "AGENTACCEPTAccept-Language: zh-cn\r\n\r\n"},
        {"last line without CRLF", Method::Get, "X-Tag: 1", "", "",
         "AGENTX-Tag: 1ACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own agent", Method::Get, "User-Agent: Q/2\r\n", "", "",
         "User-Agent: Q/2\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"blank and colonless lines", Method::Get, "X-Blank:  \r\nbare words\r\n", "", "",
         "AGENTX-Blank:  \r\nbare words\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"only a bare line", Method::Get, "bare\r\n", "", "",
         "AGENTbare\r\nACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
        {"own agent without CRLF", Method::Get, "User-Agent: Q/2", "", "",
         "User-Agent: Q/2ACCEPTREFERERAccept-Language: zh-cn\r\n\r\n"},
    };
    // One server serves every case, so each case reads only the newest request, requests().back().
    LoopbackServer server(replyWith("ok"));
    for (const WireCase& c : cases) {
        Text url = server.origin() + "/w";
        Request request = to(url);
        request.method = c.method;
        request.headers = c.headers;
        request.postData = ByteString(c.postData);
        request.cookies = c.cookies;
        EXPECT_EQ(bodyOf(perform(request).body), "ok") << c.name;
        // Stops the test before back() is called on an empty list when no request arrived.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back(),
                  requestHead(c.method == Method::Post ? "POST" : "GET", "/w", server.port()) +
                      expand(c.expectedAfterHost, url))
            << c.name;
    }
}

// A 1,100,000-byte body: the expected head has no Expect line, and the server must receive the
// head and the whole body as a single request.
TEST_F(WebRequest, LargePostGoesOutWithoutWaitingForContinue) {
    LoopbackServer server(replyWith("taken"));
    std::string data(1100000, 'p');
    // A zero byte inside the data checks that the body is sent by its length and not cut short as
    // a C string.
    data[7] = '\0'; // POST data is bytes, not text
    Text url = server.origin() + "/up";
    Request request = to(url);
    request.method = Method::Post;
    request.postData = ByteString(data);
    EXPECT_EQ(bodyOf(perform(request).body), "taken");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0];
    const std::string head =
        requestHead("POST", "/up", server.port()) + "User-Agent: " + kAgent + "\r\n" + kAccept +
        "Referer: " + url +
        "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 1100000\r\n\r\n";
    // The head is compared up to and including the first blank line, which the data cannot contain
    // since it is all 'p' apart from the zero byte.
    EXPECT_EQ(sent.substr(0, sent.find("\r\n\r\n") + 4), head);
    // An exact total size together with a byte-for-byte match of the tail means nothing extra was
    // sent and no byte of the data was lost.
    EXPECT_TRUE(sent.size() == head.size() + data.size() &&
                sent.compare(head.size(), data.size(), data) == 0);
}

// A plain http request goes to the proxy, with the absolute URL in its request line, and the
// target server sees nothing; an https request goes straight to its server, and the proxy's count
// stays at 1.
TEST_F(WebRequest, ProxyServesPlainHttpOnly) {
    LoopbackServer proxy(replyWith("via proxy"));
    LoopbackServer plain(replyWith("direct"));
    LoopbackServer secure(replyWith("direct and secure"), qs::test::testTlsContext());
    const Text proxyText = "127.0.0.1:" + std::to_string(proxy.port());

    Request viaProxy;
    viaProxy.proxy = proxyText;
    Text url = plain.origin() + "/p";
    EXPECT_EQ(bodyOf(perform(to(url, viaProxy)).body), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // rfind with position 0 can match only at offset 0, so comparing its result to 0 is a
    // starts-with test.
    EXPECT_EQ(proxy.requests()[0].rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << proxy.requests()[0];
    EXPECT_TRUE(plain.requests().empty());

    Text secureUrl = secure.origin() + "/s";
    EXPECT_EQ(bodyOf(perform(to(secureUrl, viaProxy)).body), "direct and secure");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

// /a answers with a relative redirect to /b, and every other path gets the final page.
LoopbackServer::Responder redirecting() {
    return [](const std::string& request) {
        if (request.rfind("GET /a ", 0) == 0) return httpReply("302 Found", "Location: /b\r\n", "moved");
        return httpReply("200 OK", "", "final");
    };
}

TEST_F(WebRequest, RedirectsAreFollowedUnlessRefusedOnAPlainRequest) {
    LoopbackServer secure(redirecting(), qs::test::testTlsContext());
    const std::string toSecure = "Location: " + secure.origin() + "/b\r\n";
    // /up redirects to an absolute https URL on the secure server. toSecure is captured by
    // reference, and it and `secure` are both declared before `plain`, so both outlive it.
    LoopbackServer plain([&](const std::string& request) {
        if (request.rfind("GET /up ", 0) == 0) return httpReply("302 Found", toSecure, "moved up");
        return redirecting()(request);
    });
    // Each case holds a reference to a server, which is why the servers must live until the loop
    // ends.
    const struct {
        const LoopbackServer& server;
        bool follow;
        std::string path;
        std::string body;
        std::string status;
    } cases[] = {
        {plain, Request{}.followRedirects, "/a", "final", "HTTP/1.1 200 OK\r\n"}, // the default
        {plain, true, "/a", "final", "HTTP/1.1 200 OK\r\n"},
        {plain, false, "/a", "moved", "HTTP/1.1 302 Found\r\n"},
        {secure, false, "/a", "final", "HTTP/1.1 200 OK\r\n"}, // a secure request always follows
        {plain, true, "/up", "final", "HTTP/1.1 200 OK\r\n"},  // from http to https without objection
    };
    for (const auto& c : cases) {
        Text url = c.server.origin() + c.path;
        Request request = to(url);
        request.followRedirects = c.follow;
        const Reply reply = perform(request);
        const Text& headers = reply.responseHeaders;
        EXPECT_EQ(bodyOf(reply.body), c.body) << url;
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
    // The expected text shows what each Set-Cookie line adds: the part before its first ';',
    // followed by ';'. "a=1; path=/" gives "a=1;", and "b=2" has no ';' and so adds only ";".
    EXPECT_EQ(get(url).receivedCookies, "a=1;;");

    // Without cookies of its own a request gets the stored ones from the stack.
    Text next = server.origin() + "/ck/next";
    get(next);
    // A request with no cookies of its own carries both cookies that the previous response stored.
    std::string sent = server.requests().back();
    EXPECT_NE(sent.find("a=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("b=2"), std::string::npos) << sent;

    // With cookies of its own a plain request sends exactly those, in the last line; what the
    // response sets still reaches the store.
    Text other = server.origin() + "/ck/other";
    Request withCookies = to(other);
    withCookies.cookies = "a=1;b=2;";
    const Text received = perform(withCookies).receivedCookies;
    sent = server.requests().back();
    const std::string cookieLine = "\r\nCookie: a=1;b=2;\r\n\r\n";
    // The caller's cookies make up the very last header line, and Cookie: appears only once, so
    // the stored a and b are not added a second time.
    EXPECT_EQ(sent.substr(sent.size() - cookieLine.size()), cookieLine);
    EXPECT_EQ(sent.find("Cookie:"), sent.rfind("Cookie:")) << sent;
    // Only the c=3 line was set by this response, so the received text holds only its part.
    EXPECT_EQ(received, "c=3;");

    Text last = server.origin() + "/ck/last";
    get(last);
    // The cookie set in reply to a request that carried its own cookies is still stored and sent
    // on a later plain request.
    EXPECT_NE(server.requests().back().find("c=3"), std::string::npos) << server.requests().back();
}

TEST_F(WebRequest, LongBodyArrivesWholeAndReturnModesConvertIt) {
    std::string big;
    for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>('a' + i % 26));
    // A zero byte in the middle lets the cases tell a body kept whole apart from one cut at the
    // zero.
    big[5000] = '\0';
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
    const std::string big5 = "\xB0\xEA\xA4\xA4";         // 國中
    LoopbackServer server([&](const std::string& request) {
        if (request.rfind("GET /big ", 0) == 0) return httpReply("200 OK", "", big);
        if (request.rfind("GET /utf8 ", 0) == 0) return httpReply("200 OK", "", utf8);
        // Two chunks, 0x1000 = 4096 bytes of 'x' and then 3 bytes, end with a zero-length chunk;
        // the body is expected to come back as the 4099 bytes joined, with no chunk framing left
        // in it.
        if (request.rfind("GET /chunked ", 0) == 0)
            return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n") +
                   "1000\r\n" + std::string(4096, 'x') + "\r\n3\r\nyzw\r\n0\r\n\r\n";
        return httpReply("200 OK", "", big5);
    });
    const struct {
        std::string path;
        BodyCharset charset;
        std::string expected;
    } cases[] = {
        {"/big", BodyCharset::AsReceived, big},                // every byte, zero included
        {"/big", BodyCharset::Utf8ToGbk, big.substr(0, 5000)}, // a converted body ends at its zero byte
        {"/chunked", BodyCharset::AsReceived, std::string(4096, 'x') + "yzw"},
        {"/utf8", BodyCharset::Utf8ToGbk, "\xD6\xD0\xCE\xC4"},
        {"/utf8", BodyCharset::AsReceived, utf8},
        {"/big5", BodyCharset::Big5ToSimplifiedGbk, "\xB9\xFA\xD6\xD0"}, // 国中
    };
    for (const auto& c : cases) {
        Request request = to(server.origin() + c.path);
        request.bodyCharset = c.charset;
        EXPECT_EQ(bodyOf(perform(request).body), c.expected)
            << c.path << " charset " << static_cast<int>(c.charset);
    }
}

// The filler line alone is over 2100 bytes, so the header block cannot fit the 2048 bytes the
// expectation allows: the block becomes 2048 spaces, and the Set-Cookie line, though it came
// first, gives no cookie text, while the body still arrives.
TEST_F(WebRequest, HeaderBlockTooLargeForItsBufferBecomesSpaces) {
    const std::string filler = "X-Filler: " + std::string(2100, 'f') + "\r\n";
    LoopbackServer server(
        [&](const std::string&) { return httpReply("200 OK", "Set-Cookie: z=9\r\n" + filler, "body"); });
    const Reply reply = get(server.origin() + "/h");
    EXPECT_EQ(bodyOf(reply.body), "body");
    EXPECT_EQ(reply.responseHeaders, std::string(2048, ' '));
    EXPECT_EQ(reply.receivedCookies, "");
}

// The longest answer arrives whole; a longer one, or one without end, is a failed request: the
// caller gets nothing of it, neither body nor header block nor cookies.
TEST_F(WebRequest, AnAnswerPastTheLimitIsAFailedRequest) {
    // continueRepliesWith lets a case keep sending after its first reply, for answers that go past
    // the limit or never end.
    for (const test::HostileReply& c : test::answersAroundTheLimit()) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        server.continueRepliesWith(c.more);
        // The 300-second timeout keeps a slow large transfer from counting as a timeout instead of
        // the limit.
        const Reply reply = perform(to(server.origin() + "/big", withTimeout(300)));
        const ByteString& body = reply.body;
        // Only the case named "exactly the limit" is expected to succeed; every other case is
        // TooLarge, with body, header block and cookies all empty.
        if (std::string(c.what) == "exactly the limit") {
            EXPECT_EQ(reply.kind, ReplyKind::Answered);
            EXPECT_EQ(body.size(), test::kLimit);
            EXPECT_EQ(body.str().find_first_not_of('z'), std::string::npos);
            EXPECT_EQ(reply.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.responseHeaders;
            EXPECT_EQ(reply.receivedCookies, "long=1;");
        } else {
            EXPECT_EQ(reply.kind, ReplyKind::NotSent);
            EXPECT_EQ(reply.failure, TransferFailure::TooLarge);
            EXPECT_EQ(body.size(), 0u);
            EXPECT_EQ(reply.responseHeaders, "");
            EXPECT_EQ(reply.receivedCookies, "");
        }
    }
}

// A server may compress its answer although the request offered no encoding: the page arrives
// decoded, while the request goes out exactly as before, with no Accept-Encoding line.
TEST_F(WebRequest, AnAnswerCompressedUnaskedArrivesDecodedAndTheRequestStaysAsItWas) {
    // The page repeats a link 100 times, so its compressed forms are much smaller than the page
    // itself.
    std::string page = "<div class=\"result\">";
    for (int i = 0; i < 100; ++i)
        page += "<a href=\"/hash/" + std::to_string(i) + "\" title=\"\xE4\xB8\xAD\">";
    for (const test::CompressedReply& c : test::compressedAnswers(page)) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const std::string&) { return c.reply; });
        Text url = server.origin() + "/search/ABC-123";
        const Reply reply = get(url);
        EXPECT_EQ(bodyOf(reply.body), page);
        EXPECT_EQ(reply.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.responseHeaders;
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string sent = server.requests()[0];
        // The request is byte for byte the default one, so an answer's compression must not have
        // made the request ask for any encoding.
        EXPECT_EQ(sent, requestHead("GET", "/search/ABC-123", server.port()) + "User-Agent: " + kAgent +
                            "\r\n" + kAccept + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n\r\n");
        EXPECT_EQ(sent.find("Accept-Encoding"), std::string::npos) << sent;
    }
}

// The limit holds for the decoded answer: a small compressed body that inflates past it is a
// failed request.
TEST_F(WebRequest, ACompressedAnswerInflatingPastTheLimitIsAFailedRequest) {
    // The limit itself and one byte over it mark the boundary for the size after decompression.
    for (const std::uint64_t size : {test::kLimit, test::kLimit + 1}) {
        SCOPED_TRACE(size);
        const std::string bomb = test::gzipReplyInflatingTo(size);
        LoopbackServer server([&](const std::string&) { return bomb; });
        // The long timeout keeps inflating a large body from being reported as a timeout.
        const Reply reply = perform(to(server.origin() + "/bomb", withTimeout(300)));
        if (size == test::kLimit) {
            EXPECT_EQ(reply.body.size(), test::kLimit);
            EXPECT_EQ(reply.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.responseHeaders;
        } else {
            EXPECT_EQ(reply.body.size(), 0u);
            EXPECT_EQ(reply.failure, TransferFailure::TooLarge);
            EXPECT_EQ(reply.responseHeaders, "");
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
        const Reply reply = perform(to(server.origin() + "/broken", withTimeout(60)));
        EXPECT_EQ(reply.kind, ReplyKind::NotSent);
        EXPECT_EQ(bodyOf(reply.body), "");
        // When the header part of a reply was complete, the block is that part up to and including
        // its blank line; otherwise it is 2048 spaces.
        if (c.headerWhole)
            EXPECT_EQ(reply.responseHeaders, c.reply.substr(0, c.reply.find("\r\n\r\n") + 4));
        else
            EXPECT_EQ(reply.responseHeaders, std::string(2048, ' '));
        EXPECT_EQ(reply.receivedCookies, "");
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
        const Reply reply = perform(to(server.origin() + "/search/ABC", withTimeout(60)));
        EXPECT_EQ(reply.kind, ReplyKind::NotSent);
        EXPECT_EQ(reply.failure, TransferFailure::Tls);
        EXPECT_EQ(bodyOf(reply.body), "");
        // A refused certificate leaves the same 2048-space block as an answer that never came.
        EXPECT_EQ(reply.responseHeaders, std::string(2048, ' '));
        EXPECT_EQ(reply.receivedCookies, "");
        // The server records nothing, since the handshake fails before any request bytes reach it.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(WebRequest, UrlIsCompletedWithTheScheme) {
    LoopbackServer server(replyWith("ok"));
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());

    EXPECT_EQ(completedUrl(hostPort + "/x"), "http://" + hostPort + "/x");
    EXPECT_EQ(bodyOf(get(hostPort + "/x").body), "ok");
    EXPECT_EQ(server.requests().back().rfind("GET /x HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(completedUrl("https://h/"), "https://h/");

    // Leading spaces are kept, so the scheme is put in front of them and the request goes nowhere.
    const Text spaced = " http://" + hostPort + "/";
    EXPECT_EQ(completedUrl(spaced), "http://" + spaced);
    const Reply nowhere = get(spaced);
    EXPECT_EQ(nowhere.kind, ReplyKind::NotSent);
    EXPECT_TRUE(nowhere.body.empty());

    const Reply blank = get("   ");
    EXPECT_EQ(blank.kind, ReplyKind::NotSent);
    EXPECT_TRUE(blank.body.empty());
    // Only the first request of the test reached the server; the spaced and the blank URLs sent
    // nothing.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebRequest, SilentServerTimesOut) {
    LoopbackServer server(replyWith("too late"));
    // The server reads the request but holds its reply, so the only way out for the request is its
    // timeout.
    server.holdReplies();
    Request request = to(server.origin() + "/slow", withTimeout(1));
    request.bodyCharset = BodyCharset::Utf8ToGbk;
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = perform(request);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(reply.kind, ReplyKind::TimedOut);
    // On a timeout the body is the GBK timeout message, while the header block and cookies stay
    // empty.
    EXPECT_EQ(bodyOf(reply.body), webTimeoutMessage());
    EXPECT_EQ(webTimeoutMessage(), gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂"
                                       "超时返回＂的值设置长一些。"));
    // The request waited out at least its full second before giving up.
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_EQ(reply.responseHeaders, "");
    EXPECT_EQ(reply.receivedCookies, "");
}

// A zero timeout does not mean no limit: the request times out even though the answer is ready at
// once.
TEST_F(WebRequest, ZeroTimeoutTimesOutEvenWhenTheAnswerIsReady) {
    LoopbackServer server(replyWith("\xE4\xB8\xAD"));
    Request request = to(server.origin() + "/fast", withTimeout(0));
    request.bodyCharset = BodyCharset::Utf8ToGbk;
    EXPECT_EQ(bodyOf(perform(request).body), webTimeoutMessage());
}

// Requests block only the thread that makes them: one answered at once is not held up by another
// still waiting on another thread.
TEST_F(WebRequest, RequestsOnTwoThreadsDoNotWaitForEachOther) {
    LoopbackServer outer(replyWith("outer"));
    LoopbackServer inner(replyWith("inner"));
    outer.holdReplies();
    auto waiting = std::async(std::launch::async, [&] {
        return bodyOf(perform(to(outer.origin() + "/out", withTimeout(10))).body);
    });
    // Polls for up to 3000 × 5 ms = 15 s until the other thread's request arrives, since nothing
    // else signals that it has started.
    for (int i = 0; i < 3000 && outer.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(outer.requests().size(), 1u); // the outer request waits for its answer
    EXPECT_EQ(bodyOf(perform(to(inner.origin() + "/in", withTimeout(5))).body), "inner");
    // The outer request is still waiting after the inner one has finished, which shows that the
    // inner one did not queue behind it.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    outer.release();
    // Once released, the held reply reaches the outer request within its 10-second timeout.
    EXPECT_EQ(waiting.get(), "outer");
}

// A request that timed out has ended its transfer: the answer that comes later reaches nobody,
// and the cookie it sets never gets into the store.
TEST_F(WebRequest, ALateAnswerReachesNobody) {
    LoopbackServer server([](const std::string& request) {
        if (request.rfind("GET /slow ", 0) == 0) return httpReply("200 OK", "Set-Cookie: late=1\r\n", "late");
        return httpReply("200 OK", "", "fresh");
    });
    server.holdReplies();
    const Reply late = perform(to(server.origin() + "/slow", withTimeout(1)));
    EXPECT_EQ(bodyOf(late.body), webTimeoutMessage());
    EXPECT_EQ(late.responseHeaders, "");
    // release lets the held reply go out only after the request has timed out.
    server.release(); // the server now answers into a connection nobody reads

    const Reply again = perform(to(server.origin() + "/again", withTimeout(5)));
    EXPECT_EQ(bodyOf(again.body), "fresh");
    // The late answer's cookie was never stored: nothing is received now, and nothing of it goes
    // out with the next request.
    EXPECT_EQ(again.receivedCookies, "");
    EXPECT_EQ(server.requests().back().find("late=1"), std::string::npos) << server.requests().back();
}

// Requests made on a std::thread of the test's own, one after the other, get both an answer and a
// timeout.
TEST_F(WebRequest, AThreadOfItsOwnWaitsToo) {
    LoopbackServer fast(replyWith("from a plain thread"));
    LoopbackServer silent(replyWith("never"));
    silent.holdReplies();
    std::string answered, timedOut;
    std::thread caller([&] {
        answered = bodyOf(perform(to(fast.origin() + "/t", withTimeout(5))).body);
        timedOut = bodyOf(perform(to(silent.origin() + "/t", withTimeout(1))).body);
    });
    caller.join();
    EXPECT_EQ(answered, "from a plain thread");
    EXPECT_EQ(timedOut, webTimeoutMessage());
}

// A cancel ends a request waiting on a silent server at once (curl's progress call would come only
// a second later), and a token cancelled before the request sends nothing.
TEST_F(WebRequest, ACancelEndsAWaitingRequestAtOnce) {
    LoopbackServer server(replyWith("never"));
    server.holdReplies();
    CancelToken token;
    auto waiting = std::async(std::launch::async, [&] {
        Reply reply = perform(to(server.origin() + "/wait", withTimeout(60)), &token);
        return std::make_pair(reply, std::chrono::steady_clock::now());
    });
    // Waits for up to 15 s until the request has arrived and is waiting, so that the cancel hits a
    // request in flight.
    for (int i = 0; i < 3000 && server.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto cancelledAt = std::chrono::steady_clock::now();
    token.cancel();
    // The 30-second bound makes a cancel that fails to work fail the test, rather than leave it
    // waiting out the request's 60-second timeout.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [reply, endedAt] = waiting.get();
    EXPECT_EQ(reply.kind, ReplyKind::Cancelled);
    EXPECT_TRUE(reply.body.empty());
    std::printf("[ figures  ] a waiting request cancelled: ended %.1f ms after the cancel\n",
                std::chrono::duration<double, std::milli>(endedAt - cancelledAt).count());

    // The token stays cancelled, so the next request comes back Cancelled at once, and the
    // server's count stays at 1.
    EXPECT_EQ(perform(to(server.origin() + "/later"), &token).kind, ReplyKind::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
    // Lets the held reply go out.
    server.release();
}

// For each wire path, the request line must carry the path in the form given in `sent`, whatever
// form `given` takes.
TEST_F(WebRequest, EveryUrlGoesOutWithTheBytesCurlCannotSendEncoded) {
    // A catalogue code with a space, a "#" or a control byte is looked up like any other.
    for (const test::WirePath& p : test::wirePaths()) {
        LoopbackServer server(replyWith("found"));
        EXPECT_EQ(bodyOf(get(server.origin() + p.given).body), "found") << p.what;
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
        const Reply reply = perform(to(server.origin() + p.given, withTimeout(5)));
        EXPECT_EQ(reply.kind, ReplyKind::NotSent) << p.what;
        EXPECT_EQ(reply.failure, TransferFailure::Refused) << p.what;
        EXPECT_TRUE(reply.body.empty()) << p.what;
        EXPECT_EQ(reply.responseHeaders, "") << p.what;
    }
    // No refused URL reached the server at all.
    EXPECT_TRUE(server.requests().empty());
}

// What the program's diagnostics wrote, by category.
struct LogCapture {
    // The members are static because qInstallMessageHandler takes a plain function pointer, which
    // cannot capture state; the mutex guards the lines against messages written from other
    // threads.
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::string>> lines;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text) {
        std::lock_guard<std::mutex> hold(lock);
        // A message with no category is stored under "", so it never matches a category that is
        // looked up.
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
    // The previous handler is kept and restored once both requests are done.
    const QtMessageHandler previous = qInstallMessageHandler(LogCapture::handler);
    // A port with nothing listening, so each request fails at once with a refused connection.
    const std::string origin = "http://127.0.0.1:" + std::to_string(test::closedPort());
    Text quiet = origin + "/quiet";
    EXPECT_TRUE(perform(to(quiet, withTimeout(5))).body.empty());
    EXPECT_TRUE(LogCapture::of("qingsuo.web").empty()); // silent by default

    // The category is turned on for the second request only and then reset to the default rules
    // with an empty rule set.
    QLoggingCategory::setFilterRules("qingsuo.web=true");
    Text refused = origin + "/refused";
    EXPECT_TRUE(perform(to(refused, withTimeout(5))).body.empty());
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);

    const std::vector<std::string> lines = LogCapture::of("qingsuo.web");
    // Exactly one line is expected: the second request's failure, while the first, made with the
    // category off, wrote nothing.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("GET \"" + refused + "\": failed after ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Connection refused"), std::string::npos) << lines[0];
}

// A program whose request waits on a silent server when it is told to end: the request is
// cancelled, its thread joined, and main returns, at once. The thread sanitizer's build says in the
// child's exit status whether it saw anything touched after it was destroyed.
TEST(WebRequestAtExit, ARequestInFlightIsCancelledAndJoinedBeforeMainReturns) {
    test::TempFolder folder;
    const std::string output = (folder.path() / "output.txt").string();
    // The sanitizer options are kept and exitcode=66 is added, so a report from the thread
    // sanitizer changes the child's exit status from the 0 that is expected.
    const char* sanitizerOptions = std::getenv("TSAN_OPTIONS");
    test::ChildProcess child(
        {QINGSUO_REQUEST_AT_EXIT},
        {{"TSAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + " exitcode=66"}}, output);
    ASSERT_TRUE(child.started());
    // The 60-second bound keeps a child that never ends from hanging the test, and the child's
    // output is printed when its status is wrong.
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 0) << test::readWholeFile(output);
    std::printf("[ figures  ] %s", test::readWholeFile(output).c_str());
}

} // namespace
