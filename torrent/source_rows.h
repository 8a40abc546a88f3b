// SPDX-License-Identifier: MIT
#pragma once
// The files a source's page lists: every match of the definition's row expression in the page
// text is one file, its title decoded as the definition says and its info-hash in the one form
// every source shares, 40 lower-case hex digits.

#include "core/text.h"
#include "torrent/source_definition.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

struct SourceRow {
    Text title;            // GBK for the window; a character GBK lacks is one '?'
    std::string titleUtf8; // the same title for the command line and the logs
    std::string infoHash;  // 40 lower-case hex digits

    friend bool operator==(const SourceRow&, const SourceRow&) = default;
};

struct SourceRows {
    std::vector<SourceRow> rows; // the matches with a valid info-hash, in the page's order
    int matches = 0;             // every match of the row expression
    int invalid = 0;             // matches without a valid info-hash
};

// A page is read up to this many matches; a search result page lists a few dozen.
inline constexpr int kMostRowsPerPage = 10000;

// Every match of the row expression: the title from group "title", the info-hash from group
// "hash" when it matched, else from the magnet URI of group "magnet". A title left empty by its
// decoding is the info-hash, so no row is without a name.
SourceRows sourceRows(const SourceDefinition& definition, const QString& page);

// 40 hex digits (any case) or 32 base32 characters (RFC 4648, any case) as 40 lower-case hex
// digits; spaces around them are passed over. Nothing for anything else.
std::optional<std::string> normalisedInfoHash(std::string_view hash);
// The info-hash of a magnet URI: its first xt parameter (xt, or xt.1, xt.2...) that is
// urn:btih: with a valid hash, percent-encoding and "&amp;" between parameters allowed.
std::optional<std::string> magnetInfoHash(std::string_view magnet);

// "percent": %XX escapes become bytes and the bytes are read as UTF-8 (invalid ones become
// U+FFFD); a '%' without two hex digits after it stays, and '+' stays '+', as the built-in
// site's pages are read.
QString percentDecodedTitle(const QString& title);
// "html": tags are removed (a title cut from markup may hold <b> and the like), then the entities
// amp, lt, gt, quot, apos, nbsp and the other common named ones, and &#NN; &#xHH; become their
// characters; a reference to nothing (zero, a surrogate, past U+10FFFF) becomes U+FFFD and an
// unknown name stays as written.
QString htmlDecodedTitle(const QString& title);
// The decoders in turn, then control characters turned into spaces and runs of white space into
// one space, trimmed.
QString decodedTitle(const QString& title, const std::vector<TitleDecoder>& decoders);

} // namespace qs
