// SPDX-License-Identifier: MIT
#include "platform/cancel_token.h"

#include <algorithm>

namespace qs {

void CancelToken::cancel() {
    cancelled_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    for (CURLM* multi : running_) curl_multi_wakeup(multi);
}

void CancelToken::attach(CURLM* multi) {
    std::lock_guard lock(mutex_);
    running_.push_back(multi);
}

void CancelToken::detach(CURLM* multi) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), multi), running_.end());
}

CURLcode performCancellable(CURL* easy, CancelToken* token) {
    if (!token) return curl_easy_perform(easy);
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    // Attached before the first look at the flag: a cancel from here on either is seen by that
    // look or wakes the wait below.
    token->attach(multi);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!token->cancelled()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) { // ended without telling how: never seen, but no reason to spin
            result = CURLE_FAILED_INIT;
            break;
        }
        // Woken at once by cancel(); otherwise curl's own time-outs and progress calls come at
        // least this often.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    token->detach(multi);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace qs
