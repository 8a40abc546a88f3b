// SPDX-License-Identifier: MIT
#include "web/request_headers.h"
#include "web/web_request.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

TEST(RequestAgent, FromTheCallersLineOrTheDefault) {
    const struct {
        Text headers, agent;
    } cases[] = {
        {"", defaultAgent()},
        {"Accept: x\r\n", defaultAgent()},
        {"X: 1\r\nuser-agent:   Q/2 (x)  \r\n", "Q/2 (x)"},
        {"User-Agent: Q/2", ""}, // a last line without CRLF has no end marker
    };
    for (const auto& c : cases) EXPECT_EQ(requestAgent(c.headers), c.agent) << c.headers;
}

TEST(RequestTarget, SecureAnywhereAndItsPort) {
    const struct {
        Text url;
        bool secure;
        int port;
    } cases[] = {
        {"http://myhost/x", false, 80},
        {"http://myhost:8080/x", false, 8080},
        {"https://myhost/x", true, 443},
        {"HTTPS://myhost/x", true, 443},
        {"https://myhost:8443/x", true, 8443}, // a port named after the leading scheme is kept
        {"https://myhost:abc/x", true, 443},
        {"http://myhost:81/?u=https://other:9/", true, 443}, // secure, but no port of its own
        {"myhost/?u=HTTPS://other", true, 443},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSecureRequest(c.url), c.secure) << c.url;
        EXPECT_EQ(requestPort(c.url), c.port) << c.url;
    }
}

TEST(ReceivedCookies, OnePairPerSetCookieLine) {
    const struct {
        Text block;
        Text text;
        std::vector<std::pair<Text, Text>> stored;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n",
         "a=1;;",
         {{"a", "1; path=/"}, {"b", "2"}}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", {}},
        {"HTTP/1.1 200 OK\nset-cookie: s=x=y;\n", "s=x=y;", {{"s", "x=y;"}}}, // bare LF lines, any case
        {"HTTP/1.1 200 OK\r\nSet-Cookie: flag; secure\r\n", "flag;", {{"", "flag; secure"}}},
        // No "=" and a lone lead byte at the very end of the block.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: flag\x80", ";", {{"", "flag\x80"}}},
        {"HTTP/1.1 200 OK\r\nSet-Cookie:nospace=1\r\n", "", {}}, // the marker includes its space
        // The first 12 bytes go whatever they are.
        {"HTTP/1.1 200 OK\r\nX-Set-Cookie: q=1;\r\n", ": q=1;", {{": q", "1;"}}},
    };
    for (const auto& c : cases) {
        ReceivedCookies r = receivedCookies(c.block);
        EXPECT_EQ(r.text, c.text) << c.block;
        ASSERT_EQ(r.cookies.size(), c.stored.size()) << c.block;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(r.cookies[i].name, c.stored[i].first);
            EXPECT_EQ(r.cookies[i].data, c.stored[i].second);
        }
    }
}

} // namespace
