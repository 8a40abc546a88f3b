// SPDX-License-Identifier: MIT
// The web client's text routines. Checks: a host comes out in lower case without a slash or
// colon, a path is "/" or the URL's own tail beginning with "/"; a URL is completed with a scheme
// only in front; a text cut between or before markers lies in the text; every Set-Cookie line
// gives one cookie whose name and value make up the line again; the simplified-Chinese mapping
// keeps the byte length.
//
// Input: a URL, a header block, a cookie text, two markers (each ending at a zero byte); what
// follows is not read (older inputs of the corpus carry more).

#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_text.h"
#include "web/charset.h"
#include "web/request_headers.h"
#include "web/url_text.h"
#include "web/web_request.h"

#include <climits>

using namespace qs;

namespace {

void checkUrl(const Text& url) {
    const Text host = hostOfUrl(url);
    FUZZ_CHECK(asciiLower(host) == host);
    FUZZ_CHECK(reference::indexOf(host, "/") == -1 && reference::indexOf(host, ":") == -1);
    const Text path = pathOfUrl(url);
    FUZZ_CHECK(path == "/" || (path.front() == '/' && url.size() >= path.size() &&
                               url.compare(url.size() - path.size(), path.size(), path) == 0));
    (void)portOfUrl(url);
    const Text completed = completedUrl(url);
    FUZZ_CHECK(completed == url || completed == "http://" + url);
    (void)isSecureRequest(url);
    const int port = requestPort(url);
    if (isSecureRequest(url) && compareText(leftBytes(url, 8), "https://", false) == 0)
        FUZZ_CHECK(port > 0 && port <= 65535);
}

void checkMarkers(const Text& text, const Text& begin, const Text& end, int start) {
    for (bool caseSensitive : {false, true}) {
        const Text between = textBetweenMarkers(text, begin, end, start, caseSensitive);
        FUZZ_CHECK(between.empty() || text.find(between) != std::string::npos);
        const Text before = textBeforeMarker(text, begin, start, !caseSensitive);
        FUZZ_CHECK(text.compare(0, before.size(), before) == 0);
    }
}

void checkHeaders(const Text& headers, const Text& url, const Text& cookies, const ByteString& post) {
    (void)requestAgent(headers);
    for (const char* method : {"GET", "POST"}) {
        const Text block = completeHeaderBlock(headers, url, method, post, cookies);
        // The caller's lines come first and stay as they were, unless one says "RefererNo".
        if (reference::indexOf(headers, "RefererNo", 1, true) == -1)
            FUZZ_CHECK(block.compare(0, headers.size(), headers) == 0);
    }

    // Every line that mentions "Set-Cookie: " gives one cookie: the line from its 13th byte on.
    const ReceivedCookies received = receivedCookies(headers);
    std::vector<Text> lines;
    if (reference::indexOf(headers, "Set-Cookie: ", 1, true) != -1) {
        std::size_t from = 0;
        while (from < headers.size()) {
            std::size_t end = headers.find('\n', from);
            if (end == std::string::npos) end = headers.size();
            Text line = headers.substr(from, end - from);
            from = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (reference::indexOf(line, "Set-Cookie: ", 1, true) != -1)
                lines.push_back(midBytes(line, 13, INT_MAX));
        }
    }
    FUZZ_CHECK(received.cookies.size() == lines.size());
    for (std::size_t k = 0; k < lines.size() && k < received.cookies.size(); ++k) {
        const ReceivedCookie& c = received.cookies[k];
        // A line without "=" is all value; one that begins with "=" has an empty name too.
        FUZZ_CHECK(c.name + "=" + c.data == lines[k] || (c.name.empty() && c.data == lines[k]));
    }
}

void checkCharsets(const Text& text) {
    FUZZ_CHECK(byteLength(toSimplifiedChinese(text)) == byteLength(text));
    (void)utf8ToGbk(text);
    (void)big5ToGbkSimplified(text);
    const ByteString wide = multiByteToWide(text, 936);
    FUZZ_CHECK(wide.size() % 2 == 0);
    (void)wideToMultiByte(wide, 65001);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const Text url = input.text();
    const Text headers = input.text();
    const Text cookies = input.text();
    const Text begin = input.text();
    const Text end = input.text();

    checkUrl(url);
    checkMarkers(headers, begin, end, static_cast<int>(cookies.size() % 8));
    checkHeaders(headers, url, cookies, ByteString(begin));
    checkCharsets(headers);
    return 0;
}
