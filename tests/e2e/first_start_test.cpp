// The real build/qingsuo on a virtual display (Xvfb) against build/qingsuo-services: the first
// start in an empty program folder, the search over what it unpacked, a second start that keeps
// it, and the version gate ending the program. Driven and read with xdotool, as a user sees it.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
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
using test::commandOutput;

const fs::path kBuild = QINGSUO_BUILD_DIR;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int countLines(const std::string& text, const std::string& piece) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) n += line.find(piece) != std::string::npos;
    return n;
}

class FirstStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (commandOutput("command -v Xvfb").empty() || commandOutput("command -v xdotool").empty()) return;
        // A display number of its own, away from the low numbers that Xvfb -displayfd hands out
        // (and whose sockets it may unlink while it searches). A number already locked is
        // refused by Xvfb before it touches any socket, so a refusal just means: try another.
        for (int attempt = 0; attempt < 40; ++attempt) {
            int n = 300 + static_cast<int>((getpid() * 7919L + attempt * 104729L) % 600);
            std::string number = std::to_string(n);
            if (fs::exists("/tmp/.X" + number + "-lock")) continue;
            auto xvfb =
                std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", ":" + number, "-screen", "0",
                                                                        "1024x768x24", "-nolisten", "tcp"},
                                               std::map<std::string, std::string>{}, "/dev/null");
            // Ready once a client gets through; a socket file alone may be a dead server's.
            bool ready = false;
            for (int i = 0; i < 200 && xvfb->running() && !ready; ++i) {
                ready =
                    !commandOutput("DISPLAY=:" + number + " xdotool getdisplaygeometry 2>/dev/null").empty();
                if (!ready) std::this_thread::sleep_for(25ms);
            }
            if (!ready || !xvfb->running()) continue;
            display_ = ":" + number;
            xvfb_ = xvfb.release();
            return;
        }
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override {
        if (!xvfb_ || !xvfb_->running()) GTEST_SKIP() << "needs Xvfb and xdotool";
        catalogue_ = test::writeCatalogue(folder_.path() / "catalogue", 3000);
        program_ = folder_.path() / "program";
        fs::create_directories(program_ / "res");
        fs::copy_file(kBuild / "qingsuo", program_ / "qingsuo");
        fs::copy_file(folder_.path() / "catalogue" / "key.ini", program_ / "res" / "key.ini");
        // The desktop's URL handler, as Qt finds it on the PATH: it writes down what it was given.
        fs::create_directories(folder_.path() / "bin");
        std::ofstream(folder_.path() / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (folder_.path() / "opened.txt").string() << "'\n";
        fs::permissions(folder_.path() / "bin" / "xdg-open", fs::perms::owner_all);
        fs::create_directories(folder_.path() / "runtime");
        fs::permissions(folder_.path() / "runtime", fs::perms::owner_all);
    }

    void startServices(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {(kBuild / "qingsuo-services").string(),
                                         "--catalogue",
                                         (folder_.path() / "catalogue").string(),
                                         "--update-port",
                                         "0",
                                         "--share-port",
                                         "0",
                                         "--torrent-port",
                                         "0",
                                         "--ca-out",
                                         (folder_.path() / "ca.pem").string(),
                                         "--ready-file",
                                         (folder_.path() / "ready").string(),
                                         "--archive-seconds",
                                         "1.5",
                                         "--log-requests"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        services_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, servicesLog());
        for (int i = 0; i < 200 && !fs::exists(folder_.path() / "ready"); ++i)
            std::this_thread::sleep_for(25ms);
        std::string ready = readFile(folder_.path() / "ready");
        ASSERT_FALSE(ready.empty()) << readFile(servicesLog());
        auto host = [&](const std::string& name) {
            auto at = ready.find(name + "=") + name.size() + 1;
            return ready.substr(at, ready.find_first_of(" \n", at) - at);
        };
        updateHost_ = host("update");
        shareHost_ = host("share");
        torrentHost_ = host("torrent");
    }

    std::unique_ptr<ChildProcess> startProgram() {
        std::map<std::string, std::string> env = {
            {"DISPLAY", display_},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_RUNTIME_DIR", (folder_.path() / "runtime").string()},
            {"PATH", (folder_.path() / "bin").string() + ":" + std::getenv("PATH")},
            {"QINGSUO_UPDATE_HOST", updateHost_},
            {"QINGSUO_SHARE_HOST", shareHost_},
            {"QINGSUO_TORRENT_HOST", torrentHost_},
            {"QINGSUO_CA_FILE", (folder_.path() / "ca.pem").string()},
        };
        return std::make_unique<ChildProcess>(std::vector<std::string>{(program_ / "qingsuo").string()}, env,
                                              (folder_.path() / "program.log").string());
    }

    std::string xdotool(const std::string& arguments) {
        return commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }

    // The first window whose name matches, polling while the program runs.
    std::string findWindow(const std::string& name, ChildProcess& program) {
        for (int i = 0; i < 400 && program.running(); ++i) {
            std::string found = xdotool("search --name '" + name + "'");
            if (!found.empty()) return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    // Reads the caption every few milliseconds, keeping each new one, until `done` holds.
    std::vector<std::string> watchCaptions(const std::string& window,
                                           const std::function<bool(const std::string&)>& done) {
        std::vector<std::string> seen;
        auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            std::string caption = xdotool("getwindowname " + window);
            if (seen.empty() || seen.back() != caption) seen.push_back(caption);
            if (done(caption)) break;
        }
        return seen;
    }

    // Types `text` into the search box and clicks the search button; the caption that follows.
    std::string search(const std::string& window, const std::string& text) {
        xdotool("windowfocus --sync " + window);
        xdotool("mousemove --window " + window + " 676 12 click 1");
        xdotool("type --delay 30 '" + text + "'");
        xdotool("mousemove --window " + window + " 749 13 click 1");
        std::string caption;
        for (int i = 0; i < 200; ++i) {
            caption = xdotool("getwindowname " + window);
            if (caption.rfind("【青梭】搜索完毕", 0) == 0) break;
            std::this_thread::sleep_for(50ms);
        }
        return caption;
    }

    std::string servicesLog() const { return (folder_.path() / "services.log").string(); }
    bool catalogueInPlace() const {
        return fs::exists(program_ / "res" / "1.ini") && !fs::exists(program_ / "res" / "Y1.zip");
    }

    static inline ChildProcess* xvfb_ = nullptr;
    static inline std::string display_;
    test::TempFolder folder_;
    test::CatalogueFixture catalogue_;
    fs::path program_;
    std::unique_ptr<ChildProcess> services_;
    std::string updateHost_, shareHost_, torrentHost_;
};

TEST_F(FirstStartTest, DownloadsUnpacksAndSearchesTheCatalogueThenKeepsItForTheNextStart) {
    startServices();
    {
        auto program = startProgram();
        std::string window = findWindow("^青梭", *program);
        ASSERT_FALSE(window.empty()) << readFile(folder_.path() / "program.log");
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
            EXPECT_TRUE(readFile(program_ / "res" / part) == readFile(folder_.path() / "catalogue" / part))
                << part;

        // Keyword mode finds the one title holding 1042.
        EXPECT_EQ(search(window, "1042"), "【青梭】搜索完毕，共搜索到1条结果。");
    }
    {
        auto program = startProgram();
        std::string window = findWindow("^青梭", *program);
        ASSERT_FALSE(window.empty()) << "exit " << program->waitForExit(0s).value_or(-1) << "\n"
                                     << readFile(folder_.path() / "program.log") << readFile(servicesLog());
        // The catalogue is loaded from what the first start unpacked.
        EXPECT_EQ(search(window, "3999"), "【青梭】搜索完毕，共搜索到1条结果。");
    }
    std::string log = readFile(servicesLog());
    EXPECT_EQ(countLines(log, "update GET /i.txt 200"), 2) << log;
    EXPECT_EQ(countLines(log, "update GET /Y1.zip 200"), 1) << log;
    EXPECT_EQ(countLines(log, "share GET /fs/"), 1) << log;
}

TEST_F(FirstStartTest, AWrongVersionMarkerShowsTheUpdateMessageOpensTheHomePageAndEnds) {
    startServices({"--version-marker", "2\\r\\n"});
    auto program = startProgram();
    std::string box = findWindow("^更新检查$", *program);
    ASSERT_FALSE(box.empty()) << readFile(folder_.path() / "program.log");
    xdotool("windowfocus --sync " + box);
    xdotool("key Return");
    EXPECT_EQ(program->waitForExit(20s), 0);
    // The handler was started detached and may finish after the program.
    fs::path opened = folder_.path() / "opened.txt";
    for (int i = 0; i < 200 && readFile(opened).empty(); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(readFile(opened), "http://" + updateHost_ + "/");
    EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
}

} // namespace
} // namespace qs
