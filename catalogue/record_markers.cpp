// SPDX-License-Identifier: MIT
#include "catalogue/record_markers.h"

#include "platform/codepage.h"

namespace qs {

namespace {

const Text& marker(int which) {
    // The markers are built once, on the first call, and live for the whole run, so the views
    // handed out never dangle. `which` must lie in 0 to 5.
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

std::size_t countRecordDelimiters(std::string_view text) {
    const std::string_view delimiter = recordDelimiter();
    std::size_t count = 0;
    // Each search resumes past the whole delimiter, so overlapping matches are not counted twice.
    // findText keeps only hits at character starts.
    for (std::size_t at = findText(text, delimiter); at != std::string_view::npos;
         at = findText(text, delimiter, at + delimiter.size()))
        ++count;
    return count;
}

} // namespace qs
