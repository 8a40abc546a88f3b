// SPDX-License-Identifier: MIT
// The real build/qingsuo on a virtual display (Xvfb) against build/qingsuo-services: the first
// start in an empty program folder, the search over what it unpacked, a second start that keeps
// it, and the version gate ending the program. Driven and read with xdotool, as a user sees it.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;

int countLines(const std::string& text, const std::string& piece) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) n += line.find(piece) != std::string::npos;
    return n;
}

class FirstStartTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        catalogue_ = test::writeCatalogue(folder_.path() / "catalogue", 3000);
        program_ = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
        // The desktop's URL handler, as Qt finds it on the PATH: it writes down what it was given.
        fs::create_directories(folder_.path() / "bin");
        std::ofstream(folder_.path() / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (folder_.path() / "opened.txt").string() << "'\n";
        fs::permissions(folder_.path() / "bin" / "xdg-open", fs::perms::owner_all);
    }

    void startServices(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--archive-seconds", "1.5"});
        services_ = std::make_unique<test::ServicesProcess>(kBuild, folder_.path(),
                                                            folder_.path() / "catalogue", extra);
        ASSERT_TRUE(services_->ready()) << test::readWholeFile(servicesLog());
        updateHost_ = services_->updateHost;
    }

    // The program with the catalogue's diagnostics on, unless `diagnostics` says otherwise.
    std::unique_ptr<ChildProcess> startProgram(const std::string& diagnostics = test::kCatalogueDiagnostics) {
        return test::startProgramOnDisplay(
            program_ / "qingsuo", *display_, *services_, folder_.path(),
            {{"PATH", (folder_.path() / "bin").string() + ":" + std::getenv("PATH")},
             {"QT_LOGGING_RULES", diagnostics}});
    }
    std::string programLog() const { return test::readWholeFile(folder_.path() / "program.log"); }
    // Waits for the program's `times`-th load of a catalogue of `records` records.
    bool catalogueLoaded(ChildProcess& program, int records, int times = 1) const {
        return test::catalogueLoaded(program, folder_.path() / "program.log", records, times);
    }

    std::string xdotool(const std::string& arguments) { return display_->xdotool(arguments); }
    std::string findWindow(const std::string& name, ChildProcess& program) {
        return display_->findWindow(name, program);
    }
    std::vector<std::string> watchCaptions(const std::string& window,
                                           const std::function<bool(const std::string&)>& done) {
        return display_->watchCaptions(window, done);
    }
    std::string search(const std::string& window, const std::string& text) {
        return display_->search(window, text);
    }

    std::string servicesLog() const { return services_ ? services_->log().string() : std::string(); }
    bool catalogueInPlace() const {
        return fs::exists(program_ / "res" / "1.ini") && !fs::exists(program_ / "res" / "Y1.zip");
    }

    test::TempFolder folder_;
    test::CatalogueFixture catalogue_;
    fs::path program_;
    std::unique_ptr<test::ServicesProcess> services_;
    std::string updateHost_;
};

TEST_F(FirstStartTest, DownloadsUnpacksAndSearchesTheCatalogueThenKeepsItForTheNextStart) {
    startServices();
    {
        auto program = startProgram();
        std::string window = findWindow("^青梭", *program);
        ASSERT_FALSE(window.empty()) << test::readWholeFile(folder_.path() / "program.log");
        std::vector<std::string> seen =
            watchCaptions(window, [&](const std::string& c) { return c == "青梭" && catalogueInPlace(); });

        // Initialising, a percentage that only grows, then the name alone.
        auto init = std::find(seen.begin(), seen.end(), "青梭 初始化...");
        ASSERT_NE(init, seen.end()) << ::testing::PrintToString(seen);
        ASSERT_EQ(seen.back(), "青梭") << ::testing::PrintToString(seen);
        double last = -1;
        int percentages = 0;
        for (auto it = init + 1; it + 1 < seen.end(); ++it) {
            if (it->empty() || it->back() != '%') continue;
            double p = std::stod(it->substr(std::string("青梭 ").size()));
            EXPECT_GE(p, last) << *it;
            last = p;
            ++percentages;
        }
        EXPECT_GE(percentages, 2) << ::testing::PrintToString(seen);
        for (const char* part : {"1.ini", "2.ini", "3.ini"})
            EXPECT_TRUE(test::readWholeFile(program_ / "res" / part) ==
                        test::readWholeFile(folder_.path() / "catalogue" / part))
                << part;

        // Keyword mode finds the one title holding 1042.
        ASSERT_TRUE(catalogueLoaded(*program, 3000)) << programLog();
        EXPECT_EQ(search(window, "1042"), "【青梭】搜索完毕，共搜索到1条结果。");
    }
    {
        auto program = startProgram();
        std::string window = findWindow("^青梭", *program);
        ASSERT_FALSE(window.empty()) << "exit " << program->waitForExit(0s).value_or(-1) << "\n"
                                     << test::readWholeFile(folder_.path() / "program.log")
                                     << test::readWholeFile(servicesLog());
        // The catalogue is loaded from what the first start unpacked.
        ASSERT_TRUE(catalogueLoaded(*program, 3000)) << programLog();
        EXPECT_EQ(search(window, "3999"), "【青梭】搜索完毕，共搜索到1条结果。");
    }
    std::string log = test::readWholeFile(servicesLog());
    EXPECT_EQ(countLines(log, "update GET /i.txt 200"), 2) << log;
    EXPECT_EQ(countLines(log, "update GET /Y1.zip 200"), 1) << log;
    EXPECT_EQ(countLines(log, "share GET /fs/"), 1) << log;
}

