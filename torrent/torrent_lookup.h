// SPDX-License-Identifier: MIT
#pragma once
// The torrent lookup by entry code: the torrent site's search page for the code, read into the
// files it lists. Blocking; the lookup job and the command line both run it.

#include "core/text.h"
#include "torrent/source_verdict.h"

#include <vector>

namespace qs {

class CancelToken;
struct Environment;

struct TorrentFile {
    Text title; // GBK
    Text infoHash;
    friend bool operator==(const TorrentFile&, const TorrentFile&) = default;
};

struct LookupResult {
    // Whether the site answered with a result page at all; one without files is still one.
    bool resultPage = false;
    std::vector<TorrentFile> files; // in the page's order
    // The same told as a source's verdict: a result page is "ok N" (N its files, 0 too: a result
    // page without rows is the site saying it has nothing, and it has always switched the tab
    // without marking the title); an answer without the result marker "no-results", or "blocked"
    // for 403 and 429 and "http NNN" for another status outside 2xx; a failed transfer
    // "timeout", "too-large" or "network".
    Verdict verdict;
};

// Asks the environment's torrent site for `code` with the web client's request (the site's search
// path, the client's request head, the lookup time-out) and reads the result page. A site that
// cannot be reached, times out or answers with another page gives no result page.
LookupResult lookupTorrents(const Text& code, const Environment& environment, CancelToken* token = nullptr);

} // namespace qs
