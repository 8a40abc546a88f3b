// SPDX-License-Identifier: MIT
#include "web/charset.h"

#include "platform/codepage.h"
#include "platform/simplified_chinese.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace qs {
namespace {

// A Text is read up to its first zero byte, as the conversion service reads a C string.
std::string_view asText(const Text& text) {
    return std::string_view(text.data(), text.find('\0') == Text::npos ? text.size() : text.find('\0'));
}

const char* codePageName(int codePage) {
    switch (codePage) {
    case 65001:
        return kUtf8;
    case 950:
        return kBig5;
    case 936:
    case 0:
        return kGbk;
    default:
        return nullptr;
    }
}

// Wide text ends with one zero unit that belongs to the value.
ByteString toWideBytes(std::u16string_view units) {
    return ByteString(toLittleEndianBytes(units) + std::string(2, '\0'));
}

std::u16string fromWideBytes(const ByteString& wide) {
    std::u16string units = fromLittleEndianBytes(wide.str());
    return units.substr(0, units.find(u'\0'));
}

// Length in bytes of the GBK character at `at`: a lead byte with a byte after it makes two.
std::size_t gbkCharLength(std::string_view text, std::size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    return lead >= 0x81 && lead <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

// The simplified form of one double-byte GBK character, as a double-byte GBK code; the code
// itself when there is none, when GBK cannot write it, or when the bytes are no GBK character.
std::uint16_t computeSimplifiedGbkCode(std::uint16_t code) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::u16string units = decodeToUtf16(std::string_view(bytes, 2), kGbk);
    if (units.size() != 1 || units[0] == u'\xFFFD') return code;
    char32_t simplified = simplifiedCodePoint(units[0]);
    if (simplified == units[0] || simplified > 0xFFFF) return code;
    Text written =
        encodeFromUtf16(std::u16string(1, static_cast<char16_t>(simplified)), kGbk, Unmappable::EndText);
    if (written.size() != 2) return code;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(written[0]) << 8 |
                                      static_cast<unsigned char>(written[1]));
}

// Each character is looked up once per process; 0 marks a code not looked up yet (no double-byte
// code is 0). Threads that race on one entry compute the same value.
std::uint16_t simplifiedGbkCode(std::uint16_t code) {
    static std::array<std::atomic<std::uint16_t>, 65536> known{};
    std::uint16_t value = known[code].load(std::memory_order_relaxed);
    if (value == 0) {
        value = computeSimplifiedGbkCode(code);
        known[code].store(value, std::memory_order_relaxed);
    }
    return value;
}

} // namespace

ByteString multiByteToWide(const Text& text, int codePage) {
    const char* name = codePageName(codePage);
    if (!name) return toWideBytes({});
    return toWideBytes(decodeToUtf16(asText(text), name));
}

Text wideToMultiByte(const ByteString& wide, int codePage) {
    const char* name = codePageName(codePage);
    if (!name) return {};
    Text out = encodeFromUtf16(fromWideBytes(wide), name);
    return out.substr(0, out.find('\0'));
}

Text utf8ToGbk(const Text& text) {
    return wideToMultiByte(multiByteToWide(text, 65001), 936);
}

Text big5ToGbk(const Text& text) {
    return encodeFromUtf16(decodeToUtf16(asText(text), kBig5), kGbk, Unmappable::EndText);
}

Text toSimplifiedChinese(const Text& text) {
    std::string_view in = asText(text);
    Text out(in);
    for (std::size_t at = 0; at < in.size();) {
        std::size_t n = gbkCharLength(in, at);
        if (n == 2) {
            auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) << 8 |
                                                   static_cast<unsigned char>(in[at + 1]));
            std::uint16_t mapped = simplifiedGbkCode(code);
            out[at] = static_cast<char>(mapped >> 8);
            out[at + 1] = static_cast<char>(mapped & 0xFF);
        }
        at += n;
    }
    return out;
}

Text big5ToGbkSimplified(const Text& text) {
    return toSimplifiedChinese(big5ToGbk(text));
}

} // namespace qs
