// SPDX-License-Identifier: MIT
// The command line in-process, with an environment and streams of the test's own: what it prints
// for a search in each mode and for a lookup, its exit statuses, and the message for a missing
// catalogue or a wrong call.

#include "app/command_line.h"

#include "platform/environment.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/local_server.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trusted_services.h"
#include "tools/services/source_sites.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace qs {
namespace {

namespace fs = std::filesystem;

// What one runCommandLine call gave: its exit status and everything it wrote to each stream.
struct Outcome {
    int status;
    std::string out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two categories besides the modes; the catalogue's records name theirs in a field.
        fs::create_directories(program() / "res");
        // The first two lines are the modes; the lines after them are categories, which --mode
        // accepts as well.
        test::writeDataFile(program() / "res" / "key.ini", gbk("关键词\r\n高级查找\r\n剧情\r\n喜剧\r\n"));
        // QS-2 and QS-4 are written out in full because they carry a 类型 field. QS-4's type,
        // "喜剧萤火虫", holds the search text that its name lacks.
        const Text records =
            test::catalogueRecord("萤火虫之夏", "QS-1", "http://c/1.jpg") +
            gbk("/名字夜行萤火虫名字//番号QS-2番号//类型剧情类型//图片http://c/2.jpg图片/\r\n") +
            test::catalogueRecord("海边的夏日", "QS-3", "http://c/3.jpg") +
            // A name holding the line's own separators.
            gbk("/名字一\t二\r\n三名字//番号QS-4番号//类型喜剧萤火虫类型//图片u图片/");
        // 1.ini is the catalogue's first part; the missing-catalogue test shows that the other
        // parts count only beside it.
        test::writeDataFile(program() / "res" / "1.ini", records);
        environment_.programFolder = program().string();
    }

    fs::path program() const { return folder_.path() / "program"; }

