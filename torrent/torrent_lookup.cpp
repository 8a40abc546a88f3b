// SPDX-License-Identifier: MIT
#include "torrent/torrent_lookup.h"

#include "platform/environment.h"
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"
#include "torrent/site_markup.h"
#include "web/web_request.h"

namespace qs {

LookupResult lookupTorrents(const Text& code, const Environment& environment, CancelToken* token) {
    const Text site = "https://" + environment.hosts.torrent;
    Request request;
    request.url = site + Text(torrent_site::kSearchPath) + code;
    request.timeout = environment.lookupTimeout;
    // A time-out's message or nothing at all is no result page either.
    const Text page = bytesToText(performRequest(request, *environment.web, token).body);
    LookupResult result;
    if (!isResultPage(page)) return result;
    result.resultPage = true;
    for (const TorrentRow& row :
         parseResultPage(decodeResultPage(page), site + Text(torrent_site::kHashLinkPath)))
        result.files.push_back({row.title, row.hash});
    return result;
}

} // namespace qs