TEST_F(FirstStartTest, AnHttpsArchiveLinkCompletesTheFirstStart) {
    startServices({"--https-link"});
    auto program = startProgram();
    std::string window = findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << test::readWholeFile(folder_.path() / "program.log");
    std::vector<std::string> seen =
        watchCaptions(window, [&](const std::string& c) { return c == "青梭" && catalogueInPlace(); });
    ASSERT_EQ(seen.back(), "青梭") << ::testing::PrintToString(seen);
    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_TRUE(test::readWholeFile(program_ / "res" / part) ==
                    test::readWholeFile(folder_.path() / "catalogue" / part))
            << part;
    EXPECT_EQ(countLines(test::readWholeFile(servicesLog()), "share GET /Y1.zip 200"), 1);
}

TEST_F(FirstStartTest, ADownloadThatFailsSaysSoAndLeavesNoHalfArchive) {
    const std::string failed = "青梭 下载失败，请检查网络后重新启动。";
    const std::string searching = "【青梭】正在查找...", nothingFound = "【青梭】搜索完毕，共搜索到0条结果。";
    constexpr auto kTickPeriod = 200ms; // of the download's percentage in the caption
    struct Case {
        const char* what;
        std::vector<std::string> services;
        int loads; // the program's own load of the catalogue, and one after a transfer that ran
    };
    const Case cases[] = {
        {"a link the download manager refuses", {"--archive-link", ""}, 1},
        {"the transfer dropped half way", {"--archive-fault", "drop"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(program_ / "res" / "Y1.zip");
        startServices(c.services);
        auto program = startProgram();
        std::string window = findWindow("^青梭", *program);
        ASSERT_FALSE(window.empty()) << programLog();
        std::vector<std::string> seen =
            watchCaptions(window, [&](const std::string& now) { return now == failed; });
        ASSERT_EQ(seen.back(), failed) << ::testing::PrintToString(seen);
        const std::size_t failedAt = seen.size() - 1;
        // The archive is removed before the last load: nothing of it is left by then, and no part.
        ASSERT_TRUE(catalogueLoaded(*program, 0, c.loads)) << programLog();
        EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
        EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
        // The ticks have stopped. A search pressed once two of their periods have passed is taken
        // by the program after any tick still running was due, so its caption follows the
        // failure with no percentage in between.
        std::this_thread::sleep_for(2 * kTickPeriod);
        EXPECT_EQ(display_->searchByKeys(window, "1042"), nothingFound) << programLog();
        seen = display_->captions(window);
        for (std::size_t i = failedAt; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i] == failed || seen[i] == searching || seen[i] == nothingFound)
                << ::testing::PrintToString(seen);
    }
}

TEST_F(FirstStartTest, TheWebCategoryReportsWhyTheUpdateServerCouldNotBeReached) {
    startServices();
    const std::string refused = "127.0.0.1:" + std::to_string(test::closedPort());
    auto program = test::startProgramOnDisplay(
        program_ / "qingsuo", *display_, *services_, folder_.path(),
        {{"QINGSUO_UPDATE_HOST", refused},
         {"QT_LOGGING_RULES", "qingsuo.web=true"},
         {"PATH", (folder_.path() / "bin").string() + ":" + std::getenv("PATH")}});
    std::string box = findWindow("^更新检查$", *program);
    ASSERT_FALSE(box.empty()) << programLog();
    ASSERT_TRUE(display_->focus(box));
    xdotool("key Return");
    EXPECT_EQ(program->waitForExit(60s), 0);
    const std::string log = test::readWholeFile(folder_.path() / "program.log");
    EXPECT_NE(log.find("qingsuo.web: GET \"http://" + refused + "/i.txt\": failed after "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Connection refused"), std::string::npos) << log;
}

// Half the archive arrives, then nothing: the window is closed while the download waits. The
// program ends, stopping the download, without waiting for the transfer's own time-out.
TEST_F(FirstStartTest, ClosingTheWindowDuringAStalledDownloadEndsTheProgram) {
    startServices({"--archive-fault", "stall"});
    auto program = startProgram();
    std::string window = findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << test::readWholeFile(folder_.path() / "program.log");
    std::vector<std::string> seen = watchCaptions(
        window, [](const std::string& c) { return !c.empty() && c.back() == '%' && c != "青梭 0%"; });
    ASSERT_EQ(seen.back().back(), '%') << ::testing::PrintToString(seen);

    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(display_->closeWindow(window));
    EXPECT_EQ(program->waitForExit(60s), 0) << programLog();
    test::printEndFigure("closed during a stalled download", closed);
    EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
    test::expectNoSanitizerReport(test::readWholeFile(folder_.path() / "program.log"));
}

TEST_F(FirstStartTest, AWrongVersionMarkerShowsTheUpdateMessageOpensTheHomePageAndEnds) {
    startServices({"--version-marker", "2\\r\\n"});
    auto program = startProgram(""); // no diagnostics asked for
    std::string box = findWindow("^更新检查$", *program);
    ASSERT_FALSE(box.empty()) << programLog();
    ASSERT_TRUE(display_->focus(box));
    xdotool("key Return");
    EXPECT_EQ(program->waitForExit(60s), 0);
    // The handler was started detached and may finish after the program.
    fs::path opened = folder_.path() / "opened.txt";
    test::waitUntil([&] { return !test::readWholeFile(opened).empty(); });
    EXPECT_EQ(test::readWholeFile(opened), "http://" + updateHost_ + "/");
    EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
    // Diagnostics stay silent unless asked for.
    EXPECT_EQ(test::readWholeFile(folder_.path() / "program.log"), "");
}

} // namespace
} // namespace qs
