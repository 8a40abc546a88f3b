// SPDX-License-Identifier: MIT
#pragma once
// The request exchange record: the seven byte slots a web request and its worker hand each
// other, and their form in the exchange file (per slot a 32-bit little-endian byte count and the
// bytes; nothing else, so a reader takes exactly seven entries from the start).

#include "core/text.h"

#include <array>

namespace qs {

// Request: 0 URL, 1 method, 2 proxy, 3 header lines, 4 POST data, 5 cookie text, 6 "真" or "假"
// (follow redirects). Answer: 0 body, 1 received cookies, 5 raw response header block.
enum ExchangeSlot {
    kSlotUrl,
    kSlotMethod,
    kSlotProxy,
    kSlotHeaders,
    kSlotPostData,
    kSlotCookies,
    kSlotRedirect
};
enum AnswerSlot { kSlotBody = 0, kSlotReceivedCookies = 1, kSlotResponseHeaders = 5 };

using ExchangeRecord = std::array<ByteString, 7>;

// Writes the record from the start of the file over whatever stands there; bytes beyond the
// seventh entry stay but are never read. False when a slot is too large for its count.
bool writeExchangeRecord(ByteString& file, const ExchangeRecord& record);
// Reads seven entries from the start of the file; false when the file ends before them.
bool readExchangeRecord(const ByteString& file, ExchangeRecord& record);

} // namespace qs
