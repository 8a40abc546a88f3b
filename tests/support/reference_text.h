// SPDX-License-Identifier: MIT
#pragma once
// Deliberately slow references for the text rules, written as the plain character walk (a byte
// of 0x80 or more and the byte after it are one character, counted from where the walk starts)
// so the fast in-place code is checked against something that shares none of it. The unit tests
// and the fuzz targets both check against these.

#include <string>
#include <string_view>
#include <vector>

namespace qs::reference {

inline bool isLead(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

inline bool sameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (ignoreCase) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) return false;
    }
    return true;
}

// Zero-based position of the first occurrence of a non-empty s at or after `start` where a
// character begins, counting characters from `start`; npos when none.
inline std::size_t findFrom(std::string_view t, std::string_view s, std::size_t start,
                            bool ignoreCase = false) {
    for (std::size_t i = start; i < t.size() && t.size() - i >= s.size(); i += isLead(t[i]) ? 2 : 1)
        if (sameBytes(t.substr(i, s.size()), s, ignoreCase)) return i;
    return std::string_view::npos;
}

inline std::size_t find(std::string_view t, std::string_view s) {
    if (s.empty()) return t.empty() ? std::string_view::npos : 0;
    return findFrom(t, s, 0);
}

inline bool occurs(std::string_view t, std::string_view s) {
    return find(t, s) != std::string_view::npos;
}

// The position rule of indexOf: from 1, -1 for none, an empty s found at 1 when any byte lies at
// or after the start.
inline int indexOf(std::string_view t, std::string_view s, int from = 1, bool ignoreCase = false) {
    const std::size_t start = from < 1 ? 0 : static_cast<std::size_t>(from) - 1;
    if (s.empty()) return start < t.size() ? 1 : -1;
    const std::size_t at = findFrom(t, s, start, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

// Whether byte p starts a character when the walk starts at `known`.
inline bool startsCharacter(std::string_view t, std::size_t known, std::size_t p) {
    std::size_t i = known;
    while (i < p) i += isLead(t[i]) && i + 1 < t.size() ? 2 : 1;
    return i == p;
}

inline std::vector<std::string> split(std::string_view t, std::string_view d) {
    std::vector<std::string> pieces;
    if (t.empty()) return pieces;
    if (d.empty()) return {std::string(t)};
    std::size_t start = 0;
    while (start < t.size()) {
        const std::size_t at = find(t.substr(start), d);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(t.substr(start, at));
        start += at + d.size();
    }
    if (start < t.size()) pieces.emplace_back(t.substr(start));
    return pieces;
}

inline std::string between(std::string_view text, std::string_view prefix, std::string_view suffix) {
    const std::size_t p = find(text, prefix);
    if (p == std::string_view::npos) return {};
    const std::string_view rest = text.substr(p + prefix.size());
    if (suffix.empty()) return std::string(rest);
    const std::size_t e = find(rest, suffix);
    return e == std::string_view::npos ? std::string() : std::string(rest.substr(0, e));
}

// replaceText's rule: the bytes before `from` copied, then occurrences replaced as the walk from
// `from` meets them, at most `count` of them (every one when count < 0).
inline std::string replace(std::string_view t, std::string_view s, std::string_view r, int from, int count,
                           bool caseSensitive) {
    const std::size_t start = from < 1 ? 0 : static_cast<std::size_t>(from) - 1;
    if (t.empty() || s.empty() || start >= t.size() || count == 0) return std::string(t);
    std::string out(t.substr(0, start));
    std::size_t i = start;
    int replaced = 0;
    while (i < t.size()) {
        if ((count < 0 || replaced < count) && t.size() - i >= s.size() &&
            sameBytes(t.substr(i, s.size()), s, !caseSensitive)) {
            out += r;
            i += s.size();
            ++replaced;
            continue;
        }
        const std::size_t width = isLead(t[i]) && i + 1 < t.size() ? 2 : 1;
        out += t.substr(i, width);
        i += width;
    }
    return out;
}

// trimSpaces' rule: ASCII spaces and whole full-width spaces (A1 A1) off both ends.
inline std::string trim(std::string_view t) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t width = isLead(t[i]) && i + 1 < t.size() ? 2 : 1;
        characters.push_back(t.substr(i, width));
        i += width;
    }
    auto isSpace = [](std::string_view c) { return c == " " || c == "\xA1\xA1"; };
    std::size_t first = 0, last = characters.size();
    while (first < last && isSpace(characters[first])) ++first;
    while (last > first && isSpace(characters[last - 1])) --last;
    std::string out;
    for (std::size_t k = first; k < last; ++k) out += characters[k];
    return out;
}

} // namespace qs::reference
