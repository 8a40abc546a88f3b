// SPDX-License-Identifier: MIT
#pragma once
// Code-page conversion over ICU. GBK is ICU's "windows-936-2000" table, BIG5 "windows-950-2000".
// A character the target lacks becomes exactly one '?', default-ignorable ones included.

#include <string>
#include <string_view>

namespace qs {

inline constexpr const char* kGbk = "windows-936-2000";
inline constexpr const char* kBig5 = "windows-950-2000";
inline constexpr const char* kUtf8 = "UTF-8";

// Bytes in `codepage` to UTF-16; invalid input decodes to U+FFFD.
std::u16string decodeToUtf16(std::string_view bytes, const char* codepage);
// What becomes of a character the target code page lacks.
enum class Unmappable {
    QuestionMark, // exactly one '?' per character, lone surrogates and default-ignorables included
    EndText,      // the output ends in front of it
};
// UTF-16 to bytes in `codepage`.
std::string encodeFromUtf16(std::u16string_view text, const char* codepage,
                            Unmappable unmappable = Unmappable::QuestionMark);

// UTF-16 code units as little-endian bytes, two a unit, and back (an odd last byte is ignored):
// the form wide text takes wherever it is held in a byte string.
std::string toLittleEndianBytes(std::u16string_view units);
std::u16string fromLittleEndianBytes(std::string_view bytes);

inline std::u16string gbkToUtf16(std::string_view gbk) {
    return decodeToUtf16(gbk, kGbk);
}
inline std::string utf16ToGbk(std::u16string_view text) {
    return encodeFromUtf16(text, kGbk);
}

} // namespace qs

namespace qs {
// A UTF-8 literal of the source code as GBK bytes, for the program's own fixed texts:
// static const std::string kCaption = gbk("青梭");
inline std::string gbk(std::string_view utf8) {
    return utf16ToGbk(decodeToUtf16(utf8, kUtf8));
}
} // namespace qs
