// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include "platform/cancel_token.h"
#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "platform/log_categories.h"
#include "platform/transfer_log.h"
#include "web/charset.h"
#include "web/request_headers.h"
#include "web/url_text.h"

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 2048;
constexpr std::size_t kHeaderBuffer = 2048; // the header block and its terminating zero must fit

// Any "https://" in the URL makes the request secure, on port 443 unless the URL begins with
// "https://" and names a port of its own.
int securePort(const Text& url) {
    if (compareText(leftBytes(url, 8), "https://", false) != 0) return 443;
    Text rest = midBytes(url, 9, INT_MAX);
    int slash = indexOf(rest, "/");
    Text authority = slash == -1 ? rest : leftBytes(rest, slash - 1);
    if (indexOf(authority, ":") == -1) return 443;
    int port = portOfUrl(rest);
    return port > 0 && port <= 65535 ? port : 443;
}

// The raw header block of the final response: every status line starts the block afresh, so
// the responses of redirects and interim answers are dropped. Lines are kept in CRLF form. A
// block that has outgrown its buffer only counts as too long, so it stops growing there. The
// request counts as answered once the block has ended with its empty line: a block the server
// broke off is no answer, and nothing is taken from it.
struct Transfer {
    BoundedAnswer body;
    std::string headerBlock;
    HeaderBlockEnd answered;
};

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->answered.see(line);
    if (line.substr(0, 5) == "HTTP/") t->headerBlock.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (t->headerBlock.size() < kHeaderBuffer) t->headerBlock.append(line).append("\r\n");
    return size * count;
}

// curl sends a header entry as it stands only when it has a colon and something other than
// white space after it; anything else it drops or rewrites.
bool curlSendsVerbatim(const Text& line) {
    std::size_t colon = line.find(':');
    return colon != Text::npos && line.find_first_not_of(" \t", colon + 1) != Text::npos;
}

// The completed block as curl header entries. A line curl would not send as it stands rides on
// the entry before it, joined by CRLF, so every byte still goes out in its place. Empty entries
// stop curl from adding lines of its own (Accept, Expect, the form Content-Type of a POST, and
// Accept-Encoding: an answer compressed unasked is decoded without one); they go last, where they
// cannot be joined to anything.
curl_slist* curlHeaderList(const Text& block, Method method) {
    std::vector<Text> entries;
    Text pending;
    std::size_t from = 0;
    while (from < block.size()) {
        std::size_t end = block.find("\r\n", from);
        if (end == Text::npos) end = block.size();
        Text line = block.substr(from, end - from);
        from = end + 2;
        if (line.empty()) continue;
        if (curlSendsVerbatim(line)) {
            entries.push_back(pending.empty() ? line : pending + "\r\n" + line);
            pending.clear();
        } else if (!entries.empty()) {
            entries.back() += "\r\n" + line;
        } else {
            pending = pending.empty() ? line : pending + "\r\n" + line;
        }
    }
    entries.push_back("Accept:");
    entries.push_back("Expect:");
    if (method == Method::Post) entries.push_back("Content-Type:");
    curl_slist* list = nullptr;
    for (const Text& entry : entries) list = curl_slist_append(list, entry.c_str());
    return withoutEncodingOffer(list);
}

Reply notSent(TransferFailure failure) {
    Reply reply;
    reply.kind = ReplyKind::NotSent;
    reply.failure = failure;
    return reply;
}

Reply timedOut() {
    Reply reply;
    reply.kind = ReplyKind::TimedOut;
    reply.failure = TransferFailure::Timeout;
    reply.body = textToBytes(webTimeoutMessage());
    return reply;
}

ByteString converted(ByteString body, BodyCharset charset) {
    switch (charset) {
    case BodyCharset::Utf8ToGbk:
        return textToBytes(utf8ToGbk(bytesToText(body)));
    case BodyCharset::Big5ToSimplifiedGbk:
        return textToBytes(big5ToGbkSimplified(bytesToText(body)));
    case BodyCharset::AsReceived:
        break;
    }
    return body;
}

} // namespace

const Text& webTimeoutMessage() {
    static const Text message =
        gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    return message;
}

Text completedUrl(const Text& url) {
    if (leftBytes(url, 7) != "http://" && leftBytes(url, 8) != "https://") return "http://" + url;
    return url;
}

bool isSecureRequest(const Text& url) {
    return indexOf(asciiLower(url), "https://") != -1;
}

