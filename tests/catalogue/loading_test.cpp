// SPDX-License-Identifier: MIT
#include "catalogue/catalogue_store.h"
#include "catalogue/data_file.h"
#include "catalogue/loading.h"

#include "platform/codepage.h"
#include "tests/support/temp_folder.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A catalogue folder of the test's own, empty, and a store of its own.
class ResFolder : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(root_ / "res"); }
    void writeRaw(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ / "res" / name, std::ios::binary) << bytes;
    }
    void writeSealed(const std::string& name, const std::string& payload) {
        writeRaw(name, encryptDataFile(ByteString(payload), dataFilePassword()).str());
    }
    std::string res() const { return (root_ / "res").string(); }

    test::TempFolder folder_;
    const fs::path& root_ = folder_.path();
    CatalogueStore store_;
};

TEST_F(ResFolder, CategoryListLinesAreSplitByCrLf) {
    struct Case {
        std::string payload;
        TextList lines;
    };
    const Case cases[] = {
        {gbk("关键词\r\n高级查找\r\n"), {gbk("关键词"), gbk("高级查找")}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {std::string("x\r\ny\0z\r\nw", 9), {"x", "y"}}, // cut at the first zero byte
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        writeSealed("key.ini", c.payload);
        EXPECT_EQ(readCategoryList(res() + "/key.ini"), c.lines);
    }
    writeRaw("key.ini", "not a container");
    EXPECT_TRUE(readCategoryList(res() + "/key.ini").empty());
    EXPECT_TRUE(readCategoryList(res() + "/missing.ini").empty());
}

TEST_F(ResFolder, CataloguePartsJoinInOrderAroundMissingOrBadOnes) {
    struct Case {
        const char* one; // nullptr: file missing; "!": not a container; "/": a folder
        const char* two;
        const char* three;
        std::string joined;
    };
    const Case cases[] = {
        {"part one|", "part two|", "part three", "part one|part two|part three"},
        {"1", nullptr, "3", "13"},
        {nullptr, nullptr, "3", "3"},
        {"1", "!", "3", "13"},
        {"/", "2", "/", "2"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        const char* parts[] = {c.one, c.two, c.three};
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::to_string(i + 1) + ".ini";
            fs::remove(root_ / "res" / name);
            if (!parts[i]) continue;
            if (std::string(parts[i]) == "/")
                fs::create_directory(root_ / "res" / name);
            else if (std::string(parts[i]) == "!")
                writeRaw(name, std::string(24, 'q'));
            else
                writeSealed(name, parts[i]);
        }
        EXPECT_EQ(readCatalogueParts(res()), c.joined);
        store_.replace("stale");
        EXPECT_EQ(loadCatalogue(res(), store_), c.joined.size());
        EXPECT_EQ(*store_.current(), c.joined);
    }
}

// A part damaged on the disk or on its way: a flipped bit garbles its 8-byte block and no other,
// or, in the block with the length header, makes the part count as empty; a part cut short (by
// a block or by a byte) counts as empty. The other parts load as they are.
TEST_F(ResFolder, PartsWithFlippedBitsOrCutShortLoadAsTheContainerSays) {
    const std::string one = "the first part, whole|", three = "|the third part";
    std::string two;
    for (int i = 0; i < 40; ++i) two += "record " + std::to_string(i) + "/";
    const std::string sealed = encryptDataFile(ByteString(two), dataFilePassword()).str();
    ASSERT_GT(sealed.size(), 64u);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t flippedAt; // npos: no bit flipped
        bool empty;
    };
    const std::size_t none = std::string::npos;
    std::vector<Case> cases = {
        {"a bit flipped in the length header", sealed, 2, true},
        {"a bit flipped in the middle", sealed, sealed.size() / 2, false},
        {"a bit flipped in the last block", sealed, sealed.size() - 1, false},
        {"cut by a block", sealed.substr(0, sealed.size() - 8), none, true},
        {"cut by a byte", sealed.substr(0, sealed.size() - 1), none, true},
        {"cut to its first block", sealed.substr(0, 8), none, true},
        {"cut to nothing", "", none, true},
    };
    writeSealed("1.ini", one);
    writeSealed("3.ini", three);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.flippedAt != none) c.bytes[c.flippedAt] = static_cast<char>(c.bytes[c.flippedAt] ^ 0x10);
        writeRaw("2.ini", c.bytes);
        const std::string loaded = readCatalogueParts(res());
        ASSERT_EQ(loaded.substr(0, one.size()), one);
        ASSERT_EQ(loaded.substr(loaded.size() - three.size()), three);
        const std::string middle = loaded.substr(one.size(), loaded.size() - one.size() - three.size());
        if (c.empty) {
            EXPECT_EQ(middle, "");
            continue;
        }
        // The payload starts 4 bytes into the container: the damaged block covers these bytes.
        const std::size_t from = c.flippedAt / 8 * 8 - 4, to = std::min(from + 8, two.size());
        ASSERT_EQ(middle.size(), two.size());
        EXPECT_NE(middle.substr(from, to - from), two.substr(from, to - from));
        EXPECT_EQ(middle.substr(0, from), two.substr(0, from));
        EXPECT_EQ(middle.substr(to), two.substr(to));
    }
}

