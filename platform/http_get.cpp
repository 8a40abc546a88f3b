// SPDX-License-Identifier: MIT
#include "platform/http_get.h"

#include "platform/cancel_token.h"
#include "platform/curl_session.h"
#include "platform/environment.h"
#include "platform/log_categories.h"
#include "platform/stall_watch.h"
#include "platform/transfer_log.h"

#include <memory>

namespace qs {

// Maps curl's result onto the program's failure kinds. The token's cancel decides only the
// aborting-callback case and any unlisted code; a timeout or connect error keeps its own kind even
// when the token was cancelled.
TransferFailure transferFailureOf(CURLcode result, bool cancelled) {
    switch (result) {
    case CURLE_OK:
        return TransferFailure::None;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return TransferFailure::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TransferFailure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return TransferFailure::Tls;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailure::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
        // Our own progress watch ends a stalled transfer the same way a cancel does.
        return cancelled ? TransferFailure::Cancelled : TransferFailure::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
        return TransferFailure::TooLarge;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_TOO_MANY_REDIRECTS:
        return TransferFailure::BrokenOff;
    default:
        return cancelled ? TransferFailure::Cancelled : TransferFailure::Other;
    }
}

const char* transferFailureName(TransferFailure failure) {
    switch (failure) {
    case TransferFailure::None:
        return "none";
    case TransferFailure::Refused:
        return "refused";
    case TransferFailure::Connect:
        return "connect";
    case TransferFailure::Tls:
        return "tls";
    case TransferFailure::Timeout:
        return "timeout";
    case TransferFailure::TooLarge:
        return "too large";
    case TransferFailure::BrokenOff:
        return "broken off";
    case TransferFailure::Cancelled:
        return "cancelled";
    case TransferFailure::Other:
        return "other";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "?";
}

namespace {

// Hands each header line, the blank line ending a block included, to the tracker whose `ended`
// httpGet reads afterwards; returning the full size keeps curl going, since any other count makes
// curl abort the transfer.
size_t onHeaderLine(char* data, size_t size, size_t count, void* block) {
    static_cast<HeaderBlockEnd*>(block)->see(std::string_view(data, size * count));
    return size * count;
}

// A string value curl has none of, such as a missing Content-Type, stays null; that becomes an
// empty string, since building a std::string from null is undefined.
std::string infoText(CURL* handle, CURLINFO info) {
    const char* text = nullptr;
    curl_easy_getinfo(handle, info, &text);
    return text ? text : "";
}

} // namespace

// Builds a fresh handle for each call and frees it on every return. watch, header, answer and the
// header list are handed to curl by address, so each must live until the transfer has ended.
HttpReply httpGet(const HttpGet& request, const WebSession& session, CancelToken* token) {
    HttpReply reply;
    session.prepare();
    std::unique_ptr<CURL, CurlFree> owned(curl_easy_init());
    // No handle at all: Other, with status 0 and an empty body.
    if (!owned) {
        reply.failure = TransferFailure::Other;
        return reply;
    }
    CURL* handle = owned.get();
    session.applyCommonOptions(handle);
    TransferLog log(lcWeb(), handle, "GET", request.url);
    if (!setRequestUrl(handle, request.url)) {
        log.refused();
        reply.failure = TransferFailure::Refused;
        return reply;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectMs);
    // curl reads a total timeout of 0 as none, so a zero or negative duration is raised to 1 ms: a
    // 0 ms limit becomes 1 ms and still ends the transfer.
    if (request.totalTimeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max<long long>(request.totalTimeout->count(), 1)));
    StallWatch watch;
    watch.limitMs = request.stallMs;
    watchStalls(handle, watch);
    curl_slist* headers = nullptr;
    for (const std::string& line : request.extraHeaders) headers = curl_slist_append(headers, line.c_str());
    // The unique_ptr owns the list withoutEncodingOffer gives back, which curl reads during the
    // transfer.
    std::unique_ptr<curl_slist, CurlFree> lines(withoutEncodingOffer(headers));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines.get());
    HeaderBlockEnd header;
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &header);
    BoundedAnswer answer;
    collectAnswer(handle, answer);

    const CURLcode result = performCancellable(handle, token);
    // Read after the transfer, so a cancel that came while it ran counts.
    const bool cancelled = token && token->cancelled();
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.contentType = infoText(handle, CURLINFO_CONTENT_TYPE);
    reply.effectiveUrl = infoText(handle, CURLINFO_EFFECTIVE_URL);
    // Checked before the result is mapped, so an answer over the limit is TooLarge whatever code
    // curl gave for it.
    if (endedByAnswerLimit(answer, result)) {
        log.failed(answerLimitReason());
        reply.failure = TransferFailure::TooLarge;
        return reply; // the first part of an answer is not the answer: nothing of it is kept
    }
    reply.failure = transferFailureOf(result, cancelled);
    if (reply.failure == TransferFailure::None && !header.ended) {
        // curl takes a connection closed inside the header block for an empty answer.
        reply.failure = TransferFailure::BrokenOff;
        log.failed("the answer broke off before its header ended");
    } else {
        // The text replaces curl's own only when an aborting callback ended the transfer: a cancel
        // or the stall watch.
        log.ended(result, cancelled ? "cancelled" : "nothing arrived for longer than the stall limit");
    }
    // Kept on the other failures too, so a broken-off answer returns what arrived.
    reply.body = ByteString(std::move(answer.bytes));
    return reply;
}

ByteString readUrlFile(const Text& url, const Environment& environment, CancelToken* token) {
    HttpGet request;
    request.url = url;
    // Ask every cache on the way for a fresh copy; curl itself keeps none.
    request.extraHeaders = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.connectMs = environment.readLimits.connectMs;
    request.stallMs = environment.readLimits.stallMs;
    // No total timeout is set and only the body is returned; environment.web must be set.
    return httpGet(request, *environment.web, token).body;
}

} // namespace qs
