// SPDX-License-Identifier: MIT
#pragma once
// Cutting the torrent site's result page into (title, info-hash) rows.

#include "core/text.h"

#include <vector>

namespace qs {

struct TorrentRow {
    Text title;
    Text hash;
};

// Whether the page, as fetched and before any decoding, is a result page at all.
bool isResultPage(const Text& page);

// Rows of a decoded result page. The k-th title attribute is paired with the k-th hash link,
// counted from the top; rows stop at the shorter of the two, so titles and hashes stay paired.
std::vector<TorrentRow> parseResultPage(const Text& decodedPage, const Text& hashLinkPrefix);

} // namespace qs