TEST_F(ResFolder, PartPayloadsAreCutAtTheirFirstZeroByte) {
    writeSealed("1.ini", std::string("ab\0cd", 5));
    writeSealed("2.ini", std::string("\0gone", 5));
    writeSealed("3.ini", "ef");
    EXPECT_EQ(readCatalogueParts(res()), "abef");
}

TEST_F(ResFolder, BigPartsLoadWhole) {
    std::string big;
    for (int i = 0; big.size() < (2u << 20); ++i)
        big += gbk("/名字标题") + std::to_string(i) + gbk("名字//图片u图片/");
    writeSealed("1.ini", big.substr(0, big.size() / 2));
    writeSealed("3.ini", big.substr(big.size() / 2));
    EXPECT_EQ(readCatalogueParts(res()), big);
}

// The diagnostics say the catalogue is loaded only once a search would find it: the end-to-end
// tests wait for that line before they search.
TEST_F(ResFolder, TheLoadedLineComesOnceTheCatalogueIsInPlace) {
    const Text a = gbk("/名字a名字//图片u图片/\r\n"), b = gbk("/名字b名字//图片v图片/\r\n");
    writeSealed("1.ini", a + b);
    writeSealed("3.ini", a);
    store_.replace("stale");
    static CatalogueStore* watched = nullptr;
    watched = &store_;
    static std::vector<std::pair<std::string, Text>> seen; // each line and the catalogue then
    seen.clear();
    QLoggingCategory::setFilterRules("qingsuo.catalogue=true");
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            seen.emplace_back(message.toStdString(), *watched->current());
        });
    loadCatalogue(res(), store_);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("");
    ASSERT_FALSE(seen.empty());
    const Text whole = a + b + a;
    EXPECT_EQ(seen.back().first, "catalogue loaded: 3 records, " + std::to_string(whole.size()) + " bytes");
    EXPECT_EQ(seen.back().second, whole);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].second, "stale") << seen[i].first;
}

TEST(CatalogueStore, ReaderKeepsTheValueItTookWhileItIsReplaced) {
    CatalogueStore store;
    EXPECT_EQ(*store.current(), ""); // empty before anything was loaded
    store.replace("old catalogue");
    const CatalogueText held = store.current();
    store.replace("new catalogue");
    EXPECT_EQ(*held, "old catalogue");
    EXPECT_EQ(*store.current(), "new catalogue");
    store.replace(Text());
    EXPECT_EQ(*store.current(), "");
    EXPECT_EQ(*held, "old catalogue");
}

TEST(CatalogueStore, ConcurrentReadersSeeOnlyWholeValues) {
    // Every value is one letter repeated; a reader that saw a torn or freed value would find
    // a mixture (and the address sanitizer a use after free).
    CatalogueStore store;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> reads{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const CatalogueText text = store.current();
                if (!text->empty() && text->find_first_not_of((*text)[0]) != std::string::npos) ADD_FAILURE();
                reads.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) store.replace(std::string(1000 + i % 7, static_cast<char>('a' + i % 26)));
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    for (auto& t : readers) t.join();
}

} // namespace
} // namespace qs
