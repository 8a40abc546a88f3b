// SPDX-License-Identifier: MIT
#pragma once
// Stopping a transfer in flight at once. A transfer run by performCancellable waits on a multi
// handle that cancel() wakes, so a stop takes effect immediately instead of at curl's next
// progress call, which comes only about once a second while nothing arrives.

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace qs {

// Owned by whoever may need to stop the work (a job stopping its thread); handed to the transfers
// that work runs. Once cancelled it stays cancelled: every transfer given it afterwards ends
// before it starts.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Any thread. Ends every transfer running with this token.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

private:
    friend CURLcode performCancellable(CURL* easy, CancelToken* token);
    void attach(CURLM* multi);
    void detach(CURLM* multi);

    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<CURLM*> running_; // the transfers to wake, while they run
};

// curl_easy_perform that `token` can stop: CURLE_ABORTED_BY_CALLBACK once it is cancelled (before
// or during the transfer). Without a token it runs to its end like curl_easy_perform.
CURLcode performCancellable(CURL* easy, CancelToken* token);

} // namespace qs
