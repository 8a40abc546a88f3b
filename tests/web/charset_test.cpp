// SPDX-License-Identifier: MIT
#include "web/charset.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

TEST(Charset, Utf8ToGbk) {
    const struct {
        Text utf8, gbkBytes;
    } cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"", ""},
        {"plain ASCII?", "plain ASCII?"},
        {"a\xF0\x9F\x98\x80z", "a?z"},          // U+1F600 is not in GBK
        {"a\xE2\x80\x8D\xEF\xB8\x8Fz", "a??z"}, // ZWJ and VS16 are not dropped silently
        {"\xE2\x82\xAC", "\x80"},               // the euro sign's single byte
        {"a\xDEz", "a?z"},                      // invalid UTF-8
        {std::string("ab\0cd", 5), "ab"},       // a Text ends at its zero byte
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbkBytes) << c.utf8;
}

TEST(Charset, Big5ToGbk) {
    const struct {
        Text big5, plain, simplified;
    } cases[] = {
        {"\xA4\xA4\xA4\xE5", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"\xB0\xEA", "\x87\xF8", "\xB9\xFA"}, // 國 stays traditional, then becomes 国
        {"ab\xB0\xEA"
         "cd",
         "ab\x87\xF8"
         "cd",
         "ab\xB9\xFA"
         "cd"},
        {"", "", ""},
        // A BIG5 character without a GBK form ends the text: U+2574 (BIG5 A1 5A) is not in GBK.
        {"a\xA1\x5Az\xA4\xA4", "a", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(big5ToGbk(c.big5), c.plain) << c.big5;
        EXPECT_EQ(big5ToGbkSimplified(c.big5), c.simplified) << c.big5;
    }
}

TEST(Charset, SimplifiesOneCharacterAtATime) {
    const struct {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"甚麼", "甚么"}, // as a phrase the mapping would give 什么
        {"國語abc", "国语abc"},
        {"中文", "中文"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Text in = gbk(c.utf8);
        Text out = toSimplifiedChinese(in);
        EXPECT_EQ(out, gbk(c.expected)) << c.utf8;
        EXPECT_EQ(out.size(), in.size());
    }
    // A lone lead byte at the end and a byte pair GBK does not define pass through unchanged.
    const Text odd = "x\xFF\xFF\x81";
    EXPECT_EQ(toSimplifiedChinese(odd), odd);
}

TEST(Charset, WideText) {
    EXPECT_EQ(multiByteToWide(""), ByteString(std::string(2, '\0')));
    EXPECT_EQ(wideToMultiByte(ByteString(std::string(2, '\0'))), "");
    EXPECT_EQ(multiByteToWide("\xE4\xB8\xAD"
                              "A"),
              ByteString(std::string("\x2D\x4E\x41\x00\x00\x00", 6)));
    EXPECT_EQ(multiByteToWide("\xD6\xD0", 936), ByteString(std::string("\x2D\x4E\x00\x00", 4)));
    // The wide text ends at its first zero unit; the default code page is GBK.
    EXPECT_EQ(wideToMultiByte(ByteString(std::string("\x2D\x4E\x00\x00\x41\x00", 6))), "\xD6\xD0");
    EXPECT_EQ(wideToMultiByte(ByteString(std::string("\x3D\xD8\x00\xDE\x00\x00", 6)), 936), "?");
}

} // namespace
