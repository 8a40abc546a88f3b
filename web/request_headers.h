// SPDX-License-Identifier: MIT
#pragma once
// What a web request puts into its header block and takes out of the response's: the agent,
// the default lines a caller's own lines suppress, the POST lines, the Cookie line, and the
// cookie text built from the Set-Cookie lines.

#include "core/text.h"

#include <vector>

namespace qs {

const Text& defaultAgent();
// The value of the caller's User-Agent line, trimmed; the default agent when there is none. A
// User-Agent line without a final "\r\n" names an empty agent.
Text requestAgent(const Text& headers);

// The caller's header lines completed in this order: Accept, Referer (the URL itself, unless the
// caller names one or writes "RefererNo", which is removed), Accept-Language, for a POST with data
// Content-Type and Content-Length, and last the Cookie line ending in an empty line. Every test
// for a line looks for its word anywhere in the text so far, ignoring case, and the added lines
// follow the caller's text directly, so a last caller line without "\r\n" absorbs the first one.
Text completeHeaderBlock(Text headers, const Text& url, const Text& method, const ByteString& postData,
                         const Text& cookies);

struct ReceivedCookie {
    Text name;
    Text data; // the value with its attributes (path, expiry, ...)
};
struct ReceivedCookies {
    Text text; // each cookie's part before its first ";", followed by ";"
    std::vector<ReceivedCookie> cookies;
};
// The cookies of the Set-Cookie lines of a raw response header block.
ReceivedCookies receivedCookies(const Text& headerText);

} // namespace qs
