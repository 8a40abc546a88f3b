// SPDX-License-Identifier: MIT
#pragma once
// Code-page conversions of response bodies into GBK. Code pages go by their numbers: 65001 UTF-8,
// 950 BIG5, 936 GBK, and 0 for the system's ANSI code page, which is GBK here. A Text argument
// ends at its first zero byte.

#include "core/text.h"

namespace qs {

// The text read in codePage as UTF-16 little-endian units, ending with one zero unit that
// belongs to the value; invalid input is replaced, not refused.
ByteString multiByteToWide(const Text& text, int codePage = 65001);
// The wide text up to its first zero unit, written in codePage; a character the code page
// lacks becomes "?".
Text wideToMultiByte(const ByteString& wide, int codePage = 0);

// UTF-8 to GBK; each character GBK lacks becomes exactly one "?".
Text utf8ToGbk(const Text& text);
// BIG5 to GBK with the traditional characters kept; the result ends in front of the first
// character GBK lacks.
Text big5ToGbk(const Text& text);
// Traditional characters of a GBK text replaced by their simplified forms, one character at a
// time; the byte length is kept.
Text toSimplifiedChinese(const Text& text);
Text big5ToGbkSimplified(const Text& text);

} // namespace qs
