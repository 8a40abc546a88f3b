// SPDX-License-Identifier: MIT
#pragma once
// Result pages of the torrent site arrive as UTF-8 with percent escapes in their attributes.
// The whole page is decoded once, escapes first, then turned into GBK, before it is cut up.

#include "core/text.h"

namespace qs {

// Percent escapes decoded byte by byte (malformed ones included, see the .cpp), then UTF-8 to GBK.
Text decodeResultPage(const Text& page);
// Every percent escape of the page replaced by its byte; nothing else changes.
ByteString percentDecode(const Text& page);
Text utf8PageToGbk(const ByteString& utf8);
// UTF-8 bytes to UTF-16 little-endian code units, without a terminator.
ByteString utf8ToUtf16(const ByteString& utf8);
// UTF-16 little-endian code units (an odd last byte ignored) to GBK. A base character followed by
// a combining mark becomes the precomposed character; a character GBK lacks becomes one '?'.
Text utf16ToGbk(const ByteString& utf16);

} // namespace qs
