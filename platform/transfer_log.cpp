// SPDX-License-Identifier: MIT
#include "platform/transfer_log.h"

#include "platform/curl_session.h"
#include "platform/log_categories.h"

#include <cstring>

namespace qs {

// curl writes its error text into error_, which lives inside this object, so the log must outlive
// the transfer on that handle; the clock for the time taken starts here.
TransferLog::TransferLog(const QLoggingCategory& category, CURL* handle, const char* method,
                         std::string_view url)
    : category_(category), handle_(handle), method_(method), url_(url) {
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
}

long long TransferLog::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

void TransferLog::ended(CURLcode result, const char* abortedBecause) {
    // While off, nothing is asked of curl and nothing is formatted.
    if (!category_.isDebugEnabled()) return;
    const long long ms = elapsedMs();
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t bytes = 0;
        curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        // The bytes are those that came over the wire; a compressed answer says what it was
        // decoded from.
        const std::string encoding = answerEncoding(handle_);
        // With no encoding reported the line ends at the time; otherwise it also names the
        // encoding.
        if (encoding.empty())
            qCDebug(category_).nospace() << method_ << " " << loggedBytes(url_) << ": status " << status
                                         << ", " << bytes << " bytes in " << ms << " ms";
        else
            qCDebug(category_).nospace()
                << method_ << " " << loggedBytes(url_) << ": status " << status << ", " << bytes
                << " bytes in " << ms << " ms, decoded from " << loggedBytes(encoding);
        return;
    }
    // curl's text names the step that failed; the system's error, when there is one, the cause.
    QByteArray reason(error_[0] ? error_ : curl_easy_strerror(result));
    // Both the stall watch and a cancel end a transfer as an aborting callback, so the caller's
    // reason replaces curl's generic text.
    if (result == CURLE_ABORTED_BY_CALLBACK && abortedBecause) reason = abortedBecause;
    long osError = 0;
    curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &osError);
    // Added only when curl recorded a system error number: curl's text then gains the system's
    // word in parentheses, such as " (Connection refused)".
    if (osError != 0) reason += QByteArray(" (") + std::strerror(static_cast<int>(osError)) + ")";
    reportFailure(ms, reason);
}

void TransferLog::failed(const char* reason) {
    // reportFailure checks nothing itself, so each caller checks the category first.
    if (category_.isDebugEnabled()) reportFailure(elapsedMs(), reason);
}

// Status and bytes come from the handle as the transfer left it: status 0 when no response
// arrived.
void TransferLog::reportFailure(long long ms, const QByteArray& reason) {
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t bytes = 0;
    curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    qCDebug(category_).nospace() << method_ << " " << loggedBytes(url_) << ": failed after " << ms << " ms"
                                 << ", status " << status << ", " << bytes
                                 << " bytes: " << reason.constData();
}

void TransferLog::refused() {
    // qCDebug itself drops the line while the category's debug level is off.
    qCDebug(category_).nospace() << method_ << " " << loggedBytes(url_)
                                 << ": not sent, the URL holds a line break or names no usable host";
}

} // namespace qs
