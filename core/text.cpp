// SPDX-License-Identifier: MIT
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qs {
namespace {

inline bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}
inline int length(std::string_view t) {
    return static_cast<int>(t.size());
}

// The width of the character that starts at byte i: two for a lead byte that has a byte after
// it, otherwise one.
inline std::size_t charWidth(std::string_view t, std::size_t i) {
    return isLeadByte(t[i]) && i + 1 < t.size() ? 2 : 1;
}

// The first occurrence of the bytes s (m >= 2) in h[0, n), or null. Searching the whole
// catalogue for a title word is the program's hottest loop, so where the processor allows,
// 32 positions are tested at once for the needle's first and last byte, and only the rare
// positions where both agree are compared in full.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findBytesWide(const char* h, std::size_t n, const char* s,
                                                          std::size_t m) {
    const __m256i first = _mm256_set1_epi8(s[0]);
    const __m256i last = _mm256_set1_epi8(s[m - 1]);
    std::size_t i = 0;
    for (; i + m - 1 + 64 <= n; i += 64) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + m - 1));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 32));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 32 + m - 1));
        const __m256i e0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, first), _mm256_cmpeq_epi8(b0, last));
        const __m256i e1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, first), _mm256_cmpeq_epi8(b1, last));
        if (_mm256_testz_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e0, e1))) continue;
        std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(e0)) |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(e1)))
                                 << 32;
        while (mask) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (std::memcmp(h + at + 1, s + 1, m - 2) == 0) return h + at;
            mask &= mask - 1;
        }
    }
    return static_cast<const char*>(memmem(h + i, n - i, s, m));
}

bool wideSearchAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

const char* findBytes(const char* h, std::size_t n, const char* s, std::size_t m) {
    if (m == 1) return static_cast<const char*>(std::memchr(h, s[0], n));
#if defined(__x86_64__)
    if (wideSearchAvailable()) return findBytesWide(h, n, s, m);
#endif
    return static_cast<const char*>(memmem(h, n, s, m));
}

inline char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// Zero-based offset of the first occurrence of s at a character boundary counted from `start`.
std::size_t findAtBoundary(std::string_view t, std::string_view s, std::size_t start, bool ignoreCase) {
    const std::size_t n = t.size(), m = s.size();
    if (start > n || n - start < m) return std::string_view::npos;
    if (ignoreCase) {
        // Only header names are searched this way; a plain character walk is enough. A lead
        // byte that is the last byte steps past the end, which ends the walk rather than
        // letting the unsigned distance to the end wrap round.
        for (std::size_t i = start; i <= n && n - i >= m; i += isLeadByte(t[i]) ? 2 : 1)
            if (equalsIgnoringAsciiCase(t.data() + i, s.data(), m)) return i;
        return std::string_view::npos;
    }
    return findText(t, s, start);
}

} // namespace

bool atCharacterStart(std::string_view t, std::size_t known, std::size_t p) {
    // The byte after one below 0x80 always starts a character (it was either a character of
    // its own or the second byte of a pair), so only the run of high bytes right in front of
    // p matters: from the start of that run the high bytes pair up. This keeps the test local,
    // so a search over a long text costs no walk from its start.
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    std::size_t i = p;
    while (i > known && bytes[i - 1] >= 0x80) --i;
    return (p - i) % 2 == 0;
}

std::size_t findText(std::string_view t, std::string_view s, std::size_t from) {
    const std::size_t n = t.size(), m = s.size();
    if (from > n || n - from < m) return std::string_view::npos;
    if (m == 0) return from < n ? from : std::string_view::npos;
    // Find candidates with a fast byte search, then keep only those that start a character.
    std::size_t known = from; // a position known to start a character
    std::size_t at = from;
    while (n - at >= m) {
        const char* hit = findBytes(t.data() + at, n - at, s.data(), m);
        if (!hit) break;
        const std::size_t p = static_cast<std::size_t>(hit - t.data());
        if (atCharacterStart(t, known, p)) return p;
        // p is the second byte of a pair, so p + 1 starts a character: later tests need not
        // look further back than that, which keeps long runs of double-byte text linear.
        known = p + 1;
        at = p + 1;
    }
    return std::string_view::npos;
}

int byteLength(std::string_view t) {
    return length(t);
}

Text leftBytes(std::string_view t, int n) {
    if (n <= 0) return {};
    return Text(t.substr(0, static_cast<std::size_t>(std::min(n, length(t)))));
}

Text rightBytes(std::string_view t, int n) {
    if (n <= 0) return {};
    int k = std::min(n, length(t));
    return Text(t.substr(t.size() - static_cast<std::size_t>(k)));
}

Text midBytes(std::string_view t, int p, int n) {
    if (p < 1 || p > length(t) || n <= 0) return {};
    return Text(t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n)));
}