int requestPort(const Text& url) {
    return isSecureRequest(url) ? securePort(url) : portOfUrl(url);
}

Reply performRequest(const Request& request, const WebSession& session, CancelToken* token) {
    if (trimSpaces(request.url).empty()) return notSent(TransferFailure::Refused);
    const Clock::time_point start = Clock::now();
    if (request.timeout <= std::chrono::seconds::zero()) return timedOut(); // no time to wait at all
    if (token && token->cancelled()) {
        Reply reply;
        reply.kind = ReplyKind::Cancelled;
        reply.failure = TransferFailure::Cancelled;
        return reply;
    }
    const Text url = completedUrl(request.url);
    const char* const verb = request.method == Method::Post ? "POST" : "GET";

    const bool secure = isSecureRequest(url);
    const Text host = hostOfUrl(url);
    const Text path = pathOfUrl(url);
    const int port = requestPort(url);
    const Text agent = requestAgent(request.headers);
    const bool stackCookies = secure || trimSpaces(request.cookies).empty();
    const bool followRedirects = secure || request.followRedirects;

    session.prepare();
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) return notSent(TransferFailure::Other);
    CURL* h = handle.get();
    session.applyCommonOptions(h);

    const std::string target =
        std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
    TransferLog log(lcWeb(), h, verb, url);
    // A line break anywhere in the URL is refused, not only in the target: the URL also goes out
    // whole in the Referer line. A host, port or path no connection can be opened for fails
    // before anything is sent as well.
    if (!wireUrl(url) || !setRequestUrl(h, target)) {
        log.refused();
        return notSent(TransferFailure::Refused);
    }
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // HTTP/1.1 on the wire even where the server offers HTTP/2.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The request's own agent in place of the program's; an empty one sends no User-Agent line.
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.empty() ? nullptr : agent.c_str());
    // The proxy serves the http scheme only; a secure request always goes direct.
    curl_easy_setopt(h, CURLOPT_PROXY, secure ? "" : request.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadChunk));
    // The whole exchange, connecting included, within the time-out.
    curl_easy_setopt(
        h, CURLOPT_TIMEOUT_MS,
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count()));
    if (stackCookies) session.useCookieStore(h);

    Transfer transfer;
    collectAnswer(h, transfer.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    const Text block = completeHeaderBlock(request.headers, url, verb, request.postData, request.cookies);
    std::unique_ptr<curl_slist, CurlFree> lines(curlHeaderList(block, request.method));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());

    if (request.method == Method::Get) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postData.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.postData.data());
    }
    const CURLcode result = performCancellable(h, token);
    const bool cancelled = token && token->cancelled();
    // An answer cut off by the limit is not the answer: the request fails as one that never left
    // does, and nothing of it is handed back.
    if (endedByAnswerLimit(transfer.body, result)) {
        log.failed(answerLimitReason());
        return notSent(TransferFailure::TooLarge);
    }
    log.ended(result, cancelled ? "cancelled" : nullptr);
    Reply reply;
    reply.failure = transferFailureOf(result, cancelled);
    if (cancelled) {
        reply.kind = ReplyKind::Cancelled;
        return reply;
    }
    // An answer that comes in the very moment the time-out is reached is too late as well.
    if (reply.failure == TransferFailure::Timeout || Clock::now() - start >= request.timeout)
        return timedOut();
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    handle.reset();

    Text headerText = transfer.headerBlock;
    if (!transfer.answered.ended || headerText.size() >= kHeaderBuffer) headerText = blankText(kHeaderBuffer);
    headerText = headerText.substr(0, headerText.find('\0'));
    reply.responseHeaders = headerText;
    const ReceivedCookies received = receivedCookies(headerText);
    // With the stack's own cookie handling on, curl has stored them already.
    if (!stackCookies)
        for (const ReceivedCookie& c : received.cookies)
            session.storeCookie(host, c.name.empty() ? c.data : c.name + "=" + c.data);
    reply.receivedCookies = received.text;
    if (reply.failure == TransferFailure::None && !transfer.answered.ended)
        reply.failure = TransferFailure::BrokenOff;
    reply.kind = reply.failure == TransferFailure::None ? ReplyKind::Answered : ReplyKind::NotSent;
    reply.body = converted(ByteString(std::move(transfer.body.bytes)), request.bodyCharset);
    return reply;
}

} // namespace qs
