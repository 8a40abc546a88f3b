// SPDX-License-Identifier: MIT
#pragma once
// The pages of the two further torrent sites the local services play for the sources defined as
// data (their definitions are dist/sources/*.json), each of a shape the built-in site does not
// have, and their files derived from the code like the built-in site's:
//   site B  UTF-8; a table row per file with a whole magnet link ("&amp;" between its
//           parameters) and HTML entities and markup in its title. Its first file is the
//           built-in site's first one under another title.
//   site C  GBK, its charset named only in a <meta> tag; the info-hashes in base32 (upper and
//           lower case); titles partly percent-encoded UTF-8. Its first file is the built-in
//           site's second, its second site B's second.
// Codes are catalogue codes (GBK); titles are UTF-8, as the program shows them once decoded.

#include "tools/services/torrent_page.h"

#include <string>
#include <vector>

namespace qs::services {

// Site B: GET /torrents?search=<code, percent-encoded UTF-8>.
inline constexpr const char* kSiteBSearchPath = "/torrents";
std::vector<TorrentResult> siteBResultsFor(const std::string& code);
std::string siteBResultPage(const std::string& code);  // UTF-8
std::string siteBEmptyPage(const std::string& code);   // "没有找到" and "No results"
std::string siteBBlockPage();                          // a captcha
std::string siteBChangedPage(const std::string& code); // the files in markup the definition does not know

// Site C: GET /cgi-bin/find?kw=<code, percent-encoded GBK>.
inline constexpr const char* kSiteCSearchPath = "/cgi-bin/find";
std::vector<TorrentResult> siteCResultsFor(const std::string& code);
std::string siteCResultPage(const std::string& code); // GBK
std::string siteCEmptyPage(const std::string& code);  // "没有找到"
std::string siteCBlockPage();                         // "请输入验证码"
std::string siteCChangedPage(const std::string& code);

// The 32 base32 characters (RFC 4648, upper case) of a 40-hex-digit info-hash.
std::string base32InfoHash(const std::string& hex);

} // namespace qs::services
