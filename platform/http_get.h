// SPDX-License-Identifier: MIT
#pragma once
// One HTTP GET of the program's own (version marker, archive id and page, cover picture), straight
// to the server (never a proxy, not even one from the environment), following redirects, with the
// program's agent. It reports what happened: the status, the content type, the body and, when the
// transfer failed, how. Connect and stall limits keep a silent server from holding the caller for
// ever; a CancelToken stops it at once.

#include "core/text.h"

#include <chrono>
#include <curl/curl.h>
#include <optional>
#include <string>
#include <vector>

namespace qs {

class CancelToken;
class WebSession;
struct Environment;

// How a transfer failed.
enum class TransferFailure {
    None,
    Refused,   // the URL is unusable (a line break, no usable host): nothing was sent
    Connect,   // no connection (refused, no such host)
    Tls,       // the server's certificate was not good for it, or the handshake failed
    Timeout,   // the connect limit, the stall limit or the whole time allowed ran out
    TooLarge,  // the answer is longer than kAnswerLimit (platform/curl_session.h)
    BrokenOff, // the answer broke off or made no sense
    Cancelled, // stopped by its CancelToken
    Other,
};
// The failure a transfer that ended with `result` counts as; `cancelled` when its token was.
TransferFailure transferFailureOf(CURLcode result, bool cancelled);
// The failure's name, for diagnostics and test output.
const char* transferFailureName(TransferFailure failure);

struct HttpGet {
    Text url;
    // Request lines after curl's own (Host, User-Agent, Accept), each without its line break.
    std::vector<std::string> extraHeaders;
    long connectMs = 15000;
    long stallMs = 30000; // the longest time without a byte moving once connected
    std::optional<std::chrono::milliseconds> totalTimeout;
};

struct HttpReply {
    TransferFailure failure = TransferFailure::None;
    long status = 0;         // of the final response; 0 when none arrived
    std::string contentType; // of the final response, as it stands
    // The body, decoded when the server compressed it; what arrived before a failure; nothing
    // for an answer over the limit.
    ByteString body;
    std::string effectiveUrl; // where the last redirect led
};

HttpReply httpGet(const HttpGet& request, const WebSession& session, CancelToken* token = nullptr);

// The program's file read: a GET that asks caches for a fresh copy, with the environment's read
// limits. The status is not examined, so an error page comes back as content; on a failure the
// bytes read so far are the result, except for an answer longer than kAnswerLimit, which gives
// nothing (its first part would pass for a whole marker, page or picture).
ByteString readUrlFile(const Text& url, const Environment& environment, CancelToken* token = nullptr);

} // namespace qs
