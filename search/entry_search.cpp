// SPDX-License-Identifier: MIT
#include "search/entry_search.h"

namespace qs {

int searchCatalogue(std::string_view catalogue, SearchMode mode, const SearchTextSource& texts,
                    const EntrySink& sink, const std::atomic<bool>* stop) {
    int found = 0;
    const bool finished = matchRecords(catalogue, mode, texts, [&](std::string_view record) {
        // Stop is checked before each match is reported, so once it is seen no further entry
        // reaches the sink.
        if (stop && stop->load(std::memory_order_acquire)) return false;
        sink(entryOf(record));
        ++found;
        return true;
    });
    // Stop set after the last match still yields -1, so a stopped search never reports a count.
    if (!finished || (stop && stop->load(std::memory_order_acquire))) return -1;
    return found;
}

} // namespace qs
