// SPDX-License-Identifier: MIT
#pragma once
// Ends a curl transfer that has moved no byte for a given time once connected (curl's own
// low-speed check averages over several seconds, far too coarse for a limit of one second).
// Install with watchStalls(handle, watch). (A transfer its owner stops goes through
// performCancellable, platform/cancel_token.h.)

#include <chrono>
#include <curl/curl.h>

namespace qs {

struct StallWatch {
    long limitMs = 0; // 0: no stall limit
    CURL* handle = nullptr;
    curl_off_t lastAmount = -1;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
};

inline int stallWatchProgress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& w = *static_cast<StallWatch*>(data);
    auto now = std::chrono::steady_clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(w.handle, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0 || dlnow + ulnow != w.lastAmount) {
        // Still connecting (the connect limit governs that) or bytes moved.
        w.lastAmount = dlnow + ulnow;
        w.lastActivity = now;
        return 0;
    }
    if (w.limitMs > 0 && now - w.lastActivity > std::chrono::milliseconds(w.limitMs)) return 1;
    return 0;
}

inline void watchStalls(CURL* handle, StallWatch& watch) {
    watch.handle = handle;
    watch.lastActivity = std::chrono::steady_clock::now();
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stallWatchProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

} // namespace qs
