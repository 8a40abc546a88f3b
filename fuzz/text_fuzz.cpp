// SPDX-License-Identifier: MIT
// The text primitives against the plain character walk: every position a search gives, every
// piece a split makes (and the pieces joined again), every replacement, trim and field cut.
// Input: a byte of starting position, then the texts t, s and r, each ending at a zero byte.

#include "core/extract_between.h"
#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_text.h"

#include <algorithm>
#include <climits>

using namespace qs;

namespace {

constexpr std::size_t npos = std::string_view::npos;

void checkSearches(std::string_view t, std::string_view s, int from) {
    for (bool ignoreCase : {false, true}) {
        FUZZ_CHECK(indexOf(t, s, from, ignoreCase) == reference::indexOf(t, s, from, ignoreCase));
        FUZZ_CHECK(indexOf(t, s, 1, ignoreCase) == reference::indexOf(t, s, 1, ignoreCase));
    }
    // The zero-based search starts only where a character begins.
    const std::size_t start =
        from < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(from) - 1, t.size());
    if (reference::startsCharacter(t, 0, start)) {
        const std::size_t expected =
            s.empty() ? (start < t.size() ? start : npos) : reference::findFrom(t, s, start);
        FUZZ_CHECK(findText(t, s, start) == expected);
    }
    for (std::size_t p = start; p < t.size() && p < start + 64; ++p)
        FUZZ_CHECK(atCharacterStart(t, start, p) == reference::startsCharacter(t, start, p));
}

void checkSplit(std::string_view t, std::string_view d) {
    const TextList pieces = splitBy(t, d);
    FUZZ_CHECK(pieces == reference::split(t, d));
    if (d.empty()) return;
    // Joined by the delimiter the pieces give the text back, short of one delimiter at its end.
    std::string joined;
    for (std::size_t k = 0; k < pieces.size(); ++k)
        joined += (k ? std::string(d) : std::string()) + pieces[k];
    FUZZ_CHECK(joined == t || joined + std::string(d) == t);
    // No piece holds the delimiter where one of its characters begins.
    for (const Text& piece : pieces) FUZZ_CHECK(reference::find(piece, d) == npos);
}

void checkEditing(std::string_view t, std::string_view s, std::string_view r, int from, int count) {
    for (bool caseSensitive : {true, false})
        FUZZ_CHECK(replaceText(t, s, r, from, count, caseSensitive) ==
                   reference::replace(t, s, r, from, count, caseSensitive));
    FUZZ_CHECK(trimSpaces(t) == reference::trim(t));
    FUZZ_CHECK(extractBetween(t, s, r) == reference::between(t, s, r));

    const Text replaced = replaceRange(t, from, count, r);
    const std::size_t at = static_cast<std::size_t>(std::clamp(from, 1, byteLength(t) + 1) - 1);
    const std::size_t removed =
        count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), t.size() - at);
    FUZZ_CHECK(replaced ==
               std::string(t.substr(0, at)) + std::string(r) + std::string(t.substr(at + removed)));

    FUZZ_CHECK(midBytes(t, from, count) == (from < 1 || from > byteLength(t) || count <= 0
                                                ? std::string()
                                                : std::string(t.substr(static_cast<std::size_t>(from) - 1,
                                                                       static_cast<std::size_t>(count)))));
    FUZZ_CHECK(leftBytes(t, count) +
                   rightBytes(t, byteLength(t) - std::max(0, std::min(count, byteLength(t)))) ==
               t);
}

void checkCase(std::string_view a, std::string_view b) {
    const Text upper = asciiUpper(a), lower = asciiLower(a);
    FUZZ_CHECK(upper.size() == a.size() && lower.size() == a.size());
    // Only single-byte characters change, and only letters.
    for (std::size_t i = 0; i < a.size(); i += reference::isLead(a[i]) && i + 1 < a.size() ? 2 : 1) {
        if (reference::isLead(a[i])) {
            FUZZ_CHECK(upper.compare(i, 2, a.substr(i, 2)) == 0 && lower.compare(i, 2, a.substr(i, 2)) == 0);
        } else {
            FUZZ_CHECK(reference::sameBytes(upper.substr(i, 1), a.substr(i, 1), true));
            FUZZ_CHECK(!(upper[i] >= 'a' && upper[i] <= 'z') && !(lower[i] >= 'A' && lower[i] <= 'Z'));
        }
    }
    FUZZ_CHECK(compareText(upper, lower, false) == 0);
    FUZZ_CHECK(compareText(a, a) == 0);
    const int ab = compareText(a, b), ba = compareText(b, a);
    FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    FUZZ_CHECK((ab == 0) == (a == b));
    const int abFolded = compareText(a, b, false), baFolded = compareText(b, a, false);
    FUZZ_CHECK((abFolded < 0) == (baFolded > 0));
}

void checkNumbers(std::string_view t, int n) {
    const double value = parseNumber(t);
    (void)value;
    FUZZ_CHECK(parseNumber(formatNumber(n)) == n);
    FUZZ_CHECK(byteChar(n) == (n % 256 == 0 ? Text() : Text(1, static_cast<char>(n & 0xFF))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    // Starting positions and counts around the text's ends matter most; a few far ones too.
    const int from = static_cast<int>(static_cast<std::int8_t>(input.byte()));
    const int count = static_cast<int>(static_cast<std::int8_t>(input.byte()));
    const std::string t = input.text();
    const std::string s = input.text();
    const std::string r = input.text();

    checkSearches(t, s, from);
    checkSearches(t, s, from == 127 ? INT_MAX : from);
    checkSplit(t, s);
    checkEditing(t, s, r, from, count);
    checkCase(t, s);
    checkNumbers(t, count * 1000 + from);
    return 0;
}
