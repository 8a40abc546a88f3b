// SPDX-License-Identifier: MIT
#include "web/request_headers.h"

#include "web/url_text.h"

#include <climits>

namespace qs {
namespace {

constexpr int kToEnd = INT_MAX;
bool mentions(const Text& text, const char* word) {
    return indexOf(text, word, 1, true) != -1;
}

} // namespace

const Text& defaultAgent() {
    static const Text agent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
        "3.0.04506.648; .NET CLR 3.5.21022)";
    return agent;
}

Text requestAgent(const Text& headers) {
    if (!mentions(headers, "User-Agent:")) return defaultAgent();
    return trimSpaces(textBetweenMarkers(headers, Text("User-Agent:"), Text("\r\n")));
}

Text completeHeaderBlock(Text headers, const Text& url, const Text& method, const ByteString& postData,
                         const Text& cookies) {
    if (!mentions(headers, "Accept"))
        headers += "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                   "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
                   "application/msword, */*\r\n";
    // "RefererNo" is tested first because it also contains "Referer"; its nine bytes are cut out
    // and no Referer line is added.
    if (mentions(headers, "RefererNo")) {
        int at = indexOf(headers, "RefererNo");
        if (at != -1) headers = replaceRange(headers, at, 9);
    } else if (!mentions(headers, "Referer")) {
        headers += "Referer: " + url + "\r\n";
    }
    if (!mentions(headers, "Accept-Language")) headers += "Accept-Language: zh-cn\r\n";
    // Content lines are added only for a POST that carries data; a GET or an empty POST gets none.
    if (method == "POST" && !postData.empty()) {
        if (!mentions(headers, "Content-Type"))
            headers += "Content-Type: application/x-www-form-urlencoded\r\n";
        if (!mentions(headers, "Content-Length"))
            headers += "Content-Length: " + formatNumber(static_cast<long long>(postData.size())) + "\r\n";
    }
    // The Cookie line closes the block with its own blank line; without cookies, or for another
    // method, no blank line is added here.
    if ((method == "GET" || method == "POST") && !cookies.empty())
        headers += "Cookie: " + cookies + "\r\n\r\n";
    return headers;
}

ReceivedCookies receivedCookies(const Text& headerText) {
    ReceivedCookies received;
    // Without a Set-Cookie line anywhere, both the text and the list stay empty.
    if (!mentions(headerText, "Set-Cookie: ")) return received;
    std::size_t from = 0;
    while (from < headerText.size()) {
        std::size_t end = headerText.find('\n', from);
        if (end == Text::npos) end = headerText.size();
        Text line = headerText.substr(from, end - from);
        from = end + 1;
        // Lines may end in CRLF or a bare LF; the CR is dropped so it never reaches a cookie's
        // data.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!mentions(line, "Set-Cookie: ")) continue;
        // Positions here are 1-based: 13 is the first byte after the 12 of "Set-Cookie: ". For
        // "a=1; path=/", equals is 2, so the name is "a", the data "1; path=/", and the text gains
        // "a=1;".
        line = midBytes(line, 13, kToEnd);
        received.text += textBeforeMarker(line, ";") + ";";
        int equals = indexOf(line, "=", 1, true);
        if (equals == -1)
            received.cookies.push_back({Text(), line});
        else
            received.cookies.push_back({leftBytes(line, equals - 1), midBytes(line, equals + 1, kToEnd)});
    }
    return received;
}

} // namespace qs
