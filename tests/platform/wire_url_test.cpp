// SPDX-License-Identifier: MIT
#include "platform/curl_session.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qs {
namespace {

TEST(WireUrl, EncodesExactlyTheBytesCurlCannotSend) {
    struct Case {
        std::string url, wire;
    };
    // A space and '#' are percent-encoded, as are control bytes and 0x7F. Existing '%' sequences,
    // well-formed or not, pass through unchanged, as do bytes from 0x80 up. An empty URL stays
    // empty.
    const Case cases[] = {
        {"https://h/search/ABC 123", "https://h/search/ABC%20123"},
        {"http://h/a#b?c#d", "http://h/a%23b?c%23d"},
        {std::string("http://h/\x01\x09\x1F\x7F", 13), "http://h/%01%09%1F%7F"},
        {std::string("http://h/\0x", 11), "http://h/%00x"},
        {"http://h/%20%2f%zz%", "http://h/%20%2f%zz%"},
        {"http://h/\xB2\xE2\xFF", "http://h/\xB2\xE2\xFF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(wireUrl(c.url), c.wire) << c.url;
}

TEST(WireUrl, EveryByteButTheListedOnesStaysAsItIs) {
    // Covers every byte but CR and LF, which refuse the URL instead. Bytes up to 0x20, 0x7F and
    // '#' are encoded.
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') continue;
        const std::string url = "http://h/" + std::string(1, static_cast<char>(b));
        char escaped[4];
        // Upper-case hex: b = 35 ('#') gives "%23", b = 127 gives "%7F".
        std::snprintf(escaped, sizeof escaped, "%%%02X", b);
        const bool encoded = b <= 0x20 || b == 0x7F || b == '#';
        EXPECT_EQ(wireUrl(url), "http://h/" + (encoded ? std::string(escaped) : url.substr(9))) << b;
    }
}

TEST(WireUrl, ALineBreakAnywhereRefusesTheUrl) {
    for (const char* url :
         {"http://h/a\r\nX: 1", "http://h/a\n", "\rhttp://h/", "http://h\r/", "http://h/?q=\n"})
        EXPECT_EQ(wireUrl(url), std::nullopt) << url;
}

TEST(SetRequestUrl, RefusesWhatNoRequestCanBeMadeOf) {
    // One handle is created, reused for every case, and cleaned up at the end.
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    // Refused: a line break, no host, an empty host with a port, a port above 65535, no scheme,
    // and the empty string.
    for (const char* url :
         {"http://h/a\r\nb", "http://", "http://:8080/x", "http://h:99999/", "not a url", ""})
        EXPECT_FALSE(setRequestUrl(handle, url)) << url;
    for (const char* url : {"http://h/a b#c", "https://h:8443/x", "ftp://h/Y1.zip"})
        EXPECT_TRUE(setRequestUrl(handle, url)) << url;
    curl_easy_cleanup(handle);
}

} // namespace
} // namespace qs
