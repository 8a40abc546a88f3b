// SPDX-License-Identifier: MIT
#pragma once
// The blocking HTTP file reader: one GET, straight to the server (never a proxy, not even one
// from the environment), asking caches for a fresh copy and following redirects. The status is
// not examined, so an error page comes back as content; on a failure the bytes read so far are
// the result, except for an answer longer than kAnswerLimit (curl_session.h), which gives
// nothing. Connect and stall limits keep a silent server from holding the caller for ever.

#include "core/text.h"

namespace qs {

ByteString readUrlFile(const Text& url);

// The limits every read uses, in milliseconds: establishing the connection, and the longest
// time without a single byte moving once connected. Tests shorten them.
struct UrlFileLimits {
    long connectMs = 15000;
    long stallMs = 30000;
};
UrlFileLimits urlFileLimits();
void setUrlFileLimits(UrlFileLimits limits);

} // namespace qs
