// SPDX-License-Identifier: MIT
#include "platform/zip_extract.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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
                                           {"win\\5.ini", "five"},
                                           {text('l', 255), "the longest name a file may have"}}));
    EXPECT_TRUE(extractZip(archive(), res().string()).complete());
    // No temporary file is left beside the parts.
    EXPECT_EQ(snapshot(res()), (Tree{{"1.ini", "new one"},
                                     {"2.ini", brief(text('b', 70000))},
                                     {"3.ini", ""},
                                     {"sub", "/"},
                                     {"sub/deeper", "/"},
                                     {"sub/deeper/4.ini", "four"},
                                     {"win", "/"},
                                     {"win/5.ini", "five"},
                                     {text('l', 255), "the longest name a file may have"}}));
}

TEST_F(ZipExtractTest, NamesThatLeaveTheFolderOrFitNoFileSystemAreSkipped) {
    std::string deep; // every part a legal length, the whole path too long once below res/
    while (deep.size() < 4080) deep += text('d', 203) + "/";
    const std::string hostile[] = {
        "../outside/slip.txt",    "sub/../../outside/slip.txt",
        "..\\outside\\slip.txt",  (outside() / "absolute.txt").string(),
        "C:\\outside\\drive.txt", "..",
        text('n', 4096), // fills minizip's name buffer with no terminating zero
        text('n', 5000),          text('n', 4095),
        "sub/" + text('n', 256),  deep + "x",
    };
    for (const auto& name : hostile) {
        ASSERT_TRUE(test::writeZip(archive(), {{name, "evil"}, {"1.ini", "new one"}}));
        const ZipExtraction result = extractZip(archive(), res().string());
        EXPECT_TRUE(result.unpacked) << brief(name);
        EXPECT_EQ(result.skipped, 1) << brief(name);
        Tree expected = oldParts();
        expected["1.ini"] = "new one"; // the good entry after it is still unpacked
        EXPECT_EQ(snapshot(res()), expected) << brief(name);
        EXPECT_TRUE(fs::is_empty(outside())) << brief(name);
        EXPECT_EQ(snapshot(folder_.path()).count("outside/slip.txt"), 0u) << brief(name);
        writeFile(res() / "1.ini", "old one");
    }
}

TEST_F(ZipExtractTest, AFolderEntryBlockedByAFileIsNotReportedUnpacked) {
    ASSERT_TRUE(test::writeZip(archive(), {{"1.ini/", ""}, {"2.ini", "new two"}}));
    EXPECT_FALSE(extractZip(archive(), res().string()).complete());
    Tree expected = oldParts();
    expected["2.ini"] = "new two";
    EXPECT_EQ(snapshot(res()), expected);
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
        EXPECT_FALSE(extractZip(archive(), res().string()).unpacked) << c.what;
        EXPECT_EQ(snapshot(res()), oldParts()) << c.what;
    }
    fs::remove(archive());
    EXPECT_FALSE(extractZip(archive(), res().string()).unpacked);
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
    const std::string good = readFile(archive());
    // Where the second entry's local header and its central directory record begin.
    const std::size_t local = good.find("PK\x03\x04", 4);
    const std::size_t central = good.find("PK\x01\x02", good.find("PK\x01\x02") + 4);
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    auto le32 = [](const std::string& bytes, std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    auto setLe32 = [](std::string& bytes, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    const std::size_t compressed = le32(good, local + 18);
    ASSERT_GT(compressed, 1000u);
    const std::size_t data = local + 30 + 5; // the local header, then the five bytes of "2.ini"

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"a byte of its data flipped",
         [&](std::string& b) {
             b[data + compressed / 2] = static_cast<char>(b[data + compressed / 2] ^ 0x5a);
         }},
        // The data ends before the size the entry gives, and the checksum is never reached.
        {"a size larger than its data",
         [&](std::string& b) {
             setLe32(b, local + 22, le32(b, local + 22) + 100);
             setLe32(b, central + 24, le32(b, central + 24) + 100);
         }},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        writeFile(archive(), bytes);
        // Not even the entry before the damage takes its place: a first part unpacked alone would
        // make the next start believe the catalogue complete. No temporary file is left either.
        EXPECT_FALSE(extractZip(archive(), res().string()).unpacked) << c.what;
        EXPECT_EQ(snapshot(res()), oldParts()) << c.what;
    }
}

