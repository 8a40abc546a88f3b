// SPDX-License-Identifier: MIT
#pragma once
// Ends a curl transfer that has moved no byte for a given time once connected (curl's own
// low-speed check averages over several seconds, far too coarse for a limit of one second),
// and one whose owner asked it to stop. Install with watchStalls(handle, watch).

#include <atomic>
#include <chrono>
#include <curl/curl.h>

namespace qs {

struct StallWatch {
    long limitMs = 0;                        // 0: no stall limit
    const std::atomic<bool>* stop = nullptr; // optional
    CURL* handle = nullptr;
    curl_off_t lastAmount = -1;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
};

inline int stallWatchProgress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& w = *static_cast<StallWatch*>(data);
    if (w.stop && w.stop->load()) return 1;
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
