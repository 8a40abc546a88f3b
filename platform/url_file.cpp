// SPDX-License-Identifier: MIT
#include "platform/url_file.h"

#include "platform/curl_session.h"
#include "platform/log_categories.h"
#include "platform/stall_watch.h"
#include "platform/transfer_log.h"

#include <atomic>
#include <curl/curl.h>

namespace qs {
namespace {

std::atomic<long> connectLimitMs{UrlFileLimits{}.connectMs};
std::atomic<long> stallLimitMs{UrlFileLimits{}.stallMs};

} // namespace

UrlFileLimits urlFileLimits() {
    return {connectLimitMs.load(), stallLimitMs.load()};
}

void setUrlFileLimits(UrlFileLimits limits) {
    connectLimitMs = limits.connectMs;
    stallLimitMs = limits.stallMs;
}

ByteString readUrlFile(const Text& url) {
    CURL* handle = curl_easy_init();
    if (!handle) return {};
    applyCommonCurlOptions(handle);
    TransferLog log(lcWeb(), handle, "GET", url);
    if (!setRequestUrl(handle, url)) {
        log.refused();
        curl_easy_cleanup(handle);
        return {};
    }
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connectLimitMs.load());
    StallWatch watch;
    watch.limitMs = stallLimitMs.load();
    watchStalls(handle, watch);
    // Ask every cache on the way for a fresh copy; curl itself keeps none.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = withoutEncodingOffer(headers);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    BoundedAnswer answer;
    collectAnswer(handle, answer);
    const CURLcode result = curl_easy_perform(handle);
    // A failure keeps what arrived before it, with one exception: an answer cut off by the limit
    // is not the answer at all, and its first part would pass for a whole marker, page or
    // picture. Nothing of it is used: the reader comes back as if nothing could be read.
    const bool tooLarge = endedByAnswerLimit(answer, result);
    if (tooLarge) {
        log.failed(answerLimitReason());
        answer.bytes = std::string();
    } else {
        log.ended(result, "nothing arrived for longer than the stall limit");
    }
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    return ByteString(std::move(answer.bytes));
}

} // namespace qs
