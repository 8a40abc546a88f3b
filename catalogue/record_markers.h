// SPDX-License-Identifier: MIT
#pragma once
// The markers of the catalogue's record format, in GBK. Records are separated by "图片/", which
// also closes each record's cover field; fields are written between an opening and a closing
// marker ("/名字" … "名字/", "/番号" … "番号/", "/图片" up to the end of the record). Loading
// counts records by them, the search cuts fields with them.

#include "core/text.h"

#include <cstddef>
#include <string_view>

namespace qs {

std::string_view recordDelimiter(); // "图片/"
std::string_view nameOpen();        // "/名字"
std::string_view nameClose();       // "名字/"
std::string_view codeOpen();        // "/番号"
std::string_view codeClose();       // "番号/"
std::string_view coverOpen();       // "/图片"

// How many record delimiters a text holds, found where characters begin.
std::size_t countRecordDelimiters(std::string_view text);

} // namespace qs
