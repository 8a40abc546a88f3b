// SPDX-License-Identifier: MIT
#include "catalogue/loading.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/data_file.h"
#include "catalogue/record_markers.h"
#include "platform/log_categories.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace qs {

// A missing file reads as empty bytes, which the container refuses, so the payload is empty.
// bytesToText then cuts at the first zero byte, and splitBy returns no lines for empty text. A
// missing or bad list therefore gives an empty list.
TextList readCategoryList(const std::string& path) {
    const ByteString payload = decryptDataFile(readWholeFile(path), dataFilePassword());
    return splitBy(bytesToText(payload), "\r\n");
}

Text readCatalogueParts(const std::string& folder) {
    // Each part is read straight behind the payloads already kept, decrypted there and its
    // payload moved down, so loading never holds more than the joined text.
    std::string joined;
    // The first pass adds up the sizes of the parts that exist, so that one reserve covers every
    // read. A part whose size cannot be taken adds nothing, and readFileAt grows the buffer
    // itself.
    std::size_t total = 0;
    for (const char* part : kCatalogueParts) {
        std::error_code error;
        const auto size = std::filesystem::file_size(folder + "/" + part, error);
        if (!error) total += static_cast<std::size_t>(size);
    }
    joined.reserve(total);
    std::size_t kept = 0;
    for (const char* part : kCatalogueParts) {
        const std::string path = folder + "/" + part;
        std::size_t offset = 0, length = 0;
        // The part is read in right behind the kept payloads, so fileSize is just this part's raw
        // length.
        const bool read = readFileAt(path, joined, kept);
        const std::size_t fileSize = joined.size() - kept;
        const DataFileRefusal refusal = read ? decryptDataFileInPlace(joined.data() + kept, fileSize,
                                                                      dataFilePassword(), &offset, &length)
                                             : DataFileRefusal::Empty;
        if (read && refusal == DataFileRefusal::None) {
            char* payload = joined.data() + kept + offset;
            const std::size_t whole = length;
            // Each payload ends at its first zero byte. For example, a 100-byte payload with a
            // zero at byte 60 keeps 60 bytes, and the log notes the cut.
            if (const void* zero = std::memchr(payload, 0, length))
                length = static_cast<std::size_t>(static_cast<const char*>(zero) - payload);
            // memmove because source and destination lie in the same buffer and overlap whenever
            // the payload is longer than its offset into the part.
            std::memmove(joined.data() + kept, payload, length);
            qCDebug(lcCatalogue).nospace()
                << loggedBytes(path) << ": " << fileSize << " bytes, " << length << " bytes of text"
                << (length < whole ? " (cut at a zero byte)" : "") << ", "
                << countRecordDelimiters({joined.data() + kept, length}) << " records";
            kept += length;
        } else {
            qCDebug(lcCatalogue).nospace()
                << loggedBytes(path) << ": treated as empty: "
                << (read ? describeRefusal(refusal) : "missing, empty or unreadable");
        }
        // Cutting back to `kept` drops the header and padding of an accepted part, or all bytes of
        // a refused one. That way the next part is read straight behind the joined text.
        joined.resize(kept);
    }
    return joined;
}

bool hasCatalogue(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::exists(folder + "/" + kCatalogueParts[0], ec);
}

std::size_t loadCatalogue(const std::string& folder, CatalogueStore& store) {
    // The turn is held from reading to replacing. Without it, a slower load that read
    // half-unpacked parts could replace the complete catalogue put in place after it.
    std::lock_guard turn(store.loadTurn());
    Text text = readCatalogueParts(folder);
    const bool said = lcCatalogue().isDebugEnabled();
    // Records are counted only when the log line will be written, since counting walks the whole
    // text.
    const std::size_t records = said ? countRecordDelimiters(text) : 0, bytes = text.size();
    store.replace(std::move(text));
    // Said only once the swap is done: whoever reads this line (a person, or a test waiting to
    // search) finds the new catalogue in place.
    if (said)
        qCDebug(lcCatalogue).nospace()
            << "catalogue loaded: " << records << " records, " << bytes << " bytes";
    return bytes;
}

} // namespace qs
