// SPDX-License-Identifier: MIT
#pragma once
// Paths as a URL holds them and the request target that must go on the wire for each: the bytes
// curl cannot put into a request line are percent-encoded, everything else goes out as it is.
// Every request path (web client, file reader, download manager) is checked against this one
// table on a loopback server.

#include <string>
#include <vector>

namespace qs::test {

struct WirePath {
    const char* what;
    std::string given; // the path and query in the URL handed to the request
    std::string sent;  // the request target the server receives
};

inline std::vector<WirePath> wirePaths() {
    return {
        {"a space", "/search/ABC 123", "/search/ABC%20123"},
        {"a number sign belongs to the path", "/a#b", "/a%23b"},
        {"in the query as well", "/s?q=a b#c&d=1", "/s?q=a%20b%23c&d=1"},
        {"control bytes", std::string("/t\x01\x1F\x7F", 5), "/t%01%1F%7F"},
        {"a tab", "/a\tb", "/a%09b"},
        {"escapes already there stay", "/x%41%2fy%20%", "/x%41%2fy%20%"},
        // Bytes of 0x80 and above are curl's to encode, and it always has.
        {"GBK bytes", "/\xB2\xE2\xCA\xD4", "/%b2%e2%ca%d4"},
        {"every other byte as it stands", "/!$&'()*+,;=:@-._~[]{}|\\^`\"<>?x=y/z",
         "/!$&'()*+,;=:@-._~[]{}|\\^`\"<>?x=y/z"},
    };
}

// Paths that must never go out: a line break would add header lines of its own.
inline std::vector<WirePath> refusedPaths() {
    return {
        {"CR LF and a header", "/a\r\nX-Injected: 1", ""},
        {"a lone LF", "/a\nb", ""},
        {"a lone CR", "/a\rb", ""},
    };
}

} // namespace qs::test
