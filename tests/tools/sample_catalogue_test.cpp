// SPDX-License-Identifier: MIT
#include "tools/sample_catalogue.h"

#include "catalogue/data_file.h"
#include "catalogue/loading.h"
#include "platform/codepage.h"
#include "search/matcher.h"
#include "search/record.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

namespace qs {
namespace {

namespace fs = std::filesystem;

class SampleFolder : public ::testing::Test {
protected:
    // Path of a subfolder under the temporary root. The folder is not created here;
    // writeSampleCatalogue is given the path and writes its files into it.
    std::string folder(const char* name) const { return (root_ / name).string(); }
    // Reads one encrypted part from disk, decrypts it with the shared data-file password and
    // converts the bytes to Text. This lets the checks compare the plain catalogue text of each
    // part.
    static Text part(const std::string& dir, const char* name) {
        return bytesToText(decryptDataFile(readWholeFile(dir + "/" + name), dataFilePassword()));
    }

    test::TempFolder folder_;
    const fs::path& root_ = folder_.path();
};

TEST_F(SampleFolder, SameSeedSameBytesOtherSeedOtherBytes) {
    // a and b share seed 42, so every file must match byte for byte. c differs only in its seed,
    // and its 2.ini must differ from a's.
    writeSampleCatalogue(folder("a"), 500, 42);
    writeSampleCatalogue(folder("b"), 500, 42);
    writeSampleCatalogue(folder("c"), 500, 43);
    for (const char* name : {"key.ini", "1.ini", "2.ini", "3.ini"}) {
        EXPECT_EQ(readWholeFile(folder("a") + "/" + name), readWholeFile(folder("b") + "/" + name)) << name;
        EXPECT_FALSE(readWholeFile(folder("a") + "/" + name).empty()) << name;
    }
    EXPECT_NE(readWholeFile(folder("a") + "/2.ini"), readWholeFile(folder("c") + "/2.ini"));
}

TEST_F(SampleFolder, RecordsAreWholeRealisticAndSpreadOverThreeParts) {
    const int records = 20000;
    writeSampleCatalogue(folder("s"), records, 7);
    const std::string dir = folder("s");

    // Each part boundary falls inside a record.
    const Text one = part(dir, "1.ini"), two = part(dir, "2.ini"), three = part(dir, "3.ini");
    ASSERT_FALSE(one.empty() || two.empty() || three.empty());
    const Text delimiter(recordDelimiter());
    // The first two parts must not end with the record delimiter, and the last two must not start
    // with it. This shows the writer cuts the catalogue inside records, so only the joined parts
    // hold whole records.
    for (const Text* p : {&one, &two}) EXPECT_NE(p->substr(p->size() - delimiter.size()), delimiter);
    for (const Text* p : {&two, &three}) EXPECT_NE(p->rfind(delimiter, 0), 0u);

    // Joining the parts in the order 1, 2, 3 must give the whole catalogue; any other order would
    // break the records cut at the boundaries.
    const Text catalogue = readCatalogueParts(dir);
    EXPECT_EQ(catalogue, one + two + three);
    RecordCursor cursor(catalogue);
    std::string_view record;
    int count = 0;
    std::set<std::string> prefixes;
    // A code is 2 to 5 capitals, a dash and three digits, as in "ABP-123". Group 1 captures the
    // prefix so the number of distinct prefixes can be counted.
    const std::regex code("([A-Z]{2,5})-[0-9]{3}");
    bool kana = false;
    while (cursor.next(&record)) {
        ++count;
        const CatalogueEntry entry = entryOf(record);
        ASSERT_FALSE(entry.name.empty());
        std::smatch m;
        const std::string codeText(entry.code);
        ASSERT_TRUE(std::regex_match(codeText, m, code)) << codeText;
        prefixes.insert(m[1]);
        ASSERT_EQ(entry.cover.rfind(sampleCoverBase(), 0), 0u);
        kana = kana || entry.name.find('\xA4') != std::string_view::npos; // hiragana row of GBK
    }
    EXPECT_EQ(count, records);
    EXPECT_GT(prefixes.size(), 200u);
    EXPECT_TRUE(kana);

    // The words of known share, and the categories of key.ini, occur as promised.
    auto hits = [&](const Text& selector, const Text& search) {
        int n = 0;
        const SearchTexts texts{selector, search};
        matchRecords(
            catalogue, searchModeFor(selector), [&] { return texts; },
            [&](std::string_view) {
                ++n;
                return true;
            });
        return n;
    };
    const int rare = hits(gbk("关键词"), sampleRareWord());
    const int common = hits(gbk("关键词"), sampleCommonWord());
    // With 20000 records and integer division, the rare word must be in more than 10 and fewer
    // than 40 records. The common word must be in more than 1428 and fewer than 2857 records.
    EXPECT_GT(rare, records / 2000);
    EXPECT_LT(rare, records / 500);
    EXPECT_GT(common, records / 14);
    EXPECT_LT(common, records / 7);

    // key.ini must list the two fixed search keys first, then each sample category in the order
    // sampleCategories gives them.
    TextList expectedKeys = {gbk("关键词"), gbk("高级查找")};
    for (const Text& c : sampleCategories()) {
        expectedKeys.push_back(c);
        // Each category, used as a selector with an empty search, must match more than 1000 of the
        // 20000 records.
        EXPECT_GT(hits(c, ""), records / 20) << c;
    }
    EXPECT_EQ(readCategoryList(dir + "/key.ini"), expectedKeys);
}

TEST_F(SampleFolder, TinyAndEmptyCatalogues) {
    // For 0, 1 and 2 records, the parts must still be readable and the cursor must find exactly
    // that many records, with no record invented from an empty or short part.
    for (int records : {0, 1, 2}) {
        const std::string dir = folder(("n" + std::to_string(records)).c_str());
        writeSampleCatalogue(dir, records, 1);
        const Text catalogue = readCatalogueParts(dir);
        RecordCursor cursor(catalogue);
        std::string_view record;
        int count = 0;
        while (cursor.next(&record)) ++count;
        EXPECT_EQ(count, records);
    }
}

} // namespace
} // namespace qs
