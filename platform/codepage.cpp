// SPDX-License-Identifier: MIT
#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>

namespace qs {
namespace {

// Lets each Converter close its ICU converter on every return path, including early returns after
// a failed conversion.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's own substitution silently drops default-ignorable characters (U+200D, U+FE0F); we want
// one '?' for every character that cannot be written.
void writeQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                       UConverterCallbackReason reason, UErrorCode* err) {
    // ICU also calls this callback for resets, closes and clones, which must pass without writing
    // anything; clearing err marks the character as handled so the conversion goes on.
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *err = U_ZERO_ERROR;
        ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
    }
}

// Writes a zero byte in the character's place; the output is cut there afterwards.
void writeStopMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                   UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *err = U_ZERO_ERROR;
        // The byte written here is a zero; encodeFromUtf16 then cuts its output at the first zero.
        ucnv_cbFromUWriteBytes(args, "", 1, 0, err);
    }
}

Converter open(const char* codepage) {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(codepage, &err));
    // A code page ICU cannot open gives a null converter, which both conversions turn into an
    // empty result.
    if (U_FAILURE(err)) return nullptr;
    return c;
}

} // namespace

std::u16string decodeToUtf16(std::string_view bytes, const char* codepage) {
    if (bytes.empty()) return {};
    Converter c = open(codepage);
    if (!c) return {};
    // Room for two units per input byte plus two; for example, 3 bytes get a buffer of 8 units.
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &err);
    // The warning only means the output exactly filled the buffer with no room for a terminator,
    // so n units are still valid.
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string encodeFromUtf16(std::u16string_view text, const char* codepage, Unmappable unmappable) {
    if (text.empty()) return {};
    Converter c = open(codepage);
    if (!c) return {};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c.get(), unmappable == Unmappable::EndText ? writeStopMark : writeQuestionMark,
                          nullptr, nullptr, nullptr, &err);
    // Room for the widest character the code page has for every input unit, plus 4; for example,
    // 10 units in a code page of at most 2 bytes get 24 bytes.
    std::string out(text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(c.get())) + 4, '\0');
    // Gives the conversion a fresh status, separate from the callback set-up.
    err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<std::size_t>(n));
    // find gives npos when there is no zero, so min keeps the whole output.
    if (unmappable == Unmappable::EndText) out.resize(std::min(out.size(), out.find('\0')));
    return out;
}

std::string toLittleEndianBytes(std::u16string_view units) {
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Low byte first: unit 0x1234 becomes bytes 0x34, 0x12.
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

std::u16string fromLittleEndianBytes(std::string_view bytes) {
    // Halving drops an odd last byte, so 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

} // namespace qs
