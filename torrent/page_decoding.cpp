// SPDX-License-Identifier: MIT
#include "torrent/page_decoding.h"

#include "platform/codepage.h"

#include <unicode/unorm2.h>

namespace qs {
namespace {

// The value of one escape digit as the page decoder has always read it: its place in
// "0123456789ABCDEF" after upper-casing; a byte that is no digit counts -2, a missing one 0.
int digitValue(const std::string& page, std::size_t at) {
    if (at >= page.size()) return 0;
    unsigned char c = static_cast<unsigned char>(page[at]);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -2;
}

std::u16string composed(const std::u16string& text) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err) || text.empty()) return text;
    std::u16string out(text.size() + 16, u'\0');
    int32_t n = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                 static_cast<int32_t>(out.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(n), u'\0');
        n = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), out.data(), n, &err);
    }
    if (U_FAILURE(err)) return text;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

ByteString percentDecode(const Text& page) {
    std::string out;
    out.reserve(page.size());
    for (std::size_t i = 0; i < page.size();) {
        if (page[i] != '%') {
            out += page[i++];
            continue;
        }
        // The '%' and the two bytes after it are consumed together, valid escape or not.
        int code = digitValue(page, i + 1) * 16 + digitValue(page, i + 2);
        out += byteChar(code);
        i += 3;
    }
    return ByteString(std::move(out));
}

Text decodeResultPage(const Text& page) {
    return utf8PageToGbk(percentDecode(page));
}

Text utf8PageToGbk(const ByteString& utf8) {
    return utf16ToGbk(utf8ToUtf16(utf8));
}

ByteString utf8ToUtf16(const ByteString& utf8) {
    return ByteString(toLittleEndianBytes(decodeToUtf16(utf8.str(), kUtf8)));
}

Text utf16ToGbk(const ByteString& utf16) {
    std::string gbkBytes = encodeFromUtf16(composed(fromLittleEndianBytes(utf16.str())), kGbk);
    return bytesToText(ByteString(std::move(gbkBytes)));
}

} // namespace qs
