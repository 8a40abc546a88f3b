// SPDX-License-Identifier: MIT
#include "torrent/torrent_lookup.h"

#include "platform/environment.h"
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"
#include "torrent/site_markup.h"
#include "web/web_request.h"

namespace qs {
namespace {

// Used only when the body is not a result page, so an answered 2xx here is a page without the
// result marker, told as no-results.
Verdict verdictOfReply(const Reply& reply) {
    switch (reply.kind) {
    case ReplyKind::TimedOut:
        return {VerdictKind::Timeout, 0, 0, {}};
    case ReplyKind::Answered:
        if (reply.status == 403 || reply.status == 429) return {VerdictKind::Blocked, 0, 0, {}};
        if (reply.status < 200 || reply.status > 299)
            return {VerdictKind::Http, 0, static_cast<int>(reply.status), {}};
        return {VerdictKind::NoResults, 0, 0, {}};
    case ReplyKind::NotSent:
    case ReplyKind::Cancelled:
        // A reply that was not sent or was cancelled is told by its transfer failure: too large,
        // timed out, or otherwise network.
        break;
    }
    if (reply.failure == TransferFailure::TooLarge) return {VerdictKind::TooLarge, 0, 0, {}};
    if (reply.failure == TransferFailure::Timeout) return {VerdictKind::Timeout, 0, 0, {}};
    return {VerdictKind::Network, 0, 0, {}};
}

} // namespace

LookupResult lookupTorrents(const Text& code, const Environment& environment, CancelToken* token) {
    const Text site = "https://" + environment.hosts.torrent;
    Request request;
    // The code is appended to the search path as it stands, with no percent-encoding.
    request.url = site + Text(torrent_site::kSearchPath) + code;
    request.timeout = environment.lookupTimeout;
    // A time-out's message or nothing at all is no result page either.
    const Reply reply = performRequest(request, *environment.web, token);
    const Text page = bytesToText(reply.body);
    LookupResult result;
    // The verdict is taken from the reply only when the body is no result page; a result page
    // gives ok whatever its status.
    if (!isResultPage(page)) {
        result.verdict = verdictOfReply(reply);
        return result;
    }
    result.resultPage = true;
    for (const TorrentRow& row :
         parseResultPage(decodeResultPage(page), site + Text(torrent_site::kHashLinkPath)))
        result.files.push_back({row.title, row.hash});
    // Counts the parsed rows, zero included, so a result page without rows is "ok 0".
    result.verdict = {VerdictKind::Ok, static_cast<int>(result.files.size()), 0, {}};
    return result;
}

} // namespace qs
