// SPDX-License-Identifier: MIT
#include "web/url_text.h"

#include "platform/codepage.h"

#include <climits>
#include <cmath>

namespace qs {
namespace {

// Used as a length for midBytes to take everything up to the end of the text.
constexpr int kToEnd = INT_MAX;

// The cast truncates toward zero, so 8080.7 gives 8080; a small negative number such as -5 comes
// through unchanged.
int truncatedPort(double number) {
    // A port text of absurd size must not overflow; such a port is no port at all.
    if (!std::isfinite(number) || number >= static_cast<double>(INT_MAX) ||
        number <= static_cast<double>(INT_MIN))
        return 0;
    return static_cast<int>(number);
}

void rewriteQuoteMarker(Text& marker) {
    static const Text kQuoteWord = gbk("#引号");
    if (indexOf(marker, kQuoteWord) != -1) marker = replaceText(marker, kQuoteWord, "\"");
}

} // namespace

Text hostOfUrl(const Text& url) {
    Text host = replaceText(replaceText(url, "https://"), "http://");
    if (int slash = indexOf(host, "/"); slash != -1) host = leftBytes(host, slash - 1);
    if (int colon = indexOf(host, ":"); colon != -1) host = leftBytes(host, colon - 1);
    return asciiLower(host);
}

Text pathOfUrl(const Text& url) {
    // The host is lower case, so it is searched for ignoring case; when it is not found, the
    // search for "/" starts at position 1.
    int at = indexOf(url, hostOfUrl(url), 1, true);
    if (at < 1) at = 1;
    int slash = indexOf(url, "/", at);
    if (slash == -1) return "/";
    return midBytes(url, slash, kToEnd);
}

int portOfUrl(const Text& url) {
    Text authority;
    if (compareText(leftBytes(url, 7), "http://", false) == 0) {
        int slash = indexOf(url, "/", 8);
        authority = slash == -1 ? midBytes(url, 8, kToEnd) : midBytes(url, 8, slash - 8);
    } else {
        int slash = indexOf(url, "/");
        authority = slash == -1 ? url : leftBytes(url, slash - 1);
    }
    int colon = indexOf(authority, ":");
    Text portText = colon == -1 ? Text("80") : midBytes(authority, colon + 1, kToEnd);
    return truncatedPort(parseNumber(portText));
}

Text textBetweenMarkers(const Text& text, Text& begin, Text& end, int start, bool caseSensitive) {
    rewriteQuoteMarker(begin);
    rewriteQuoteMarker(end);
    int at = indexOf(text, begin, start, !caseSensitive);
    if (at == -1) return {};
    // The remainder begins at the first byte after the begin marker.
    Text rest = midBytes(text, at + byteLength(begin), kToEnd);
    int stop = indexOf(rest, end, start, !caseSensitive);
    if (stop == -1) return {};
    return leftBytes(rest, stop - 1);
}

Text textBetweenMarkers(const Text& text, const Text& begin, const Text& end, int start, bool caseSensitive) {
    // Copies let the rewriting overload run without changing the caller's markers.
    Text b = begin;
    Text e = end;
    return textBetweenMarkers(text, b, e, start, caseSensitive);
}

Text textBeforeMarker(const Text& text, const Text& marker, int start, bool ignoreCase) {
    if (start <= 0) start = 1;
    int at = indexOf(text, marker, start, ignoreCase);
    if (at == -1) return {};
    return leftBytes(text, at - 1);
}

} // namespace qs
