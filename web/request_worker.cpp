// SPDX-License-Identifier: MIT
#include "web/request_worker.h"

#include "platform/curl_session.h"
#include "platform/log_categories.h"
#include "platform/stall_watch.h"
#include "platform/transfer_log.h"
#include "web/exchange_record.h"
#include "web/request_headers.h"
#include "web/url_text.h"

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {
namespace {

constexpr std::size_t kReadChunk = 2048;
constexpr std::size_t kHeaderBuffer = 2048; // the header block and its terminating zero must fit

struct Request {
    Text url;
    Text method;
    Text proxy;
    Text headers;
    ByteString postData;
    Text cookies;
    bool followRedirects = false;
};

Request requestOf(const ExchangeRecord& record) {
    Request r;
    r.url = bytesToText(record[kSlotUrl]);
    r.method = bytesToText(record[kSlotMethod]);
    r.proxy = bytesToText(record[kSlotProxy]);
    r.headers = bytesToText(record[kSlotHeaders]);
    r.postData = record[kSlotPostData];
    r.cookies = bytesToText(record[kSlotCookies]);
    r.followRedirects = bytesToText(record[kSlotRedirect]) == formatNumber(true);
    return r;
}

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

struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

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
curl_slist* curlHeaderList(const Text& block, const Text& method) {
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
    if (method == "POST") entries.push_back("Content-Type:");
    curl_slist* list = nullptr;
    for (const Text& entry : entries) list = curl_slist_append(list, entry.c_str());
    return withoutEncodingOffer(list);
}

// The request never left: empty body, no redirect choice, the rest as the request filled it.
void writeFailureAnswer(ByteString& file, ExchangeRecord& record) {
    record[kSlotBody] = ByteString();
    record[kSlotRedirect] = ByteString();
    writeExchangeRecord(file, record);
}

} // namespace

bool isSecureRequest(const Text& url) {
    return indexOf(asciiLower(url), "https://") != -1;
}

int requestPort(const Text& url) {
    return isSecureRequest(url) ? securePort(url) : portOfUrl(url);
}

void requestWorker(ByteString& exchangeFile, const std::atomic<bool>* abandoned) {
    ExchangeRecord record;
    if (!readExchangeRecord(exchangeFile, record)) return;
    const Request r = requestOf(record);

    const bool secure = isSecureRequest(r.url);
    const Text host = hostOfUrl(r.url);
    const Text path = pathOfUrl(r.url);
    const int port = requestPort(r.url);
    const Text agent = requestAgent(r.headers);
    const bool stackCookies = secure || trimSpaces(r.cookies).empty();
    const bool followRedirects = secure || r.followRedirects;

    ensureCurlInitialised();
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) return writeFailureAnswer(exchangeFile, record);
    CURL* h = handle.get();
    applyCommonCurlOptions(h);

    const std::string target =
        std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
    TransferLog log(lcWeb(), h, r.method.c_str(), r.url);
    // A line break anywhere in the URL is refused, not only in the target: the URL also goes out
    // whole in the Referer line. A host, port or path no connection can be opened for fails
    // before anything is sent as well.
    if (!wireUrl(r.url) || !setRequestUrl(h, target)) {
        log.refused();
        return writeFailureAnswer(exchangeFile, record);
    }
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // HTTP/1.1 on the wire even where the server offers HTTP/2.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The request's own agent in place of the program's; an empty one sends no User-Agent line.
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.empty() ? nullptr : agent.c_str());
    // The proxy serves the http scheme only; a secure request always goes direct.
    curl_easy_setopt(h, CURLOPT_PROXY, secure ? "" : r.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadChunk));
    if (stackCookies) {
        curl_easy_setopt(h, CURLOPT_SHARE, curlCookieShare());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    }

    Transfer transfer;
    collectAnswer(h, transfer.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // An abandoned request gives up its transfer at curl's next progress call.
    StallWatch watch;
    watch.stop = abandoned;
    if (abandoned) watchStalls(h, watch);

    const Text block = completeHeaderBlock(r.headers, r.url, r.method, r.postData, r.cookies);
    std::unique_ptr<curl_slist, CurlFree> lines(curlHeaderList(block, r.method));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());

    bool send = true;
    if (r.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.postData.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.postData.data());
    } else {
        send = false; // no other verb is ever asked for; nothing goes out
    }
    if (send) {
        const CURLcode result = curl_easy_perform(h);
        // An answer cut off by the limit is not the answer: the request fails as one that never
        // left does, so its caller gets nothing of it and keeps its outputs as they were.
        if (endedByAnswerLimit(transfer.body, result)) {
            log.failed(answerLimitReason());
            return writeFailureAnswer(exchangeFile, record);
        }
        log.ended(result, "abandoned: its caller stopped waiting");
    }
    handle.reset();

    record[kSlotBody] = ByteString(std::move(transfer.body.bytes));
    Text headerText = transfer.headerBlock;
    if (!transfer.answered.ended || headerText.size() >= kHeaderBuffer) headerText = blankText(kHeaderBuffer);
    headerText = headerText.substr(0, headerText.find('\0'));
    record[kSlotResponseHeaders] = textToBytes(headerText);

    ReceivedCookies received = receivedCookies(headerText);
    // With the stack's own cookie handling on, curl has stored them already.
    if (!stackCookies)
        for (const ReceivedCookie& c : received.cookies)
            storeCookie(host, c.name.empty() ? c.data : c.name + "=" + c.data);
    record[kSlotReceivedCookies] = textToBytes(received.text);
    writeExchangeRecord(exchangeFile, record);
}

} // namespace qs
