// SPDX-License-Identifier: MIT
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

// Cases with malformed or short escapes record the exact bytes percentDecode computes, so any
// change in its digit handling shows up. A trailing '%' is dropped ("100%" gives "100"), and '+'
// is left as a plus sign.
TEST(PercentDecode, MalformedEscapesGiveTheirComputedBytes) {
    const std::pair<Text, std::string> cases[] = {
        {"%41", "A"},
        {"%2f%2F", "//"},
        {"%e4%b8%ad", "\xE4\xB8\xAD"},
        {"%00", ""},
        {"100%", "100"},
        {"x%4", "x\x40"},
        {"%zz", "\xDE"},
        {"%4z", "\x3E"},
        {"%z4", "\xE4"},
        {"%%41", "\xE4"
                 "1"},
        {"a+b", "a+b"},
        {"A%20B", "A B"},
        {"%\xD6\xD0", "\xDE"}, // a lead byte is no digit, even inside a character
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percentDecode(in).str(), out) << in;
}

TEST(DecodeResultPage, PercentDecodesThenConvertsToGbk) {
    // Percent escapes are undone before the UTF-8 to GBK conversion. Escaped and literal bytes can
    // therefore join into one character, and each character GBK lacks becomes a single '?'.
    const std::pair<Text, Text> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xE4\xB8\xAD", "\xD6\xD0"},
        {"%E4%B8%AD", "\xD6\xD0"},
        {"%e4%b8%ad", "\xD6\xD0"},
        {"%E4\xB8%AD", "\xD6\xD0"},  // escaped and literal bytes join into one character
        {"a%zzb", "a?b"},            // 0xDE alone is no UTF-8: one substitute character
        {"\xF0\x9F\x98\x80!", "?!"}, // U+1F600 is not in GBK
        {"e\xCC\x81", "\xA8\xA6"},   // e + combining acute is written as the precomposed é
        {"\xE2\x80\x8D", "?"},       // a zero-width joiner is not silently dropped
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decodeResultPage(in), out) << in;
}

// Units are 16 bits, low byte first: 'A' becomes 41 00, and the three-byte character becomes the
// single unit 2D 4E.
TEST(Utf16, RoundTripThroughLittleEndianUnits) {
    ByteString units = utf8ToUtf16(ByteString(std::string("A\xE4\xB8\xAD")));
    EXPECT_EQ(units, ByteString(std::string("A\0\x2D\x4E", 4)));
    EXPECT_EQ(utf16ToGbk(units), "A\xD6\xD0");
    EXPECT_EQ(utf16ToGbk(ByteString(std::string("A\0B", 3))), "A"); // odd last byte ignored
    EXPECT_TRUE(utf8ToUtf16(ByteString()).empty());
}

// The fixed start of a hash link; parseResultPage takes the text after it as the hash.
const Text kPrefix = "https://t.example/magnet/detail/hash/";

// Builds a page holding the marker class, alternating a title anchor with a hash link. When one
// list is longer, its extra items appear without a partner.
Text resultPage(const std::vector<std::string>& titles, const std::vector<std::string>& hashes) {
    Text page = "<html><div class=\"col-xs-12 col-sm-8\">";
    for (std::size_t i = 0; i < std::max(titles.size(), hashes.size()); ++i) {
        if (i < titles.size()) page += "<a href=\"/x\" title=\"" + titles[i] + "\">t</a>";
        if (i < hashes.size()) page += "<a href=\"" + kPrefix + hashes[i] + "\">m</a>";
    }
    return page + "</div></html>";
}

TEST(ResultPage, PairsTheKthTitleWithTheKthHashLink) {
    struct Case {
        const char* what;
        Text page;
        std::vector<TorrentRow> rows;
    };
    // A title pairs with the hash at the same position, and a surplus title without a hash gives
    // no row. The last three pages are hand-made to show where a title and a hash end when quotes
    // are missing, start the value, or sit next to each other.
    const Case cases[] = {
        {"no titles", resultPage({}, {}), {}},
        {"three and three",
         resultPage({"a", "b", "c"}, {"h1", "h2", "h3"}),
         {{"a", "h1"}, {"b", "h2"}, {"c", "h3"}}},
        {"three titles, two hashes", resultPage({"a", "b", "c"}, {"h1", "h2"}), {{"a", "h1"}, {"b", "h2"}}},
        {"title starting with a quote", "col-xs-12 col-sm-8\" title=\"\"x\" " + kPrefix + "h\"", {{"", "h"}}},
        {"no quote after the last pieces",
         "\" title=\"tail" + kPrefix + "hash",
         {{"tail" + kPrefix + "hash", "hash"}}},
        {"adjacent delimiters",
         "\" title=\"\" title=\"b\"" + kPrefix + kPrefix + "h\"",
         {{"", ""}, {"b", "h"}}},
    };
    for (const auto& c : cases) {
        auto rows = parseResultPage(c.page, kPrefix);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].title, c.rows[i].title) << c.what << " row " << i;
            EXPECT_EQ(rows[i].hash, c.rows[i].hash) << c.what << " row " << i;
        }
    }
}

// The marker is searched for in the raw page, case-sensitively: an upper-case or percent-escaped
// marker does not count, and an empty page is no result page.
TEST(ResultPage, MarkerIsCaseSensitiveAndTestedBeforeDecoding) {
    EXPECT_TRUE(isResultPage("x col-xs-12 col-sm-8 y"));
    EXPECT_FALSE(isResultPage("x COL-XS-12 col-sm-8 y"));
    EXPECT_FALSE(isResultPage("col-xs-12%20col-sm-8"));
    EXPECT_FALSE(isResultPage(""));
}

// The page is decoded before it is parsed, so a percent-escaped title comes out as GBK text.
TEST(ResultPage, EscapedTitleIsDecodedBeforeCutting) {
    Text page = decodeResultPage(resultPage({"%E4%B8%AD"}, {"0123"}));
    auto rows = parseResultPage(page, kPrefix);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "\xD6\xD0");
}

} // namespace
