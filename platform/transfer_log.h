// SPDX-License-Identifier: MIT
#pragma once
// One line per curl transfer for a diagnostics category: method, URL, the HTTP status, bytes
// and time taken, or curl's reason when it failed (with the system's own word for it, such as
// "Connection refused"). Costs nothing while the category is off.

#include <QLoggingCategory>

#include <chrono>
#include <curl/curl.h>
#include <string>
#include <string_view>

namespace qs {

class TransferLog {
public:
    // Attaches an error buffer to the handle; set the handle's URL before ended() is called.
    TransferLog(const QLoggingCategory& category, CURL* handle, const char* method, std::string_view url);
    TransferLog(const TransferLog&) = delete;
    TransferLog& operator=(const TransferLog&) = delete;

    // The transfer has ended with `result`. A transfer our own progress watch ended (curl then
    // says only that a callback aborted it) is reported with `abortedBecause` when given.
    void ended(CURLcode result, const char* abortedBecause = nullptr);
    // The transfer has ended and failed for a reason of ours, whatever curl made of it.
    void failed(const char* reason);
    // The request was refused before anything went out (setRequestUrl said no).
    void refused();

private:
    long long elapsedMs() const;
    void reportFailure(long long ms, const QByteArray& reason);

    const QLoggingCategory& category_;
    CURL* handle_;
    const char* method_;
    std::string url_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace qs
