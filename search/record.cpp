// SPDX-License-Identifier: MIT
#include "search/record.h"

#include "core/extract_between.h"
#include "platform/codepage.h"

#include <cstring>

namespace qs {

namespace {

const Text& marker(int which) {
    static const Text markers[] = {gbk("图片/"), gbk("/名字"), gbk("名字/"),
                                   gbk("/番号"), gbk("番号/"), gbk("/图片")};
    return markers[which];
}

} // namespace

std::string_view recordDelimiter() {
    return marker(0);
}
std::string_view nameOpen() {
    return marker(1);
}
std::string_view nameClose() {
    return marker(2);
}
std::string_view codeOpen() {
    return marker(3);
}
std::string_view codeClose() {
    return marker(4);
}
std::string_view coverOpen() {
    return marker(5);
}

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
        pos_ = d + delimiter.size();
    }
    return true;
}

} // namespace qs
