// SPDX-License-Identifier: MIT
#include "core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qs;

namespace {

struct IndexCase {
    Text t, s;
    int from;
    bool ignoreCase;
    int expected;
};

TEST(IndexOf, EdgeRules) {
    const IndexCase cases[] = {
        {"abc", "", 1, false, 1},
        {"abcdef", "", 4, false, 1}, // an empty needle answers 1, not `from`
        {"", "", 1, false, -1},
        {"abc", "", 4, false, -1},
        {"abc", "c", 9, false, -1},
        {"abcabc", "abc", 2, false, 4},
        {"abcabc", "abc", 0, false, 1},
        {"abcabc", "abc", -5, false, 1},
        {"abc", "abcd", 1, false, -1},
        {"\xB0\x41\x41", "A", 1, false, 3}, // B0 41 is one character
        {"\xB0\x41\x41", "A", 2, false, 2}, // counting starts at `from`, whatever the encoding
        {"Content-TYPE: x", "type", 1, true, 9},
        {"Content-TYPE: x", "type", 1, false, -1},
        {"\xC7\xE0\xCB\xF3", "\xE0\xCB", 1, false, -1}, // only across a character boundary
        {"\xC7\xE0\xCB\xF3", "\xCB\xF3", 1, false, 3},
        {"ab\xB0", "\xB0", 1, false, 3}, // a trailing lead byte still starts a character
        {"x\xB0", "\xB0", 1, false, 2},
        {"\xC1\xC1\xC1\xC1", "\xC1\xC1", 2, false, 2},
        {"\xC1\xC1\xC1", "\xC1\xC1", 1, false, 1},
        {"\xC1\x61\x62\x61", "a", 1, false, 4},
        {"aXbX\xC2"
         "X\xC2X",
         "\xC2X", 1, false, 5},
        {"TYPE \xC1type", "TYPE", 2, true, -1}, // the folded scan steps over C1 74 too
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexOf(c.t, c.s, c.from, c.ignoreCase), c.expected)
            << "'" << c.t << "' / '" << c.s << "' from " << c.from;
}

// A text that ends in a lead byte, held in a buffer of exactly its size so that a read past
// its end is one past the allocation (which the address sanitizer reports).
TEST(IndexOf, AFinalLeadByteEndsTheScanWithoutReadingPastTheText) {
    const IndexCase cases[] = {
        {"\xFF", "\x14", 1, true, -1}, // a header line ending in such a byte
        {"\xFF", "=", 1, true, -1},          {"ab\x80", "=", 1, true, -1},
        {"x\xB0\x41\xC1", "a", 1, true, -1}, // B0 41 is one character, then C1 ends the text
        {"\xB0", "\xB0", 1, true, 1},        // the lone byte itself is still tested
        {"A\xC1", "a", 2, true, -1},         {"\xFF", "\x14", 1, false, -1},
        {"ab\x80", "=", 1, false, -1},
    };
    for (const auto& c : cases) {
        auto exact = std::make_unique<char[]>(c.t.size());
        std::copy(c.t.begin(), c.t.end(), exact.get());
        const std::string_view t(exact.get(), c.t.size());
        EXPECT_EQ(indexOf(t, c.s, c.from, c.ignoreCase), c.expected)
            << "'" << c.t << "' / '" << c.s << "' from " << c.from << (c.ignoreCase ? " ignoring case" : "");
        EXPECT_EQ(replaceText(t, c.s, "_", c.from, -1, !c.ignoreCase),
                  c.expected == -1 ? c.t : replaceRange(c.t, c.expected, byteLength(c.s), "_"));
    }
}

TEST(IndexOf, FindsBoundaryHitsInLongMixedText) {
    // Long ASCII runs (crossed word-wise) followed by double-byte characters whose second byte
    // looks like the needle; only the real occurrence counts.
    Text t = std::string(1000, 'x') +
             "\xB0"
             "AB" +
             std::string(13, 'y') +
             "\xC1"
             "A" +
             "AB";
    EXPECT_EQ(indexOf(t, "AB"), 1000 + 3 + 13 + 2 + 1);
    EXPECT_EQ(indexOf(t, "yy\xC1"), 1000 + 3 + 12);
}

struct SplitCase {
    Text t, d;
    TextList expected;
};

TEST(SplitBy, Pieces) {
    const SplitCase cases[] = {
        {"a,,b,", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"abc", ",", {"abc"}},
        {"", "\r\n", {}},
        {"x\r\n", "\r\n", {"x"}},
        {"\r\nx", "\r\n", {"", "x"}},
        {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},
        {"abc", "", {"abc"}},
        {"aaa", "aa", {"", "a"}},            // occurrences do not overlap
        {"\xB0,\xB0,", ",", {"\xB0,\xB0,"}}, // B0 2C is a character, not a delimiter
        {"x\xB0,y,", ",", {"x\xB0,y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitBy(c.t, c.d), c.expected) << "'" << c.t << "'";
}

TEST(Slicing, ClampsOutOfRange) {
    EXPECT_EQ(leftBytes("abc", 0), "");
    EXPECT_EQ(leftBytes("abc", -1), "");
    EXPECT_EQ(leftBytes("abc", 2), "ab");
    EXPECT_EQ(leftBytes("abc", 9), "abc");
    EXPECT_EQ(rightBytes("abc", 0), "");
    EXPECT_EQ(rightBytes("abc", 2), "bc");
    EXPECT_EQ(rightBytes("abc", 9), "abc");
    EXPECT_EQ(midBytes("abc", 0, 1), "");
    EXPECT_EQ(midBytes("abc", 4, 1), "");
    EXPECT_EQ(midBytes("abc", 2, 9), "bc");
    EXPECT_EQ(midBytes("abc", 2, 0), "");
    EXPECT_EQ(midBytes("abc", 3, 1), "c");
    EXPECT_EQ(byteLength("\xC7\xE0\xCB\xF3Q"), 5);
}

TEST(TrimSpaces, OnlyAsciiAndFullWidthSpaces) {
    const std::pair<Text, Text> cases[] = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 a\xA1\xA1", "a"},
        {"\ta ", "\ta"},
        {"a\r\n", "a\r\n"},
        {"   ", ""},
        {"", ""},
        {"\xC1\xA1\xA1", "\xC1\xA1\xA1"}, // C1 A1 is a character; the last A1 is no space pair
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimSpaces(in), out) << "'" << in << "'";
}

TEST(ReplaceText, CountFromAndCase) {
    EXPECT_EQ(replaceText("a b c", " "), "abc");
    EXPECT_EQ(replaceText("a b c", " ", "", 1, 1), "ab c");
    EXPECT_EQ(replaceText("a b c", " ", "_", 3), "a b_c");
    EXPECT_EQ(replaceText("a b c", " ", "_", 0), "a_b_c");
    EXPECT_EQ(replaceText("a b c", " ", "_", 9), "a b c");
    EXPECT_EQ(replaceText("a b c", " ", "_", 1, 0), "a b c");
    EXPECT_EQ(replaceText("a b c", "", "_"), "a b c");
    EXPECT_EQ(replaceText("", "a", "_"), "");
    EXPECT_EQ(replaceText("aaa", "a", "aa"), "aaaaaa"); // replaced text is not scanned again
    EXPECT_EQ(replaceText("Ab ab AB", "ab", "x", 1, -1, false), "x x x");
    EXPECT_EQ(replaceText("Ab ab AB", "ab", "x", 1, -1, true), "Ab x AB");
    EXPECT_EQ(replaceText("a \xB0 b", " ", ""), "a\xB0 b"); // B0 20 is one character
}

TEST(ReplaceRange, Clamping) {
    EXPECT_EQ(replaceRange("abcdef", 2, 3, "X"), "aXef");
    EXPECT_EQ(replaceRange("abc", 0, 1), "bc");
    EXPECT_EQ(replaceRange("abc", 9, 2, "X"), "abcX");
    EXPECT_EQ(replaceRange("abc", 2, 99), "a");
    EXPECT_EQ(replaceRange("abc", 2, 0, "X"), "aXbc");
    EXPECT_EQ(replaceRange("abc", 2, -3, "X"), "aXbc");
}

TEST(CaseMapping, LeavesDoubleByteCharactersAlone) {
    EXPECT_EQ(asciiUpper("ab\xB0"
                         "a"
                         "c"),
              "AB\xB0"
              "a"
              "C");
    EXPECT_EQ(asciiLower("AB\xB0"
                         "A"
                         "C"),
              "ab\xB0"
              "A"
              "c");
}

TEST(CompareText, CharacterOrder) {
    EXPECT_EQ(compareText("abc", "abc"), 0);
    EXPECT_LT(compareText("abc", "abd"), 0);
    EXPECT_GT(compareText("abcd", "abc"), 0);
    EXPECT_LT(compareText("ABC", "abc"), 0);
    EXPECT_EQ(compareText("ABC", "abc", false), 0);
    EXPECT_LT(compareText("z", "\xB0\xA1"), 0);
    EXPECT_LT(compareText("\xB0\xA1", "\xB0\xA2"), 0);
    // The trail byte 0x61 of a double-byte character is not a letter to fold.
    EXPECT_NE(compareText("\xB0\x61", "\xB0\x41", false), 0);
    EXPECT_GT(compareText("b", "A", false), 0);
    EXPECT_EQ(compareText("", ""), 0);
}

TEST(ParseNumber, LeadingNumberWithFullWidthForms) {
    const std::pair<Text, double> cases[] = {
        {"42", 42},
        {"  -3.5e2xyz", -350},
        {"+.5", 0.5},
        {"7.", 7},
        {"1e", 1},
        {"1e+", 1},
        {"abc", 0},
        {"", 0},
        {".", 0},
        {"-", 0},
        {"\xA3\xB1\xA3\xB2", 12},                           // full-width 1 2
        {"\xA1\xA1\xA3\xAD\xA3\xB3\xA3\xAE\xA3\xB5", -3.5}, // full-width space, -, 3, ., 5
        {"\t12 34", 12},
    };
    for (const auto& [in, value] : cases) EXPECT_DOUBLE_EQ(parseNumber(in), value) << "'" << in << "'";
}

TEST(FormatNumber, Forms) {
    EXPECT_EQ(formatNumber(0.5), "0.5");
    EXPECT_EQ(formatNumber(12.5), "12.5");
    EXPECT_EQ(formatNumber(100.0), "100");
    EXPECT_EQ(formatNumber(33.33), "33.33");
    EXPECT_EQ(formatNumber(1.0 / 3.0), "0.3333333333333");
    EXPECT_EQ(formatNumber(1e20), "1e+20");
    EXPECT_EQ(formatNumber(-3), "-3");
    EXPECT_EQ(formatNumber(0), "0");
    EXPECT_EQ(formatNumber(false), "\xBC\xD9");
    EXPECT_EQ(formatNumber(true), "\xD5\xE6");
}

TEST(Bytes, ConversionsAndConstructors) {
    EXPECT_EQ(byteChar(321), "A");
    EXPECT_EQ(byteChar(0), "");
    EXPECT_EQ(byteChar(256), "");
    EXPECT_EQ(byteChar(-191), "A");
    EXPECT_EQ(bytesToText(ByteString("a\0b", 3)), "a");
    EXPECT_EQ(bytesToText(ByteString("\0b", 2)), "");
    EXPECT_EQ(bytesToText(ByteString("ab", 2)), "ab");
    EXPECT_EQ(textToBytes("ab").size(), 2u);
    EXPECT_EQ(bytesHead(ByteString("a\0b", 3), 2), ByteString("a\0", 2));
    EXPECT_EQ(bytesHead(ByteString("ab", 2), 9), ByteString("ab", 2));
    EXPECT_TRUE(bytesHead(ByteString("ab", 2), 0).empty());
    EXPECT_EQ(blankText(3), "   ");
    EXPECT_EQ(blankText(0), "");
    EXPECT_EQ(zeroBytes(2), ByteString("\0\0", 2));
    EXPECT_TRUE(zeroBytes(-1).empty());
    EXPECT_NE(ByteString("a\0", 2), ByteString("a", 1));
    EXPECT_EQ(ByteString("a", 1) + ByteString("\0", 1), ByteString("a\0", 2));
}

} // namespace
