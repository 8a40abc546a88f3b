// SPDX-License-Identifier: MIT
#include "search/matcher.h"

#include "core/extract_between.h"
#include "platform/codepage.h"
#include "search/candidates.h"
#include "search/record.h"

#include <cstring>

namespace qs {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool occursIn(std::string_view t, std::string_view s) {
    return findText(t, s) != npos;
}

// The text every match must contain, or empty when any non-empty record may match.
std::string_view requiredText(SearchMode mode, const SearchTexts& texts) {
    if (mode == SearchMode::Category && texts.search.empty()) return texts.selector;
    return texts.search;
}

// Start of the record that holds byte p: just behind the last delimiter that ends at or before
// p, looking no further back than `floor`, which starts a record.
std::size_t recordStartBefore(std::string_view catalogue, std::size_t floor, std::size_t p) {
    const std::string_view delimiter = recordDelimiter();
    const std::size_t size = delimiter.size();
    const char last = delimiter.back();
    const char* base = catalogue.data();
    std::size_t end = p; // delimiters ending at or before p end at most here
    while (end >= floor + size) {
        const void* hit = memrchr(base + floor + size - 1, last, end - (floor + size - 1));
        if (!hit) break;
        const std::size_t lastByte = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        const std::size_t d = lastByte + 1 - size;
        if (std::memcmp(base + d, delimiter.data(), size) == 0 && atCharacterStart(catalogue, floor, d))
            return d + size;
        end = lastByte;
    }
    return floor;
}

} // namespace

SearchMode searchModeFor(std::string_view selectorText) {
    static const Text keyword = gbk("关键词");
    static const Text advanced = gbk("高级查找");
    if (selectorText == keyword) return SearchMode::Keyword;
    if (selectorText == advanced) return SearchMode::Advanced;
    return SearchMode::Category;
}

bool recordMatches(std::string_view record, SearchMode mode, const SearchTexts& texts) {
    switch (mode) {
    case SearchMode::Keyword:
        return occursIn(extractBetweenView(record, nameOpen(), nameClose()), texts.search);
    case SearchMode::Advanced:
        return occursIn(record, texts.search);
    case SearchMode::Category:
        return occursIn(record, texts.selector) && occursIn(record, texts.search);
    }
    return false;
}

bool matchRecords(std::string_view catalogue, SearchMode mode, const SearchTextSource& texts,
                  const MatchSink& sink) {
    std::size_t pos = 0; // always the start of a record
    CandidateFinder candidates(catalogue, requiredText(mode, texts()));
    while (pos < catalogue.size()) {
        const SearchTexts current = texts();
        const std::string_view required = requiredText(mode, current);
        std::size_t start = pos;
        if (!required.empty()) {
            // A record without the required text cannot match (a name is part of its record),
            // so all records before its next occurrence are passed over unread.
            const std::size_t hit = candidates.next(required, pos);
            if (hit == npos) break;
            start = recordStartBefore(catalogue, pos, hit);
        }
        RecordCursor cursor(catalogue, start);
        std::string_view record;
        if (!cursor.next(&record)) break;
        pos = cursor.position();
        if (recordMatches(record, mode, current) && !sink(record)) return false;
    }
    return true;
}

} // namespace qs
