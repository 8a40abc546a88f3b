// SPDX-License-Identifier: MIT
#pragma once
// Cutting a field out of a text by the markers around it. The catalogue's records and the
// file-sharing service's archive page are both read this way, so it lives with the text
// primitives rather than with either of them. Markers are found only where a character begins.

#include "core/text.h"

#include <string_view>

namespace qs {

// The text between the first occurrence of prefix and the next occurrence of suffix after it;
// with an empty suffix, everything after the prefix. Empty when either is missing.
std::string_view extractBetweenView(std::string_view text, std::string_view prefix,
                                    std::string_view suffix = {});
Text extractBetween(std::string_view text, std::string_view prefix, std::string_view suffix = {});

} // namespace qs
