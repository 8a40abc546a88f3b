// SPDX-License-Identifier: MIT
#include "web/exchange_record.h"

#include <cstdint>

namespace qs {

bool writeExchangeRecord(ByteString& file, const ExchangeRecord& record) {
    std::string entries;
    for (const ByteString& slot : record) {
        // Returns before the file is touched, so a slot too large for its count leaves the file as
        // it was.
        if (slot.size() > UINT32_MAX) return false;
        auto n = static_cast<std::uint32_t>(slot.size());
        // The count as four little-endian bytes: 300 is written as 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) entries.push_back(static_cast<char>((n >> shift) & 0xFF));
        entries += slot.str();
    }
    std::string& bytes = file.str();
    // Overwrites only the front: a longer old file keeps its tail, and a shorter one is replaced
    // whole.
    bytes.replace(0, std::min(bytes.size(), entries.size()), entries);
    return true;
}

bool readExchangeRecord(const ByteString& file, ExchangeRecord& record) {
    ExchangeRecord read;
    std::size_t at = 0;
    for (ByteString& slot : read) {
        // The subtraction cannot wrap, because at never passes the file's size.
        if (file.size() - at < 4) return false;
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | file[at + static_cast<std::size_t>(i)];
        at += 4;
        if (file.size() - at < n) return false;
        slot = ByteString(file.data() + at, n);
        at += n;
    }
    // The record is replaced only after all seven slots are read; on failure it keeps its old
    // contents.
    record = std::move(read);
    return true;
}

} // namespace qs
