// SPDX-License-Identifier: MIT
#include "core/extract_between.h"

namespace qs {

std::string_view extractBetweenView(std::string_view text, std::string_view prefix, std::string_view suffix) {
    const std::size_t p = findText(text, prefix);
    if (p == std::string_view::npos) return {};
    const std::string_view rest = text.substr(p + prefix.size());
    // An empty suffix returns everything after the prefix.
    if (suffix.empty()) return rest;
    // The suffix is searched only after the prefix. For example, "a[x]b" with "[" and "]" gives
    // "x", while a suffix found only before the prefix counts as missing.
    const std::size_t e = findText(rest, suffix);
    if (e == std::string_view::npos) return {};
    return rest.substr(0, e);
}

Text extractBetween(std::string_view text, std::string_view prefix, std::string_view suffix) {
    // Copied into an owned Text so the result outlives `text`.
    return Text(extractBetweenView(text, prefix, suffix));
}

} // namespace qs