int indexOf(std::string_view t, std::string_view s, int from, bool ignoreCase) {
    if (from < 1) from = 1;
    if (s.empty()) return from <= length(t) ? 1 : -1;
    std::size_t at = findAtBoundary(t, s, static_cast<std::size_t>(from - 1), ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

TextList splitBy(std::string_view t, std::string_view d) {
    TextList pieces;
    if (t.empty()) return pieces;
    if (d.empty()) {
        pieces.emplace_back(t);
        return pieces;
    }
    std::size_t pieceStart = 0;
    for (;;) {
        std::size_t at = findAtBoundary(t, d, pieceStart, false);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(t.substr(pieceStart, at - pieceStart));
        pieceStart = at + d.size();
    }
    if (pieceStart < t.size()) pieces.emplace_back(t.substr(pieceStart));
    return pieces;
}

Text trimSpaces(std::string_view t) {
    auto spaceWidth = [&](std::size_t i) -> std::size_t {
        if (t[i] == ' ') return 1;
        if (static_cast<unsigned char>(t[i]) == 0xA1 && i + 1 < t.size() &&
            static_cast<unsigned char>(t[i + 1]) == 0xA1)
            return 2;
        return 0;
    };
    std::size_t begin = 0;
    while (begin < t.size()) {
        std::size_t w = spaceWidth(begin);
        if (w == 0) break;
        begin += w;
    }
    // Walk forward by characters so a trailing A1 A1 is only a space when it is a whole character.
    std::size_t end = begin;
    for (std::size_t i = begin; i < t.size();) {
        std::size_t w = spaceWidth(i);
        std::size_t step = w ? w : charWidth(t, i);
        i += step;
        if (!w) end = i;
    }
    return Text(t.substr(begin, end - begin));
}

Text replaceText(std::string_view t, std::string_view s, std::string_view r, int from, int count,
                 bool caseSensitive) {
    if (from < 1) from = 1;
    if (t.empty() || s.empty() || from > length(t) || count == 0) return Text(t);
    Text out;
    out.reserve(t.size());
    std::size_t copied = static_cast<std::size_t>(from - 1);
    out.append(t.substr(0, copied));
    int replaced = 0;
    while (count < 0 || replaced < count) {
        std::size_t at = findAtBoundary(t, s, copied, !caseSensitive);
        if (at == std::string_view::npos) break;
        out.append(t.substr(copied, at - copied));
        out.append(r);
        copied = at + s.size();
        ++replaced;
    }
    out.append(t.substr(copied));
    return out;
}

Text replaceRange(std::string_view t, int from, int n, std::string_view r) {
    std::size_t at = static_cast<std::size_t>(std::clamp(from, 1, length(t) + 1) - 1);
    std::size_t removed = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), t.size() - at);
    Text out;
    out.reserve(t.size() - removed + r.size());
    out.append(t.substr(0, at));
    out.append(r);
    out.append(t.substr(at + removed));
    return out;
}

namespace {
template <typename Map>
Text mapAsciiLetters(std::string_view t, Map map) {
    Text out(t);
    for (std::size_t i = 0; i < out.size(); i += charWidth(out, i))
        if (!isLeadByte(out[i])) out[i] = map(out[i]);
    return out;
}
} // namespace

Text asciiUpper(std::string_view t) {
    return mapAsciiLetters(
        t, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

Text asciiLower(std::string_view t) {
    return mapAsciiLetters(t, foldAscii);
}

int compareText(std::string_view a, std::string_view b, bool caseSensitive) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t wa = charWidth(a, i), wb = charWidth(b, j);
        // A double-byte character compares as the number lead * 256 + trail, which is the
        // byte order of the pair; single bytes below 0x80 sort before every lead byte.
        unsigned ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (!caseSensitive) {
            if (wa == 1) ca = static_cast<unsigned char>(foldAscii(a[i]));
            if (wb == 1) cb = static_cast<unsigned char>(foldAscii(b[j]));
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (wa != wb) return wa < wb ? -1 : 1;
        if (wa == 2) {
            unsigned ta = static_cast<unsigned char>(a[i + 1]), tb = static_cast<unsigned char>(b[j + 1]);
            if (ta != tb) return ta < tb ? -1 : 1;
        }
        i += wa;
        j += wb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

double parseNumber(std::string_view t) {
    // Full-width forms (GBK row A3, and the full-width space A1 A1) read as their ASCII forms.
    std::string s;
    s.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x80 && i + 1 < t.size()) {
            unsigned char trail = static_cast<unsigned char>(t[i + 1]);
            if (c == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
                s += static_cast<char>(trail - 0x80);
            else if (c == 0xA1 && trail == 0xA1)
                s += ' ';
            else
                s.append(t.substr(i, 2));
            i += 2;
        } else {
            s += static_cast<char>(c);
            ++i;
        }
    }
    std::size_t i = 0;
    while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) && s[i] != '\0') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t numberStart = i, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        std::size_t expDigits = e;
        while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
        if (e > expDigits) end = e;
    }
    // from_chars takes neither a sign nor a bare trailing point, and ignores the C locale.
    std::string number = s.substr(numberStart, end - numberStart);
    if (number.back() == '.') number.pop_back();
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return negative ? -value : value;
}

Text formatNumber(int x) {
    return std::to_string(x);
}
Text formatNumber(long long x) {
    return std::to_string(x);
}

Text formatNumber(double x) {
    char buffer[64];
    // The printf form "%.13g", written without regard to the process locale.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 13);
    return Text(buffer, result.ptr);
}

Text formatNumber(bool x) {
    return x ? "\xD5\xE6" /* 真 */ : "\xBC\xD9" /* 假 */;
}

Text byteChar(int code) {
    int low = ((code % 256) + 256) % 256;
    if (low == 0) return {};
    return Text(1, static_cast<char>(low));
}

ByteString textToBytes(std::string_view t) {
    return ByteString(std::string(t));
}

Text bytesToText(const ByteString& b) {
    const std::string& s = b.str();
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

ByteString bytesHead(const ByteString& b, int n) {
    if (n <= 0) return {};
    return ByteString(b.str().substr(0, static_cast<std::size_t>(n)));
}

Text blankText(int n) {
    return n < 1 ? Text() : Text(static_cast<std::size_t>(n), ' ');
}
ByteString zeroBytes(int n) {
    return n < 1 ? ByteString() : ByteString(std::string(static_cast<std::size_t>(n), '\0'));
}

} // namespace qs
