// SPDX-License-Identifier: MIT
#pragma once
// The catalogue search the window and the command line both run: every record that matches,
// in catalogue order, reported as the entry the result list shows.

#include "search/matcher.h"
#include "search/record.h"

#include <atomic>
#include <functional>
#include <string_view>

namespace qs {

// Called for each matching record's entry, in catalogue order; the views point into the
// catalogue searched.
using EntrySink = std::function<void(const CatalogueEntry& entry)>;

// Runs through `catalogue` in `mode` with the texts `texts` gives (read afresh before each record
// tested, so a change applies from the next record) and reports every matching entry. Returns the
// number reported, or -1 when `stop` was set first (the search ends at the next record it looks
// at and reports nothing more).
int searchCatalogue(std::string_view catalogue, SearchMode mode, const SearchTextSource& texts,
                    const EntrySink& sink, const std::atomic<bool>* stop = nullptr);

} // namespace qs
