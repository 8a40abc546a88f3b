// SPDX-License-Identifier: MIT
#pragma once
// How the torrent search site addresses its pages and marks up its results. When the site
// changes its page, this is the file to edit: the lookup reads pages by these, and the local
// services write their result pages with the same ones.

#include <string_view>

namespace qs::torrent_site {

// The search page's path; the entry code follows it, space and all.
inline constexpr std::string_view kSearchPath = "/search/";
// Present only on a page that lists results; any other page is "nothing found".
inline constexpr std::string_view kResultMarker = "col-xs-12 col-sm-8";
// Opens each file's title attribute; the title ends at the next double quote.
inline constexpr std::string_view kTitleDelimiter = "\" title=\"";
// Each file's link, after the site's origin; the info-hash follows it up to the next double quote.
inline constexpr std::string_view kHashLinkPath = "/magnet/detail/hash/";

} // namespace qs::torrent_site
