// SPDX-License-Identifier: MIT
// The command line in-process, with an environment and streams of the test's own: what it prints
// for a search in each mode and for a lookup, its exit statuses, and the message for a missing
// catalogue or a wrong call.

#include "app/command_line.h"

#include "platform/environment.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trusted_services.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qs {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two categories besides the modes; the catalogue's records name theirs in a field.
        fs::create_directories(program() / "res");
        test::writeDataFile(program() / "res" / "key.ini", gbk("关键词\r\n高级查找\r\n剧情\r\n喜剧\r\n"));
        const Text records =
            test::catalogueRecord("萤火虫之夏", "QS-1", "http://c/1.jpg") +
            gbk("/名字夜行萤火虫名字//番号QS-2番号//类型剧情类型//图片http://c/2.jpg图片/\r\n") +
            test::catalogueRecord("海边的夏日", "QS-3", "http://c/3.jpg") +
            // A name holding the line's own separators.
            gbk("/名字一\t二\r\n三名字//番号QS-4番号//类型喜剧萤火虫类型//图片u图片/");
        test::writeDataFile(program() / "res" / "1.ini", records);
        environment_.programFolder = program().string();
    }

    fs::path program() const { return folder_.path() / "program"; }

    Outcome run(const std::vector<std::string>& arguments) {
        std::ostringstream out, err;
        const int status = runCommandLine(arguments, environment_, out, err);
        return {status, out.str(), err.str()};
    }

    test::TempFolder folder_;
    Environment environment_;
};

TEST_F(CommandLineTest, ASearchPrintsCodeTabNameInListOrderInEachMode) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"--search", "萤火虫"}, "QS-1\t萤火虫之夏\nQS-2\t夜行萤火虫\n"}, // 关键词: in the name
        {{"--search", "萤火虫", "--mode", "关键词"}, "QS-1\t萤火虫之夏\nQS-2\t夜行萤火虫\n"},
        {{"--mode", "高级查找", "--search", "萤火虫"},
         "QS-1\t萤火虫之夏\nQS-2\t夜行萤火虫\nQS-4\t一 二  三\n"},
        {{"--search", "萤火虫", "--mode", "剧情"}, "QS-2\t夜行萤火虫\n"},
        {{"--search", "", "--mode", "喜剧"}, "QS-4\t一 二  三\n"}, // every entry of the category
        {{"--search", "QS-3", "--mode", "高级查找"}, "QS-3\t海边的夏日\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(CommandLineTest, ASearchThatFindsNothingPrintsNothingAndSaysOne) {
    const Outcome o = run({"--search", "不存在的标题"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

TEST_F(CommandLineTest, AMissingCatalogueSaysWhereItLookedAndHowToGetIt) {
    fs::remove(program() / "res" / "1.ini"); // the other parts do not count without the first
    test::writeDataFile(program() / "res" / "2.ini", test::catalogueRecord("萤火虫", "QS-9", ""));
    const Outcome o = run({"--search", "萤火虫"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find((program() / "res").string()), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1.ini is missing"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("one start of the program"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("downloads it"), std::string::npos) << o.err;
}

TEST_F(CommandLineTest, WrongCallsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--search"},
        {"--lookup"},
        {"--lookup", ""},
        {"--mode", "高级查找"},
        {"--search", "a", "--lookup", "b"},
        {"--search", "a", "--search", "b"},
        {"--search", "a", "extra"},
        {"--search", "a", "--unknown"},
        {"--search", "a", "--mode", "没有的分类"}, // neither a mode nor a line of key.ini
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Outcome o = run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("qingsuo: ", 0), 0u) << o.err;
    }
}

TEST_F(CommandLineTest, HelpDescribesBothCommandsAndTheExitStatuses) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome o = run({help});
        EXPECT_EQ(o.status, 0);
        for (const char* piece : {"--search TEXT", "--mode MODE", "--lookup CODE", "关键词", "高级查找",
                                  "key.ini", "Exit status", "| cut -f1 | xargs -n1 qingsuo --lookup"})
            EXPECT_NE(o.out.find(piece), std::string::npos) << piece;
    }
}

TEST(IsCommandLine, OnlyTheCommandLinesOwnOptionsLeaveTheWindowOut) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},
        {{"-platform", "offscreen"}, false}, // the toolkit's own, for the window
        {{"--search", "x"}, true},
        {{"--lookup", "x"}, true},
        {{"--mode", "x"}, true},
        {{"--help"}, true},
        {{"-platform", "offscreen", "--search", "x"}, true},
    };
    for (const auto& [arguments, commandLine] : cases) {
        std::vector<std::string> all = {"qingsuo"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(isCommandLine(static_cast<int>(all.size()), argv.data()), commandLine)
            << ::testing::PrintToString(arguments);
    }
}

class CommandLineLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeCatalogue(folder_.path() / "catalogue", 5);
        services::ServicesOptions options;
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        options.unknownCodes = {"QS-1003"};
        services_ = std::make_unique<services::LocalServices>(options);
        std::string error;
        ASSERT_TRUE(services_->start(&error)) << error;
        environment_ = test::servicesEnvironment(*services_);
    }
    Outcome run(const std::vector<std::string>& arguments) {
        std::ostringstream out, err;
        const int status = runCommandLine(arguments, environment_, out, err);
        return {status, out.str(), err.str()};
    }

    test::TempFolder folder_;
    std::unique_ptr<services::LocalServices> services_;
    Environment environment_;
};

TEST_F(CommandLineLookupTest, ALookupPrintsMagnetTabTitleForEveryFile) {
    std::string expected;
    for (const services::TorrentResult& r : services::torrentResultsFor("QS-1001"))
        expected += "magnet:?xt=urn:btih:" + r.infoHash + "\t" + r.title + "\n";
    ASSERT_FALSE(expected.empty());
    const Outcome o = run({"--lookup", "QS-1001"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
}

TEST_F(CommandLineLookupTest, ALookupThatListsNothingSaysOne) {
    const Outcome nothing = run({"--lookup", "QS-1003"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out, "");

    environment_.hosts.torrent = "127.0.0.1:" + std::to_string(test::closedPort());
    const Outcome unreachable = run({"--lookup", "QS-1001"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.out, "");
    EXPECT_NE(unreachable.err.find("gave no result page for QS-1001"), std::string::npos) << unreachable.err;
}

} // namespace
} // namespace qs
