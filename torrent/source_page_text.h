// SPDX-License-Identifier: MIT
#pragma once
// A source's answer as text for its row expression: the bytes decoded by the charset the
// definition names, or, for "auto", the one the answer itself names or shows.

#include "torrent/source_definition.h"

#include <QString>

#include <string>
#include <string_view>

namespace qs {

// Where the charset of a page was taken from, for the diagnostics.
enum class CharsetSource { Definition, ContentType, Meta, ValidUtf8, Fallback };

struct PageText {
    QString text;
    std::string charset; // the converter used: "UTF-8", "windows-936-2000" (GBK), "gb18030", ...
    CharsetSource from = CharsetSource::Fallback;
};

// The converter for a charset name of a Content-Type or <meta> line, as browsers read them:
// "utf-8", "utf8" and the like are UTF-8; "gbk", "gb2312", "x-gbk", "cp936", "euc-cn" and the
// like are GBK (pages labelled gb2312 use GBK's characters); "gb18030" is GB 18030; "big5" BIG5;
// other names as the converter library knows them. Empty for a name nobody knows.
std::string converterForCharsetName(std::string_view name);

// The charset parameter of a Content-Type value ("text/html; charset=GBK" gives "GBK"), quotes
// removed; empty when there is none.
std::string charsetOfContentType(std::string_view contentType);

// The charset a page names in its head: <meta charset="..."> or <meta http-equiv="Content-Type"
// content="...; charset=...">, the first one within the page's first 16 KiB; empty when none.
std::string charsetOfMetaTag(std::string_view page);

// The answer's bytes as text. Auto: the Content-Type's charset, then a <meta> one, then UTF-8
// when the bytes are valid UTF-8, otherwise GBK; names no converter knows are passed over.
// Bytes the charset cannot read become U+FFFD; a UTF-8 byte-order mark is dropped.
PageText sourcePageText(std::string_view body, std::string_view contentType, PageCharset charset);

} // namespace qs
