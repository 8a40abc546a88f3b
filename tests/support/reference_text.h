// SPDX-License-Identifier: MIT
#pragma once
// Deliberately slow references for the record rules, written as the plain character walk
// (a byte of 0x80 or more and the byte after it are one character) so the fast in-place code
// is checked against something that shares none of it.

#include <string>
#include <string_view>
#include <vector>

namespace qs::reference {

inline std::size_t find(std::string_view t, std::string_view s) {
    if (s.empty()) return t.empty() ? std::string_view::npos : 0;
    for (std::size_t i = 0; i + s.size() <= t.size(); i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1)
        if (t.substr(i, s.size()) == s) return i;
    return std::string_view::npos;
}

inline bool occurs(std::string_view t, std::string_view s) {
    return find(t, s) != std::string_view::npos;
}

inline std::vector<std::string> split(std::string_view t, std::string_view d) {
    std::vector<std::string> pieces;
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

} // namespace qs::reference
