// SPDX-License-Identifier: MIT
#pragma once
// The result pages of the local torrent search site: for a known code a page in the layout the
// program's lookup reads (the result marker, then per file a hash link followed by its title
// attribute), titles and info-hashes derived from the code alone so every run answers alike;
// for an unknown code a page without the marker.

#include <string>
#include <vector>

namespace qs::services {

struct TorrentResult {
    std::string title;    // UTF-8, as the program should show it after decoding
    std::string infoHash; // 40 lower-case hex digits
};

std::vector<TorrentResult> torrentResultsFor(const std::string& code);

// `base` is "https://" and the host the client asked for, so the hash links match its prefix.
std::string torrentResultPage(const std::string& base, const std::string& code);
std::string torrentEmptyPage(const std::string& code);

} // namespace qs::services
