#include "search/record.h"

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

std::string_view extractBetweenView(std::string_view text, std::string_view prefix, std::string_view suffix) {
    const std::size_t p = findText(text, prefix);
    if (p == std::string_view::npos) return {};
    const std::string_view rest = text.substr(p + prefix.size());
    if (suffix.empty()) return rest;
    const std::size_t e = findText(rest, suffix);
    if (e == std::string_view::npos) return {};
    return rest.substr(0, e);
}

Text extractBetween(std::string_view text, std::string_view prefix, std::string_view suffix) {
    return Text(extractBetweenView(text, prefix, suffix));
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