// The names of the files put in place in `folder` while `work` runs, in order.
std::vector<std::string> filesPutInPlace(const fs::path& folder, const std::function<void()>& work) {
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0) return {"(no inotify)"};
    inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO);
    work();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) names.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return names;
}

// The first part says the catalogue is there: it takes its place after every other, and not at
// all when another could not take its place (here a folder of the same name stands there).
TEST_F(ZipExtractTest, TheNamedEntryTakesItsPlaceLastAndOnlyAfterTheOthers) {
    ASSERT_TRUE(
        test::writeZip(archive(), {{"1.ini", "new one"}, {"2.ini", "new two"}, {"3.ini", "new three"}}));
    const std::vector<std::string> order = filesPutInPlace(
        res(), [&] { EXPECT_TRUE(extractZip(archive(), res().string(), "1.ini").complete()); });
    EXPECT_EQ(order, (std::vector<std::string>{"2.ini", "3.ini", "1.ini"}));
    EXPECT_EQ(snapshot(res()), (Tree{{"1.ini", "new one"}, {"2.ini", "new two"}, {"3.ini", "new three"}}));

    writeFile(res() / "1.ini", "old one");
    fs::remove(res() / "2.ini");
    fs::create_directories(res() / "2.ini" / "in the way");
    const ZipExtraction result = extractZip(archive(), res().string(), "1.ini");
    EXPECT_TRUE(result.unpacked);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(
        snapshot(res()),
        (Tree{{"1.ini", "old one"}, {"2.ini", "/"}, {"2.ini/in the way", "/"}, {"3.ini", "new three"}}));
}

// What an unpacking killed before its files took their places left behind is cleared by the next.
TEST_F(ZipExtractTest, TemporaryFilesOfAKilledUnpackingAreRemoved) {
    fs::create_directories(res() / "sub");
    const Tree others = {
        {".hidden", "kept"}, {"1.ini.unpacking-abc123", "kept"}, {".x.unpacking-toolong", "kept"}};
    for (const auto& [name, content] : others) writeFile(res() / name, content);
    writeFile(res() / ".1.ini.unpacking-Ab12Cd", "half a part");
    writeFile(res() / "sub" / ".4.ini.unpacking-zzzzzz", "half a part");
    ASSERT_TRUE(test::writeZip(archive(), {{"2.ini", "new two"}}));
    EXPECT_TRUE(extractZip(archive(), res().string()).complete());
    Tree expected = oldParts();
    expected["2.ini"] = "new two";
    expected["sub"] = "/";
    for (const auto& [name, content] : others) expected[name] = content;
    EXPECT_EQ(snapshot(res()), expected);
}

// A disk that fills up while the files are inflated (here the size a process may give a file,
// which a file system that has run full refuses alike): no file is replaced, none is left, and
// the process lives on to say so.
TEST_F(ZipExtractTest, ADiskThatFillsUpReplacesNoFile) {
    ASSERT_TRUE(test::writeZip(archive(), {{"1.ini", "new one"}, {"2.ini", text('b', 200000)}}));
    // For the length of the unpacking no file may grow past 100000 bytes, and growing past it
    // fails the write rather than ending the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousAction = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ZipExtraction result = extractZip(archive(), res().string(), "1.ini");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousAction);
    EXPECT_FALSE(result.unpacked);
    EXPECT_EQ(snapshot(res()), oldParts());
}

} // namespace
} // namespace qs
