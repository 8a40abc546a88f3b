// SPDX-License-Identifier: MIT
#include "search/record.h"

#include "core/extract_between.h"

#include <cstring>

namespace qs {

// The cover field has no closing marker of its own: the "图片/" that closes it is the record
// delimiter, which next() strips, so the cover runs from its opening marker to the record's end.
CatalogueEntry entryOf(std::string_view record) {
    return {extractBetweenView(record, nameOpen(), nameClose()),
            extractBetweenView(record, codeOpen(), codeClose()), extractBetweenView(record, coverOpen())};
}

bool RecordCursor::next(std::string_view* record) {
    if (pos_ >= text_.size()) return false;
    const std::string_view delimiter = recordDelimiter();
    const std::size_t d = findText(text_, delimiter, pos_);
    if (d == std::string_view::npos) {
        *record = text_.substr(pos_);
        pos_ = text_.size();
    } else {
        *record = text_.substr(pos_, d - pos_);
        // Skipping the delimiter can leave pos_ at the text's end, so "a图片/" gives the record "a"
        // and then false, with no empty record after it.
        pos_ = d + delimiter.size();
    }
    return true;
}

} // namespace qs
