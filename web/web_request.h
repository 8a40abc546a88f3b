// SPDX-License-Identifier: MIT
#pragma once
// One HTTP GET or POST of the web client, blocking the calling thread (a job's thread, the command
// line) until the answer is in, the time-out has passed or a CancelToken stops it. The request
// goes on the wire as the client has always sent it: HTTP/1.1, the browser-like agent unless the
// caller names one, the caller's header lines completed with the usual ones (request_headers.h).

#include "core/text.h"
#include "platform/http_get.h"

#include <chrono>

namespace qs {

class CancelToken;
class WebSession;

// The body of a call that timed out, in GBK.
const Text& webTimeoutMessage();

enum class Method { Get, Post };

// What is made of the body before it is handed back.
enum class BodyCharset {
    AsReceived,          // the bytes as they arrived
    Utf8ToGbk,           // UTF-8 to GBK, one "?" for each character GBK lacks
    Big5ToSimplifiedGbk, // BIG5 to GBK with the traditional characters simplified
};

struct Request {
    // "http://" is put in front when it begins with neither "http://" nor "https://"
    // (completedUrl); an empty or blank one sends nothing.
    Text url;
    Method method = Method::Get;
    Text proxy;   // host:port, for plain http only; a secure request always goes direct
    Text headers; // extra request lines, each ending in "\r\n"
    ByteString postData;
    // The Cookie line's text. When it is blank (or the request is secure) the session's cookie
    // store supplies the cookies instead and keeps those the answer sets.
    Text cookies;
    std::chrono::seconds timeout{60};
    BodyCharset bodyCharset = BodyCharset::AsReceived;
    bool followRedirects = true; // a secure request always follows
};

enum class ReplyKind {
    Answered,  // the server's answer arrived whole
    TimedOut,  // the time-out passed first: the body is webTimeoutMessage()
    NotSent,   // the request never left, or its answer failed or broke off (see `failure`)
    Cancelled, // stopped by the CancelToken
};

struct Reply {
    ReplyKind kind = ReplyKind::NotSent;
    // The body, converted as the request asked: the answer's, what arrived of a failed one, or the
    // time-out message. Nothing of an answer longer than kAnswerLimit.
    ByteString body;
    // The final response's raw header block in CRLF lines; 2048 spaces when no whole block arrived
    // or it is longer than that. Empty when nothing was exchanged (a request that never left, an
    // answer over the limit, a time-out, a cancel).
    Text responseHeaders;
    // "name=value;" of each cookie the final response set, in order.
    Text receivedCookies;
    long status = 0;
    TransferFailure failure = TransferFailure::None;
};

// The URL a request goes to: `url` with "http://" in front unless it begins with "http://" or
// "https://" (spaces in front are kept, so such a URL goes nowhere).
Text completedUrl(const Text& url);

// A request is secure when "https://" occurs anywhere in its URL, in any case.
bool isSecureRequest(const Text& url);
// The port a request connects to: for a secure one 443, or the port a URL beginning with
// "https://" names; otherwise the URL's port, 80 when it names none.
int requestPort(const Text& url);

Reply performRequest(const Request& request, const WebSession& session, CancelToken* token = nullptr);

} // namespace qs
