// SPDX-License-Identifier: MIT
#pragma once
// The traditional-to-simplified Chinese mapping, one character at a time: a character is always
// mapped on its own, never as part of a phrase, so 甚麼 becomes 甚么 and not 什么.

namespace qs {

// The simplified form of one code point; the code point itself when it has none.
char32_t simplifiedCodePoint(char32_t c);

} // namespace qs
