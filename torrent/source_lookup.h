// SPDX-License-Identifier: MIT
#pragma once
// A lookup over every source: the built-in site asked as it always has been, and beside it each
// enabled source defined as data, each on a thread of its own, so a source that hangs holds up no
// other. Each source ends with one report (its verdict and its files) the moment it is done.

#include "core/text.h"
#include "platform/http_get.h"
#include "torrent/source_backoff.h"
#include "torrent/source_folders.h"
#include "torrent/source_verdict.h"
#include "torrent/torrent_lookup.h"

#include <functional>
#include <string>
#include <vector>

namespace qs {

class CancelToken;
struct Environment;

// The built-in site's name where sources are named (the window's verdict line, the command line).
inline constexpr const char* kBuiltInSourceName = "内置";

// How one source's turn ended.
struct SourceReport {
    int slot = 0;         // 0 the built-in site, then the extra sources in the order they are asked
    int sourceCount = 1;  // how many sources the lookup asks, the built-in site included
    std::string name;     // UTF-8
    std::string fileName; // the definition's file name; empty for the built-in site
    Verdict verdict;
    // The files in the page's order, titles in GBK; an extra source's info-hashes are 40
    // lower-case hex digits, the built-in site's stand as its page has them.
    std::vector<TorrentFile> files;
    bool resultPage = false; // the built-in site answered with a result page (an empty one too)
    // For the diagnostics and the verdict's details: the URL that gave the verdict (the mirror
    // used) and what went wrong, if anything ("connect to https://... failed: tls").
    std::string url;
    std::string detail;
};

// Called once per source as it ends, from the thread that asked it; calls never overlap.
using SourceReported = std::function<void(const SourceReport&)>;

// The answer an HTTP GET gave, as the verdicts read it.
SourceAnswer sourceAnswerOf(const HttpReply& reply);

// One extra source asked for `code`: its URLs in turn, the next one only after a failure that
// triesNextMirror names, each with the definition's time-out and headers and the program's agent
// unless the headers name one. The report's slot and sourceCount are left for the caller.
SourceReport askSource(const SourceDefinition& definition, const Text& code, const Environment& environment,
                       CancelToken* token = nullptr);

// The sources a lookup asks beside the built-in site: every definition file, usable ones enabled
// only, in the order loadSourceFiles gives (by `order`, files that cannot be used last).
std::vector<SourceFile> sourcesToAsk(const Environment& environment);

// Asks the built-in site and every source of `sources` side by side and returns when every one
// has reported. A source backed off at the start is reported "backed-off" and a file that cannot
// be used "bad-definition" (its reason in the verdict), neither asked. Each extra source's
// verdict is recorded in `backoff` when one is given. A cancelled lookup reports nothing more.
// With no source beside the built-in site, the built-in site is asked on the calling thread as
// it always was; otherwise every source, the built-in site first, on a thread of its own.
void lookupAllSources(const Text& code, const Environment& environment,
                      const std::vector<SourceFile>& sources, SourceBackoff* backoff,
                      const SourceReported& reported, CancelToken* token = nullptr);

} // namespace qs
