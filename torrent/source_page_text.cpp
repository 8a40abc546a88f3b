// SPDX-License-Identifier: MIT
#include "torrent/source_page_text.h"

#include "platform/codepage.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace qs {
namespace {

// How far into a page its <meta> charset is looked for: heads are short, pages are not.
constexpr std::size_t kMetaScanLength = 16 * 1024;

// Turns a source's answer bytes into text, choosing the charset in a fixed order: the one the
// definition names, else the Content-Type's charset parameter, else the first <meta> charset in
// the page's first 16 KiB, else UTF-8 when the bytes decode without error, else GBK. Charset names
// pass through converterForCharsetName, which maps browser labels onto a few converters and hands
// other names to ICU; a name it rejects is skipped rather than failing the page. Every path ends
// in finished, which drops a leading byte-order mark and records which rule chose the charset.
std::string asciiLowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The position of `word` in `s` at or after `from`, ignoring ASCII case; npos when none.
std::size_t findIgnoringCase(std::string_view s, std::string_view word, std::size_t from) {
    // from is clamped to the string's size, so a start past the end gives npos instead of an
    // invalid iterator.
    const auto it = std::search(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())), s.end(),
                                word.begin(), word.end(), [](char a, char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) ==
                                           std::tolower(static_cast<unsigned char>(b));
                                });
    return it == s.end() ? std::string_view::npos : static_cast<std::size_t>(it - s.begin());
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value after each "charset" of `s` that has "=" after it: quotes removed, up to the next
// quote, space, ";" or ">"; the first one that is not empty.
std::string charsetValueIn(std::string_view s) {
    // Each occurrence is tried in turn, the search restarting one past it, so a "charset" not
    // followed by "=" does not end the search. Example: "; charset = 'GBK'" gives "GBK".
    for (std::size_t at = findIgnoringCase(s, "charset", 0); at != std::string_view::npos;
         at = findIgnoringCase(s, "charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size() || s[i] != '=') continue;
        ++i;
        while (i < s.size() && isSpace(s[i])) ++i;
        // Only one opening quote is skipped; the value then runs up to any quote, space, ";", ">"
        // or "/", so charset=utf-8/> gives "utf-8".
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) ++i;
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != '"' && s[i] != '\'' && s[i] != ';' && s[i] != '>' &&
               s[i] != '/')
            ++i;
        // An empty value such as "charset=;" is passed over in favour of a later occurrence.
        if (i > start) return std::string(s.substr(start, i - start));
    }
    return {};
}

QString decodeWith(std::string_view body, const std::string& converter) {
    // UTF-8 is decoded by Qt directly; every other converter name is handed to decodeToUtf16 as it
    // stands.
    if (converter == kUtf8)
        return QString::fromUtf8(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    return QString::fromStdU16String(decodeToUtf16(body, converter.c_str()));
}

PageText finished(QString text, std::string charset, CharsetSource from) {
    // A leading U+FEFF is dropped whatever the charset, so a byte-order mark never reaches the row
    // expression.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return {std::move(text), std::move(charset), from};
}

} // namespace

std::string converterForCharsetName(std::string_view name) {
    while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
    // Names are trimmed first; an empty one or one longer than 40 characters is refused without
    // asking the converter library.
    if (name.empty() || name.size() > 40) return {};
    const std::string n = asciiLowerCase(name);
    // The labels browsers read as each of these; for GBK they include gb2312, whose pages use
    // GBK's characters all the same.
    static const std::array<std::string_view, 6> kUtf8Names = {
        "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
    static const std::array<std::string_view, 13> kGbkNames = {
        "gbk",   "gb2312", "gb_2312", "gb_2312-80", "x-gbk",     "cp936",          "windows-936",
        "ms936", "euc-cn", "chinese", "csgb2312",   "iso-ir-58", "csiso58gb231280"};
    static const std::array<std::string_view, 5> kBig5Names = {"big5", "big5-hkscs", "cn-big5", "csbig5",
                                                               "x-x-big5"};
    // Names are compared after ASCII lower-casing, so "GB2312" lands on kGbk.
    auto among = [&n](const auto& names) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (among(kUtf8Names)) return kUtf8;
    if (among(kGbkNames)) return kGbk;
    if (among(kBig5Names)) return kBig5;
    // gb18030 keeps its own converter rather than being mapped to GBK.
    if (n == "gb18030") return "gb18030";
    // Before ICU sees a name it may hold only letters, digits, '-', '_', '.' and ':'; anything
    // else gives empty.
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':')
            return {};
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(n.c_str(), &err);
    if (U_FAILURE(err) || !converter) return {};
    // ICU's canonical name is returned, so aliases of one converter give the same string; any
    // failure gives empty.
    std::string canonical = ucnv_getName(converter, &err);
    ucnv_close(converter);
    return U_FAILURE(err) ? std::string() : canonical;
}

std::string charsetOfContentType(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    if (semicolon == std::string_view::npos) return {};
    // Only the part from the first ';' on is searched, so the media type itself is never read as a
    // charset.
    return charsetValueIn(contentType.substr(semicolon));
}

std::string charsetOfMetaTag(std::string_view page) {
    // Only the first kMetaScanLength bytes are looked at, however long the page.
    page = page.substr(0, kMetaScanLength);
    for (std::size_t at = findIgnoringCase(page, "<meta", 0); at != std::string_view::npos;
         at = findIgnoringCase(page, "<meta", at + 5)) {
        // Each <meta is searched only up to its own '>' (or the end of the scanned part when
        // none), so a charset outside a meta tag is ignored; the scan resumes five characters on.
        const std::size_t end = page.find('>', at);
        std::string found =
            charsetValueIn(page.substr(at, end == std::string_view::npos ? page.npos : end - at));
        if (!found.empty()) return found;
    }
    return {};
}

PageText sourcePageText(std::string_view body, std::string_view contentType, PageCharset charset) {
    // A charset the definition fixes is used without looking at headers or the page.
    if (charset == PageCharset::Utf8)
        return finished(decodeWith(body, kUtf8), kUtf8, CharsetSource::Definition);
    if (charset == PageCharset::Gbk) return finished(decodeWith(body, kGbk), kGbk, CharsetSource::Definition);

    // A header charset no converter knows falls through to the <meta> one, then to the checks
    // below.
    if (std::string c = converterForCharsetName(charsetOfContentType(contentType)); !c.empty())
        return finished(decodeWith(body, c), c, CharsetSource::ContentType);
    if (std::string c = converterForCharsetName(charsetOfMetaTag(body)); !c.empty())
        return finished(decodeWith(body, c), c, CharsetSource::Meta);
    // Decoding the whole body in one stateless call lets hasError tell whether any byte sequence
    // was invalid.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (!utf8.hasError()) return finished(std::move(text), kUtf8, CharsetSource::ValidUtf8);
    // Anything that is not valid UTF-8 and names no usable charset is read as GBK.
    return finished(decodeWith(body, kGbk), kGbk, CharsetSource::Fallback);
}

} // namespace qs
