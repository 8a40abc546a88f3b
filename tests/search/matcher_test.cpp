// SPDX-License-Identifier: MIT
#include "search/matcher.h"

#include "platform/codepage.h"
#include "search/record.h"
#include "tests/support/reference_search.h"

#include <gtest/gtest.h>

#include <random>

namespace qs {
namespace {

// Names of the records that match, in order, with fixed texts.
std::vector<std::string> matchingNames(const Text& catalogue, const Text& selector, const Text& search) {
    std::vector<std::string> names;
    const SearchTexts texts{selector, search};
    matchRecords(
        catalogue, searchModeFor(selector), [&] { return texts; },
        [&](std::string_view record) {
            names.emplace_back(entryOf(record).name);
            return true;
        });
    return names;
}

// A small catalogue with the traps the modes must get right. Each record's name says which it is.
Text smallCatalogue() {
    return gbk("/名字nameAB名字//番号X-1番号//类型剧情类型//图片http://c/1.jpg图片/\r\n"
               "/名字lowerab名字//番号X-2番号//图片http://c/2.jpg图片/\r\n"
               "/名字codeonly名字//番号AB-3番号//类型动作类型//图片http://c/3.jpg图片/\r\n"
               "/名字coveronly名字//番号X-4番号//图片http://c/AB.jpg图片/\r\n"
               "/番号X-5番号//图片http://c/5.jpg图片/\r\n" // no name at all
               "/名字") +
           "\xB0\x41\x42" + gbk("split名字//番号X-6番号//类型剧情类型//图片http://c/6.jpg图片/") + "\r\n";
}

TEST(Matcher, ModesOnASmallCatalogue) {
    struct Case {
        const char* selector;
        const char* search;
        std::vector<std::string> names;
    };
    const std::string trailing; // the record after the last delimiter holds only a line break
    const std::string split = "\xB0\x41\x42split";
    const Case cases[] = {
        // Keyword: only the name counts, case matters.
        {"关键词", "AB", {"nameAB"}},
        {"关键词", "ab", {"lowerab"}},
        // 0xB0 0x41 is one character: "AB" inside it is not at a character start, "B" is.
        {"关键词", "B", {"nameAB", split}},
        {"关键词", "", {"nameAB", "lowerab", "codeonly", "coveronly", split}},
        // Advanced: anywhere in the record.
        {"高级查找", "AB", {"nameAB", "codeonly", "coveronly"}},
        {"高级查找", "", {"nameAB", "lowerab", "codeonly", "coveronly", "", split, trailing}},
        {"高级查找", "请输入搜索内容...", {}},
        // Category: the selector text and the search text anywhere in the record.
        {"剧情", "", {"nameAB", split}},
        {"剧情", "AB", {"nameAB"}},
        {"动作", "X", {}},
        {"动作", "AB", {"codeonly"}},
        {"恐怖", "", {}},
        {"", "AB", {"nameAB", "codeonly", "coveronly"}}, // an empty category list
        {"", "", {"nameAB", "lowerab", "codeonly", "coveronly", "", split, trailing}},
    };
    const Text catalogue = smallCatalogue();
    for (const auto& c : cases)
        EXPECT_EQ(matchingNames(catalogue, gbk(c.selector), gbk(c.search)), c.names)
            << c.selector << " / " << c.search;
}

TEST(Matcher, TextAcrossACharacterBoundaryDoesNotMatch) {
    // 青 is C7 E0 and 梭 is CB F3: the bytes E0 CB occur only across the two characters.
    const Text catalogue = gbk("/名字青梭名字//图片u图片/");
    EXPECT_TRUE(matchingNames(catalogue, gbk("高级查找"), "\xE0\xCB").empty());
    EXPECT_TRUE(matchingNames(catalogue, gbk("关键词"), "\xE0\xCB").empty());
    EXPECT_EQ(matchingNames(catalogue, gbk("高级查找"), gbk("梭")).size(), 1u);
    // A delimiter swallowed by the lead byte before it does not end a record.
    const Text swallowed = gbk("/名字x") + "\x81" + gbk("图片/AB名字//图片u图片/");
    EXPECT_EQ(matchingNames(swallowed, gbk("关键词"), "AB"),
              std::vector<std::string>{"x\x81" + gbk("图片/AB")});
}

TEST(Matcher, EmptyCatalogueHasNoRecords) {
    EXPECT_TRUE(matchingNames("", gbk("高级查找"), "").empty());
    EXPECT_TRUE(matchingNames(gbk("图片/"), gbk("高级查找"), "").empty());
    EXPECT_EQ(matchingNames(gbk("图片/图片/x"), gbk("高级查找"), "").size(), 1u);
}

TEST(Matcher, ModeComesFromTheSelectorText) {
    EXPECT_EQ(searchModeFor(gbk("关键词")), SearchMode::Keyword);
    EXPECT_EQ(searchModeFor(gbk("高级查找")), SearchMode::Advanced);
    EXPECT_EQ(searchModeFor(gbk("关键词 ")), SearchMode::Category);
    EXPECT_EQ(searchModeFor(""), SearchMode::Category);
}

TEST(Matcher, TextsChangedDuringTheSearchApplyToTheRecordsAfter) {
    const Text catalogue = gbk("/名字a1名字//图片u图片//名字b1名字//图片u图片//名字a2名字//图片u图片/"
                               "/名字b2名字//图片u图片/");
    Text search = "a";
    std::vector<std::string> names;
    int asked = 0;
    matchRecords(
        catalogue, SearchMode::Keyword,
        [&] {
            ++asked;
            return SearchTexts{"", search};
        },
        [&](std::string_view record) {
            names.emplace_back(entryOf(record).name);
            search = "b"; // typed while the search runs
            return true;
        });
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_GE(asked, 3);
}

TEST(Matcher, SinkCanStopTheSearch) {
    const Text catalogue = gbk("/名字a名字/图片//名字b名字/图片/");
    int seen = 0;
    const SearchTexts texts{"", ""};
    EXPECT_FALSE(matchRecords(
        catalogue, SearchMode::Advanced, [&] { return texts; },
        [&](std::string_view) {
            ++seen;
            return false;
        }));
    EXPECT_EQ(seen, 1);
}

TEST(Matcher, AgreesWithTestingEveryRecordByTheCharacterWalk) {
    const std::vector<std::string> pieces = {
        gbk("/名字"), gbk("名字/"), gbk("/图片"), gbk("图片/"), gbk("图片"), gbk("片/"), "/",        "A",
        "B",          "\r\n",       "\x81",       "\xCD",       "\xB0\x41",  "\xBC\xC6", gbk("剧情")};
    const std::vector<std::string> needles = {"",   "A",          "AB",       "BA",       "\x41\x42",
                                              "/",  gbk("图片"),  gbk("片/"), "\xBC\xC6", gbk("剧情"),
                                              "\r", gbk("名字/"), "\xCD\xBC"};
    const Text selectors[] = {gbk("关键词"), gbk("高级查找"), gbk("剧情"), "", "A", "\xCD"};
    std::mt19937 rng(3);
    for (int round = 0; round < 1500; ++round) {
        std::string catalogue;
        // Every tenth catalogue is long enough for the wide byte search to run over it.
        const int count = static_cast<int>(round % 10 == 0 ? 200 + rng() % 400 : rng() % 30);
        for (int i = 0; i < count; ++i) catalogue += pieces[rng() % pieces.size()];
        const Text& selector = selectors[rng() % std::size(selectors)];
        const Text& search = needles[rng() % needles.size()];
        const SearchMode mode = searchModeFor(selector);
        std::vector<std::string> found;
        const SearchTexts texts{selector, search};
        matchRecords(
            catalogue, mode, [&] { return texts; },
            [&](std::string_view record) {
                found.emplace_back(record);
                return true;
            });
        ASSERT_EQ(found, reference::matches(catalogue, mode, selector, search))
            << testing::PrintToString(catalogue) << " selector " << testing::PrintToString(selector)
            << " search " << testing::PrintToString(search);
    }
}

// Big enough for the far half to be searched ahead on a second thread: the result must not
// depend on where the halves meet, on how many occurrences the helper keeps, or on a text that
// changes while the search runs.
TEST(Matcher, LargeCataloguesAgreeWithTheCharacterWalk) {
    const std::vector<std::string> pieces = {gbk("/名字"), gbk("名字/"), gbk("图片/"), gbk("剧情"),
                                             "A",          "B",          "\r\n",       "\xB0\x41",
                                             "\xBC\xC6",   "xyz",        gbk("青梭"),  "\x81"};
    std::mt19937 rng(5);
    auto trapText = [&](std::size_t size) {
        std::string text;
        while (text.size() < size) text += pieces[rng() % pieces.size()];
        return text + "\r\n";
    };
    // A rare record in the middle, and one at the end. The far half starts at the first byte
    // after one below 0x80 from the middle on. The middle falls on "有" here, so the far half
    // starts right after the "A", and "有A名" reaches over the split.
    const std::string rare = gbk("/名字稀有A名字/图片/");
    std::string near = trapText(3u << 20), far = trapText(3u << 20);
    while (near.size() < far.size() + 26) near += 'x';
    while (far.size() + 26 < near.size()) far += 'x';
    ASSERT_EQ((near.size() + far.size() + 2 * rare.size()) / 2, near.size() + 7);
    const std::string catalogue = near + rare + far + rare;
    struct Case {
        const char* selector;
        std::string search;
    };
    const Case cases[] = {{"高级查找", gbk("稀有")},
                          {"关键词", gbk("稀有")},
                          {"高级查找", gbk("有A名")},
                          {"高级查找", "\xBC\xC6"},
                          {"高级查找", "AB"},
                          {"高级查找", "A"},
                          {"剧情", "B"}};
    for (const auto& c : cases) {
        const Text selector = gbk(c.selector);
        const SearchMode mode = searchModeFor(selector);
        std::vector<std::string> found;
        const SearchTexts texts{selector, c.search};
        matchRecords(
            catalogue, mode, [&] { return texts; },
            [&](std::string_view record) {
                found.emplace_back(record);
                return true;
            });
        const auto expected = reference::matches(catalogue, mode, selector, c.search);
        EXPECT_EQ(found.size(), expected.size()) << c.selector << " " << testing::PrintToString(c.search);
        EXPECT_TRUE(found == expected) << c.selector << " " << testing::PrintToString(c.search);
    }

    // The text changes after the first match: later records are tested with the new one.
    Text search = gbk("稀有");
    std::vector<std::string> found;
    matchRecords(
        catalogue, SearchMode::Advanced,
        [&] {
            return SearchTexts{"", search};
        },
        [&](std::string_view record) {
            found.emplace_back(record);
            search = "\xBC\xC6";
            return true;
        });
    std::vector<std::string> expected;
    Text expectedSearch = gbk("稀有");
    for (const std::string& record : reference::split(catalogue, recordDelimiter())) {
        if (!reference::occurs(record, expectedSearch)) continue;
        expected.push_back(record);
        expectedSearch = "\xBC\xC6";
    }
    EXPECT_TRUE(found == expected);
}

} // namespace
} // namespace qs
