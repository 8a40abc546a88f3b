// SPDX-License-Identifier: MIT
#pragma once
// The catalogue's record format. Records are separated by "图片/", which also closes each
// record's cover field; fields are written between an opening and a closing marker ("/名字" …
// "名字/", "/番号" … "番号/", "/图片" up to the end of the record). Every search here works on
// views into the catalogue, never on copies, and finds text only where a character begins,
// counting from the start of the text it is given (a byte of 0x80 or more and the byte after
// it form one character).

#include "catalogue/record_markers.h"
#include "core/text.h"

#include <cstddef>
#include <string_view>

namespace qs {

// The three fields the result list shows, as views into a record.
struct CatalogueEntry {
    std::string_view name;
    std::string_view code;
    std::string_view cover;
};
CatalogueEntry entryOf(std::string_view record);

// Walks the records of a catalogue in place with the same boundaries as splitBy by "图片/":
// no record for an empty catalogue, an empty record between adjacent delimiters, and the text
// after the last delimiter a record of its own only when it is not empty.
class RecordCursor {
public:
    explicit RecordCursor(std::string_view catalogue, std::size_t start = 0)
        : text_(catalogue), pos_(start) {}
    // The next record, or false when there is none.
    bool next(std::string_view* record);
    // Byte position where the next record starts.
    std::size_t position() const { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_;
};

} // namespace qs
