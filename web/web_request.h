// SPDX-License-Identifier: MIT
#pragma once
// One blocking HTTP GET or POST with a time-out. The request runs on a worker thread of its own
// while the calling thread keeps handling its window events, so a window stays responsive and
// event handlers (another webRequest among them) may run inside the wait.

#include "core/text.h"

#include <chrono>
#include <optional>

namespace qs {

// The result of a call that timed out, in GBK.
const Text& webTimeoutMessage();

// `url` gets "http://" put in front (and written back) when it begins with neither "http://" nor
// "https://". `method` 1 is POST, anything else GET. `proxy` (host:port) serves plain http only.
// `headers` are extra request lines, each ending in "\r\n". `超时返回` is the time-out in seconds,
// 60 when absent. `responseHeaders` and `responseCookies`, when given, receive the raw header
// block and the received cookies. `returnMode` 1 converts the body from UTF-8 to GBK, 2 from BIG5
// to simplified GBK; any other value returns the bytes received. `followRedirects` is true when
// absent. Returns the body, an empty ByteString on failure, or the time-out message. When the
// program quits during the wait, the call gives its worker up and fails at once.
ByteString webRequest(Text& url, int method = 0, const Text& proxy = {}, const Text& headers = {},
                      const ByteString& postData = {}, const Text& cookies = {},
                      std::optional<int> 超时返回 = std::nullopt, Text* responseHeaders = nullptr,
                      int returnMode = 0, Text* responseCookies = nullptr,
                      std::optional<bool> followRedirects = std::nullopt);

// Request workers still running, those of timed-out calls included.
int runningRequestWorkers();
// Sleeps until every request worker has ended or `limit` has passed; true when none is left. An
// abandoned worker gives up its transfer soon after its caller left, so the program's exit can
// wait for it briefly instead of ending under it.
bool waitForRequestWorkers(std::chrono::milliseconds limit);

} // namespace qs