    // Fresh streams on each call, so an Outcome holds that call's output alone.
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
    // The expected lines show how a name's separators are printed: QS-4's tab becomes one space
    // and its "\r\n" two spaces, so every result stays one line with a single tab. 高级查找 finds QS-4
    // through its type field, a category with an empty search lists all of that category's
    // records, and 剧情 narrows 萤火虫 to QS-2.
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
        // Labels each failure with the arguments of its case, since all cases share one test.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(CommandLineTest, ASearchThatFindsNothingPrintsNothingAndSaysOne) {
    const Outcome o = run({"--search", "不存在的标题"});
    // No match is status 1, with silence on both streams, so a script can tell "nothing found"
    // from a wrong call.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

TEST_F(CommandLineTest, AMissingCatalogueSaysWhereItLookedAndHowToGetIt) {
    // 2.ini holds a matching record, yet the run still fails with status 2, because 1.ini is gone.
    fs::remove(program() / "res" / "1.ini"); // the other parts do not count without the first
    test::writeDataFile(program() / "res" / "2.ini", test::catalogueRecord("萤火虫", "QS-9", ""));
    const Outcome o = run({"--search", "萤火虫"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // The message has to name the folder that was searched, the missing file, and how the program
    // gets the catalogue.
    EXPECT_NE(o.err.find((program() / "res").string()), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1.ini is missing"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("one start of the program"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("downloads it"), std::string::npos) << o.err;
}

TEST_F(CommandLineTest, WrongCallsAreUsageErrors) {
    // Each case breaks one rule of the call: an option without its value, an empty lookup code,
    // --mode without --search, both commands at once, an option given twice, a stray word, an
    // unknown option, or a mode that is neither a mode nor a category.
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
        // rfind from position 0 is a prefix test: every usage error starts with the program's
        // name.
        EXPECT_EQ(o.err.rfind("qingsuo: ", 0), 0u) << o.err;
    }
}

TEST_F(CommandLineTest, HelpDescribesBothCommandsAndTheExitStatuses) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome o = run({help});
        EXPECT_EQ(o.status, 0);
        // Help must also show the lookup pipeline built from a search's first column.
        for (const char* piece : {"--search TEXT", "--mode MODE", "--lookup CODE", "关键词", "高级查找",
                                  "key.ini", "Exit status", "| cut -f1 | xargs -n1 qingsuo --lookup"})
            EXPECT_NE(o.out.find(piece), std::string::npos) << piece;
    }
}

TEST(IsCommandLine, OnlyTheCommandLinesOwnOptionsLeaveTheWindowOut) {
    // The toolkit's own -platform option alone keeps the window. Any one of the program's options
    // picks the command line, even after the toolkit's.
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
        // The program name goes first, as argv[0] does in main, and the cases hold only what
        // follows it.
        std::vector<std::string> all = {"qingsuo"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers point into the strings of `all`, which outlives argv in each pass.
        for (std::string& a : all) argv.push_back(a.data());
        // Closing null as in a real argv; argc leaves it out.
        argv.push_back(nullptr);
        EXPECT_EQ(isCommandLine(static_cast<int>(all.size()), argv.data()), commandLine)
            << ::testing::PrintToString(arguments);
    }
}

class CommandLineLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Five catalogue titles for the services to serve. QS-1003 is among the unknown codes, so
        // the site lists nothing for it.
        test::writeCatalogue(folder_.path() / "catalogue", 5);
        services::ServicesOptions options;
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        options.unknownCodes = {"QS-1003"};
        services_ = std::make_unique<services::LocalServices>(options);
        std::string error;
        // If the services fail to start, the test stops here with their error and never runs
        // against a half-built environment.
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

// Built from the same results the local site serves: one line per file, the magnet link from its
// info hash, then a tab and its title.
TEST_F(CommandLineLookupTest, ALookupPrintsMagnetTabTitleForEveryFile) {
    std::string expected;
    for (const services::TorrentResult& r : services::torrentResultsFor("QS-1001"))
        expected += "magnet:?xt=urn:btih:" + r.infoHash + "\t" + r.title + "\n";
    // Guards against the test passing on two empty outputs.
    ASSERT_FALSE(expected.empty());
    const Outcome o = run({"--lookup", "QS-1001"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
}

// Status 1 has two causes: a site that lists nothing, and a site that cannot be reached. Only the
// second explains itself on standard error, naming the code.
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

// With sources of the user's own, --lookup asks every one as the window does: each file once with
// its source's name, each source's verdict on standard error.
TEST_F(CommandLineLookupTest, WithSourcesALookupPrintsEveryFileOnceWithItsSourceAndEachVerdict) {
    // With a config home, the user's source definitions are read; writeShippedSources puts the
    // definitions for sites B and C there.
    environment_.configHome = (folder_.path() / "config").string();
    test::writeShippedSources(*services_, environment_.configHome);
    std::string expected;
    std::set<std::string> listed;
    const std::pair<const char*, std::vector<services::TorrentResult>> sites[] = {
        {"内置", services::torrentResultsFor("QS-1001")},
        {"本机种子站 B", services::siteBResultsFor("QS-1001")},
        {"本机种子站 C", services::siteCResultsFor("QS-1001")}};
    // Sources are taken in their order, built-in first. The set drops a hash already listed, so
    // each file appears once with the name of the first source that had it.
    for (const auto& [name, results] : sites)
        for (const services::TorrentResult& r : results)
            if (listed.insert(r.infoHash).second)
                expected += "magnet:?xt=urn:btih:" + r.infoHash + "\t" + r.title + "\t" + name + "\n";
    const Outcome o = run({"--lookup", "QS-1001"});
    EXPECT_EQ(o.status, 0);
    // Titles are the program's GBK ones made UTF-8 again: a character GBK lacks is a '?'.
    std::istringstream got(o.out), want(expected);
    std::string g, w;
    while (std::getline(want, w)) {
        ASSERT_TRUE(std::getline(got, g)) << o.out;
        // Only the magnet field and the last field, the source, are compared. The titles went
        // through GBK and back, so they may hold '?'.
        EXPECT_EQ(g.substr(0, g.find('\t')), w.substr(0, w.find('\t')));
        EXPECT_EQ(g.substr(g.rfind('\t')), w.substr(w.rfind('\t')));
    }
    // The output must have no lines beyond the expected ones.
    EXPECT_FALSE(std::getline(got, g)) << o.out;
    // Standard error holds one verdict per source, in the same order, each "name, tab, ok and a
    // count".
    EXPECT_EQ(o.err, "内置\tok " + std::to_string(sites[0].second.size()) + "\n本机种子站 B\tok " +
                         std::to_string(sites[1].second.size()) + "\n本机种子站 C\tok 3\n");

    const Outcome nothing = run({"--lookup", "QS-1003"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out, "");
    // For a code no source knows, every source reports no-results, and the status is 1.
    EXPECT_EQ(nothing.err, "内置\tno-results\n本机种子站 B\tno-results\n本机种子站 C\tno-results\n");
}

// A failed source is backed off across runs of the command line (each reads the state file
// afresh, as a restarted program does); --test-source asks it all the same and records nothing.
TEST_F(CommandLineLookupTest, BackOffHoldsAcrossRunsAndTryingADefinitionIgnoresIt) {
    environment_.configHome = (folder_.path() / "config").string();
    // A state file makes the back-off persist, so the second run sees what the first recorded.
    environment_.sourceStateFile = (folder_.path() / "state" / "backoff.json").string();
    const std::filesystem::path sources = folder_.path() / "config" / "qingsuo" / "sources";
    std::filesystem::create_directories(sources);
    const std::string down = (sources / "down.json").string();
    // The definition's only search address is a closed port, so every request it makes fails with
    // the network verdict.
    std::ofstream(down) << "{\"name\": \"down\", \"search\": [\"https://127.0.0.1:" << test::closedPort()
                        << "/?q={code}\"], \"row\": \"(?<title>x)(?<hash>y)\"}";
    const Outcome first = run({"--lookup", "QS-1001"});
    // The down source fails, but the status stays 0 because the built-in site still listed files.
    EXPECT_EQ(first.status, 0) << "the built-in site listed files";
    EXPECT_NE(first.err.find("down\tnetwork\n"), std::string::npos) << first.err;
    const auto stateFile = [&] {
        std::ifstream in(environment_.sourceStateFile, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Captured after the first run; its not being empty shows that the failure was written.
    const std::string state = stateFile();
    EXPECT_FALSE(state.empty());
    const Outcome second = run({"--lookup", "QS-1001"});
    // The second run reads the state afresh and skips the down source without asking it.
    EXPECT_NE(second.err.find("down\tbacked-off\n"), std::string::npos) << second.err;

    // A trial asks the source despite its back-off. The verdict line goes to standard output and
    // the status is 1, since the verdict is not ok.
    const Outcome tried = run({"--test-source", down, "QS-1001"});
    EXPECT_EQ(tried.status, 1);
    EXPECT_EQ(tried.out, "down\tnetwork\n");
    EXPECT_EQ(stateFile(), state) << "a trial records nothing";
}

TEST(CommandLineHelp, HelpDescribesTryingASourceAndTheVerdicts) {
    std::ostringstream out, err;
    // A default Environment is enough for help, which reads no catalogue and asks no service.
    EXPECT_EQ(runCommandLine({"--help"}, Environment{}, out, err), 0);
    for (const char* piece : {"--test-source FILE CODE", "$XDG_CONFIG_HOME/qingsuo/sources", "layout-changed",
                              "backed-off", "bad-definition"})
        EXPECT_NE(out.str().find(piece), std::string::npos) << piece;
    char name[] = "qingsuo", option[] = "--test-source";
    char* argv[] = {name, option, nullptr};
    // --test-source alone already selects the command line.
    EXPECT_TRUE(isCommandLine(2, argv));
}

// --test-source: the verdict first, then the files; exit 0 for ok, 1 for another verdict, 2 for
// a definition that cannot be used, with the reason.
TEST_F(CommandLineLookupTest, TestingADefinitionPrintsItsVerdictThenItsFiles) {
    const std::filesystem::path folder = folder_.path() / "defs";
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& json) {
        std::ofstream((folder / name).string(), std::ios::binary) << json;
        return (folder / name).string();
    };
    // A shipped definition aimed at the running local services, so it is expected to find files.
    const std::string siteB = write("site-b.json", test::shippedSourceDefinition("site-b.json", *services_));
    // The row pattern's bracket is never closed, so the regex fails to compile.
    const std::string badRegex = write(
        "bad-regex.json", "{\"name\": \"x\", \"search\": [\"https://h/{code}\"], \"row\": \"(?<title>[\"}");
    const std::string noSearch =
        write("no-search.json", "{\"name\": \"x\", \"row\": \"(?<title>a)(?<hash>b)\"}");
    const std::string unreachable =
        write("gone.json",
              "{\"name\": \"gone\", \"search\": [\"https://127.0.0.1:" + std::to_string(test::closedPort()) +
                  "/{code}\"], \"row\": \"(?<title>a)(?<hash>b)\"}");

    const Outcome found = run({"--test-source", siteB, "QS-1001"});
    EXPECT_EQ(found.status, 0) << found.err;
    const std::size_t count = services::siteBResultsFor("QS-1001").size();
    EXPECT_EQ(found.out.substr(0, found.out.find('\n')), "本机种子站 B\tok " + std::to_string(count));
    // Newlines are counted: one verdict line plus one line for each file.
    EXPECT_EQ(static_cast<std::size_t>(std::count(found.out.begin(), found.out.end(), '\n')), count + 1);
    // Index 1 checks that files beyond the first are printed too.
    EXPECT_NE(
        found.out.find("magnet:?xt=urn:btih:" + services::siteBResultsFor("QS-1001")[1].infoHash + "\t"),
        std::string::npos);

    const struct {
        std::string file;
        std::string code;
        int status;
        std::string firstLine;
        std::string reason; // in standard error
    } cases[] = {
        {siteB, "QS-1003", 1, "本机种子站 B\tno-results", ""},
        {unreachable, "QS-1001", 1, "gone\tnetwork", "connect"},
        {badRegex, "QS-1001", 2, "bad-regex.json\tbad-definition", "offset"},
        {noSearch, "QS-1001", 2, "no-search.json\tbad-definition", "search"},
        {(folder / "missing.json").string(), "QS-1001", 2, "missing.json\tbad-definition", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome o = run({"--test-source", c.file, c.code});
        EXPECT_EQ(o.status, c.status);
        // Each case prints only its verdict line, with no files.
        EXPECT_EQ(o.out, c.firstLine + "\n");
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
    // A file without a code is a usage error.
    EXPECT_EQ(run({"--test-source", siteB}).status, 2) << "a file and a code";
}

} // namespace
} // namespace qs
