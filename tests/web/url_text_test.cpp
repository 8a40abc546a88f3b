// SPDX-License-Identifier: MIT
#include "web/url_text.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

// One URL and the host and path that hostOfUrl and pathOfUrl are expected to give for it.
struct UrlCase {
    Text url;
    Text host;
    Text path;
};

// The cases pin the split: the host comes back lower-cased and without its port, the path keeps
// its query whole and is "/" when nothing follows the host, and an empty URL gives an empty host
// with the path "/".
TEST(UrlParts, HostAndPath) {
    const UrlCase cases[] = {
        {"http://MyHost:8080/a/b?c=1", "myhost", "/a/b?c=1"},
        {"https://myhost", "myhost", "/"},
        {"myhost/x", "myhost", "/x"},
        {"http://one/r?u=http://two/", "one", "/r?u=http://two/"}, // the embedded scheme goes too
        {"http://a.b/r?u=https://c.d/e", "a.b", "/r?u=https://c.d/e"},
        {"HTTP://MYHOST/", "http", "//MYHOST/"}, // upper-case scheme is not a scheme
        {"", "", "/"},
        {"http://myhost", "myhost", "/"},
        {"http://myhost/", "myhost", "/"},
        {"http://myhost:81/x?y=1", "myhost", "/x?y=1"},
        {"http://h/p", "h", "//h/p"}, // the host letter is first found inside the scheme
        {"http://ttt/x", "ttt", "/x"},
        {"http://\xC7\xE0\xCB\xF3/A", "\xC7\xE0\xCB\xF3", "/A"}, // double-byte host left alone
    };
    // Both functions are checked on the same URL, and the URL is streamed into a failure so that
    // the failing case can be told apart.
    for (const UrlCase& c : cases) {
        EXPECT_EQ(hostOfUrl(c.url), c.host) << c.url;
        EXPECT_EQ(pathOfUrl(c.url), c.path) << c.url;
    }
}

// With no port written the result is 80. An empty, non-numeric or overflowing port gives 0, and so
// does an https URL. Only the leading digits count ("81.9" gives 81), and a colon that comes after
// the path is not a port ("/a:5" gives 80).
TEST(UrlParts, Port) {
    const struct {
        Text url;
        int port;
    } cases[] = {
        {"http://myhost", 80},
        {"http://myhost:8080/x", 8080},
        {"HTTP://myhost:81/", 81},
        {"myhost:81/x", 81},
        {"myhost", 80},
        {"http://myhost:/x", 0},
        {"http://myhost:abc/", 0},
        {"https://myhost/x", 0},
        {"http://myhost:99999999999999/", 0},
        {"http://myhost:81.9/", 81},
        {"http://myhost/a:5", 80},
        {"", 80},
    };
    for (const auto& c : cases) EXPECT_EQ(portOfUrl(c.url), c.port) << c.url;
}

// The case with an empty begin marker takes the text from its start, while an empty end marker, a
// missing begin marker or a missing end marker each give an empty result.
TEST(TextBetweenMarkers, HeaderValues) {
    const Text block = "Host: h\r\nUser-Agent: X/1.0\r\nAccept: */*\r\n";
    const struct {
        Text text, begin, end;
        int start;
        bool caseSensitive;
        Text expected;
    } cases[] = {
        {block, "user-agent:", "\r\n", 0, false, " X/1.0"},
        {block, "user-agent:", "\r\n", 0, true, ""},
        {block, "User-Agent:", "\r\n", 0, true, " X/1.0"},
        {"Host: h\r\nUser-Agent: X/1.0", "User-Agent:", "\r\n", 0, false, ""}, // last line without CRLF
        {"abc]def", "", "]", 0, false, "abc"},
        {"abc]def", "b", "", 0, false, ""},
        {"abc", "x", "c", 0, false, ""},
        // the start position counts in the text and again in the rest after the begin marker
        {"[a][b][cc]", "[", "]", 4, false, "b][cc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textBetweenMarkers(c.text, c.begin, c.end, c.start, c.caseSensitive), c.expected) << c.text;
}

// A marker holding the quote word has that word replaced by a double quote, and the rewritten
// marker is written back into the caller's variable. The second pair also shows that the begin
// marker matches regardless of case by default ("href=" finds "HREF="), and that the result stops
// at the first "/".
TEST(TextBetweenMarkers, QuoteWordIsRewrittenIntoCallersMarkers) {
    Text begin = gbk("#引号");
    Text end = gbk("#引号");
    EXPECT_EQ(textBetweenMarkers("a=\"x y\" b=\"z\"", begin, end), "x y");
    EXPECT_EQ(begin, "\"");
    EXPECT_EQ(end, "\"");

    Text open = gbk("href=#引号");
    Text close = "/";
    EXPECT_EQ(textBetweenMarkers("<a HREF=\"http://h/x\">", open, close), "http:");
    EXPECT_EQ(open, "href=\"");
    EXPECT_EQ(close, "/");
}

// The result always starts at byte 0 and ends just before the marker found at or after `start`.
// With "a;b;c" and start 3 the ';' at index 3 is found, giving "a;b". A start of -4 searches from
// the beginning and finds the ';' at index 1, giving "a". With no marker the result is empty.
TEST(TextBeforeMarker, CutsFromTheFirstByte) {
    const struct {
        Text text, marker;
        int start;
        bool ignoreCase;
        Text expected;
    } cases[] = {
        {"a=1; path=/", ";", 0, false, "a=1"}, {"a=1", ";", 0, false, ""}, {"a;b;c", ";", 3, false, "a;b"},
        {"a;b;c", ";", -4, false, "a"},        {"xAy", "a", 0, false, ""}, {"xAy", "a", 0, true, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textBeforeMarker(c.text, c.marker, c.start, c.ignoreCase), c.expected) << c.text;
}

} // namespace
