// SPDX-License-Identifier: MIT
#include "platform/zip_extract.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;
using Tree = std::map<std::string, std::string>; // relative path -> content ("/" for a folder)

std::string readFile(const fs::path& p) {
    return test::readWholeFile(p);
}

void writeFile(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

// Long contents are kept as their size and a checksum, so a failure prints briefly.
std::string brief(const std::string& content) {
    if (content.size() <= 64) return content;
    std::uint32_t h = 2166136261u;
    for (unsigned char c : content) h = (h ^ c) * 16777619u;
    return "<" + std::to_string(content.size()) + " bytes, " + std::to_string(h) + ">";
}

Tree snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "/" : brief(readFile(entry.path()));
    }
    return tree;
}

std::string text(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

class ZipExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(res());
        fs::create_directories(outside());
        writeFile(res() / "1.ini", "old one");
        writeFile(res() / "2.ini", "old two");
        writeFile(res() / "3.ini", "old three");
    }
    fs::path res() const { return folder_.path() / "res"; }
    fs::path outside() const { return folder_.path() / "outside"; }
    std::string archive() const { return (folder_.path() / "Y1.zip").string(); }
    Tree oldParts() const { return {{"1.ini", "old one"}, {"2.ini", "old two"}, {"3.ini", "old three"}}; }

    test::TempFolder folder_;
};

TEST_F(ZipExtractTest, UnpacksEveryEntryUnderItsOwnNameReplacingOldFiles) {
    ASSERT_TRUE(test::writeZip(archive(), {{"1.ini", "new one"},
                                           {"2.ini", brief(text('b', 70000))},
                                           {"3.ini", ""},
                                           {"sub/", ""},
                                           {"sub/deeper/4.ini", "four"},
                                           {"win\\5.ini", "five"}}));
    EXPECT_TRUE(extractZip(archive(), res().string()));
    // No temporary file is left beside the parts.
    EXPECT_EQ(snapshot(res()), (Tree{{"1.ini", "new one"},
                                     {"2.ini", brief(text('b', 70000))},
                                     {"3.ini", ""},
                                     {"sub", "/"},
                                     {"sub/deeper", "/"},
                                     {"sub/deeper/4.ini", "four"},
                                     {"win", "/"},
                                     {"win/5.ini", "five"}}));
}

TEST_F(ZipExtractTest, NamesThatLeaveTheFolderAreSkipped) {
    const std::string hostile[] = {
        "../outside/slip.txt",    "sub/../../outside/slip.txt",
        "..\\outside\\slip.txt",  (outside() / "absolute.txt").string(),
        "C:\\outside\\drive.txt", "..",
    };
    for (const auto& name : hostile) {
        ASSERT_TRUE(test::writeZip(archive(), {{name, "evil"}, {"1.ini", "new one"}}));
        EXPECT_FALSE(extractZip(archive(), res().string())) << name;
        Tree expected = oldParts();
        expected["1.ini"] = "new one"; // the good entry after it is still unpacked
        EXPECT_EQ(snapshot(res()), expected) << name;
        EXPECT_TRUE(fs::is_empty(outside())) << name;
        EXPECT_EQ(snapshot(folder_.path()).count("outside/slip.txt"), 0u) << name;
        writeFile(res() / "1.ini", "old one");
    }
}

TEST_F(ZipExtractTest, WhatIsNoArchiveUnpacksNothing) {
    ASSERT_TRUE(test::writeZip(archive(), {{"1.ini", "new one"}, {"2.ini", "new two"}}));
    const std::string good = readFile(archive());
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 30)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"a web page", "<html><body>Not Found</body></html>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        writeFile(archive(), c.bytes);
        EXPECT_FALSE(extractZip(archive(), res().string())) << c.what;
        EXPECT_EQ(snapshot(res()), oldParts()) << c.what;
    }
    fs::remove(archive());
    EXPECT_FALSE(extractZip(archive(), res().string()));
    EXPECT_EQ(snapshot(res()), oldParts());
}

TEST_F(ZipExtractTest, ADamagedEntryAnywhereReplacesNoFileAtAll) {
    // Pseudo-random content, so the entry's deflate data is long enough to damage in the middle.
    std::string two;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        two += static_cast<char>(x >> 24);
    }
    ASSERT_TRUE(test::writeZip(archive(), {{"1.ini", "new one"}, {"2.ini", two}, {"3.ini", "new three"}}));
    std::string bytes = readFile(archive());
    std::size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    std::size_t compressed = le32(second + 18);
    ASSERT_GT(compressed, 1000u);
    std::size_t data = second + 30 + 5; // the local header, then the five bytes of "2.ini"
    bytes[data + compressed / 2] = static_cast<char>(bytes[data + compressed / 2] ^ 0x5a);
    writeFile(archive(), bytes);

    // Not even the entry before the damage takes its place: a first part unpacked alone would
    // make the next start believe the catalogue complete. No temporary file is left either.
    EXPECT_FALSE(extractZip(archive(), res().string()));
    EXPECT_EQ(snapshot(res()), oldParts());
}

} // namespace
} // namespace qs
