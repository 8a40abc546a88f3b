// SPDX-License-Identifier: MIT
#pragma once
// The matching core of the catalogue search, free of widgets: the window search and the
// benchmark's windowless search both run exactly this code.

#include "core/text.h"

#include <functional>
#include <string_view>

namespace qs {

enum class SearchMode {
    Keyword,  // the search text occurs in the record's entry name
    Advanced, // the search text occurs anywhere in the record
    Category, // the selector text and the search text both occur anywhere in the record
};

// The mode a selector text stands for: "关键词", "高级查找", anything else a category.
SearchMode searchModeFor(std::string_view selectorText);

// The texts a record is tested with: the selector's and the search box's.
struct SearchTexts {
    std::string_view selector;
    std::string_view search;
};

// Whether one record matches under the given texts.
bool recordMatches(std::string_view record, SearchMode mode, const SearchTexts& texts);

// Asked for the current texts before each record the search examines; the views it returns
// stay valid until the next call.
using SearchTextSource = std::function<SearchTexts()>;
// Called for each matching record in catalogue order; returning false stops the search.
using MatchSink = std::function<bool(std::string_view record)>;

// Runs through the catalogue and reports every matching record. Rather than testing record by
// record, it looks for the text every match must contain over the whole catalogue at once and
// tests only the records where it is found; the result is the same as testing each record with
// recordMatches, and a change of the texts applies from the next record examined. Returns false
// when the sink stopped it.
bool matchRecords(std::string_view catalogue, SearchMode mode, const SearchTextSource& texts,
                  const MatchSink& sink);

} // namespace qs
