// SPDX-License-Identifier: MIT
#include "torrent/result_page.h"

#include "torrent/site_markup.h"

#include <algorithm>

namespace qs {
namespace {

// The piece of a split item in front of its first double quote: all of it when it has none.
Text beforeQuote(const Text& item) {
    int quote = indexOf(item, "\"");
    return quote == -1 ? item : leftBytes(item, quote - 1);
}

} // namespace

bool isResultPage(const Text& page) {
    return indexOf(page, torrent_site::kResultMarker) != -1;
}

std::vector<TorrentRow> parseResultPage(const Text& decodedPage, const Text& hashLinkPrefix) {
    TextList titles = splitBy(decodedPage, torrent_site::kTitleDelimiter);
    TextList hashes = splitBy(decodedPage, hashLinkPrefix);
    std::vector<TorrentRow> rows;
    // The text in front of the first delimiter of each split is never a row.
    std::size_t count = std::min(titles.size(), hashes.size());
    for (std::size_t k = 1; k < count; ++k) rows.push_back({beforeQuote(titles[k]), beforeQuote(hashes[k])});
    return rows;
}

} // namespace qs
