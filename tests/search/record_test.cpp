// SPDX-License-Identifier: MIT
#include "search/record.h"

#include "core/extract_between.h"
#include "platform/codepage.h"
#include "tests/support/reference_text.h"

#include <gtest/gtest.h>

#include <random>

namespace qs {
namespace {

// Each case is written in UTF-8 and converted to GBK, and the expected text shows the rules. The
// result is empty when the prefix is missing or no suffix follows it. The first prefix wins. The
// suffix is searched for only after the prefix. An empty suffix takes the rest of the text, even
// if that rest is empty. Case matters.
TEST(ExtractBetween, FieldRules) {
    struct Case {
        const char* text; // UTF-8, converted to GBK
        const char* prefix;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] = {
        {"/番号C1番号//图片U1", "/名字", "名字/", ""},     // no opening marker
        {"/名字T1/番号C1番号/", "/名字", "名字/", ""},     // no closing marker after it
        {"/名字A名字//名字B名字/", "/名字", "名字/", "A"}, // the first one counts
        {"/名字A/名字B名字/", "/名字", "名字/", "A/名字B"},
        {"名字//名字T名字/", "/名字", "名字/", "T"}, // the suffix is never looked for before the prefix
        {"/名字名字/", "/名字", "名字/", ""},
        {"/名字T1名字//番号C1番号//图片", "/图片", "", ""},
        {"/名字T1名字//图片http://x/图?a=1&b=名字/", "/图片", "", "http://x/图?a=1&b=名字/"},
        {"", "/名字", "名字/", ""},
        {"", "/图片", "", ""},
        {"<a onclick=\"free_down_action('http://h/f.zip', 'x')\">", "free_down_action('", "', '",
         "http://h/f.zip"},
        {"free_down_action('http://h/f.zip)", "free_down_action('", "', '", ""},
        {"FREE_DOWN_ACTION('http://h/f.zip', '", "free_down_action('", "', '", ""},
    };
    for (const auto& c : cases) {
        const Text text = gbk(c.text);
        EXPECT_EQ(extractBetween(text, gbk(c.prefix), gbk(c.suffix)), gbk(c.expected)) << c.text;
    }
}

// The lead byte 0xB0 takes the '/' after it as its trail byte. Two 0xB0 bytes form one whole
// character, so the '/' after them starts a character again.
TEST(ExtractBetween, MarkersAreFoundOnlyWhereACharacterBegins) {
    // 0xB0 0x2F is one double-byte character, so the '/' inside it does not open "/名字".
    const Text hidden = "\xB0" + gbk("/名字X名字/");
    EXPECT_EQ(extractBetween(hidden, gbk("/名字"), gbk("名字/")), "");
    const Text visible = "\xB0\xB0" + gbk("/名字X名字/");
    EXPECT_EQ(extractBetween(visible, gbk("/名字"), gbk("名字/")), "X");
}

// The trailing "\r\n" does not become a third record here.
TEST(RecordCursor, RecordsOfTheExample) {
    const Text catalogue =
        gbk("/名字T1名字//番号C1番号//图片U1图片/\r\n/名字T2名字//番号C2番号//图片U2图片/");
    RecordCursor cursor(catalogue);
    std::vector<CatalogueEntry> entries;
    std::string_view record;
    while (cursor.next(&record)) entries.push_back(entryOf(record));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "T1");
    EXPECT_EQ(entries[0].code, "C1");
    EXPECT_EQ(entries[0].cover, "U1");
    EXPECT_EQ(entries[1].name, "T2");
    EXPECT_EQ(entries[1].cover, "U2");

    // With no code field the code comes out empty. The cover is empty too, because nothing lies
    // between the cover marker and the end of the record. The second next() finds no further
    // record.
    const Text one = gbk("/名字T3名字//图片图片/");
    RecordCursor single(one);
    ASSERT_TRUE(single.next(&record));
    EXPECT_EQ(entryOf(record).name, "T3");
    EXPECT_EQ(entryOf(record).code, "");
    EXPECT_EQ(entryOf(record).cover, "");
    EXPECT_FALSE(single.next(&record));
}

// Bytes chosen so random texts are full of traps: markers, their halves, lead bytes that
// swallow the first byte of a marker, and trail bytes that look like ASCII.
std::vector<std::string> trapPieces() {
    // "青梭" is C7 E0 CB F3, whose middle bytes E0 CB match nothing that starts at a character.
    return {gbk("/名字"), gbk("名字/"), gbk("/番号"), gbk("番号/"), gbk("/图片"), gbk("图片/"),
            gbk("图片"),  gbk("片/"),   "/",          "A",          "B",          "ab",
            "\r\n",       "\x81",       "\xCD",       "\xB0\x41",   "\xBC\xC6",   gbk("青梭")};
}

// The alphabet is built once and shared. Because the generator is passed in with a fixed seed, the
// same texts come out on every run and a failing catalogue can be reproduced.
std::string randomText(std::mt19937& rng, int pieces) {
    static const auto alphabet = trapPieces();
    std::string out;
    for (int i = 0; i < pieces; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
}

// 3000 random catalogues of 0 to 23 pieces are split by the cursor and by the reference split on
// the same delimiter. The first mismatch stops the test and prints the catalogue.
TEST(RecordCursor, CutsExactlyWhereSplitByDoes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string catalogue = randomText(rng, static_cast<int>(rng() % 24));
        const auto expected = reference::split(catalogue, recordDelimiter());
        std::vector<std::string> actual;
        RecordCursor cursor(catalogue);
        std::string_view record;
        while (cursor.next(&record)) actual.emplace_back(record);
        ASSERT_EQ(actual, expected) << testing::PrintToString(catalogue);
    }
}

// The "/图片" pair checks the empty-suffix rule. The "A"/"B" pair can be hidden as trail bytes, as
// in "\xB0\x41".
TEST(ExtractBetween, AgreesWithTheCharacterWalk) {
    std::mt19937 rng(11);
    const std::pair<Text, Text> markers[] = {
        {gbk("/名字"), gbk("名字/")}, {gbk("/番号"), gbk("番号/")}, {gbk("/图片"), ""}, {"A", "B"}};
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(rng, static_cast<int>(rng() % 16));
        for (const auto& [prefix, suffix] : markers)
            ASSERT_EQ(extractBetween(text, prefix, suffix), reference::between(text, prefix, suffix))
                << testing::PrintToString(text);
    }
}

} // namespace
} // namespace qs
