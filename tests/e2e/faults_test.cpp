// SPDX-License-Identifier: MIT
// The real build/qingsuo on a virtual display against hostile services and a hostile machine: a
// cookie ending in a lead byte and an archive entry named by 4096 bytes, answers that never end,
// a file system that fills up during the first start, the program killed while it unpacks. Each
// leaves the program working, or (killed) a catalogue folder the next start mends; in the
// sanitizer build (./test's second run) none leaves a report. The peak memory an endless answer
// costs is printed as a figure.

#include "catalogue/loading.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tools/services/catalogue_archive.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;
const std::string kFailed = "青梭 下载失败，请检查网络后重新启动。";

// The names in a folder, sorted.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A line of /proc/PID/status, such as "VmHWM:     81234 kB", as kilobytes; -1 when absent.
long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

class FaultsTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        writeCatalogue(3000);
    }

    void writeCatalogue(int records, int coverPort = 18080) {
        fs::remove_all(folder_.path() / "catalogue");
        fs::remove_all(folder_.path() / "program");
        test::writeCatalogue(folder_.path() / "catalogue", records,
                             "http://127.0.0.1:" + std::to_string(coverPort) + "/covers/");
        program_ = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
    }

    void startServices(const std::vector<std::string>& extra, int updatePort = 0) {
        services_ = std::make_unique<test::ServicesProcess>(kBuild, folder_.path(),
                                                            folder_.path() / "catalogue", extra, updatePort);
        ASSERT_TRUE(services_->ready()) << log();
    }

    // The program, started through `wrapper` (a command line that ends by running the program
    // it is given last) when one is given, with its web, start-up and catalogue diagnostics on.
    std::unique_ptr<ChildProcess> startProgram(std::vector<std::string> wrapper = {}) {
        std::vector<std::string> argv = std::move(wrapper);
        argv.push_back((program_ / "qingsuo").string());
        fs::create_directories(folder_.path() / "runtime");
        fs::permissions(folder_.path() / "runtime", fs::perms::owner_all);
        std::map<std::string, std::string> env = services_->programEnvironment();
        env["DISPLAY"] = display_->name();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["XDG_RUNTIME_DIR"] = (folder_.path() / "runtime").string();
        env["QT_LOGGING_RULES"] =
            std::string("qingsuo.web=true;qingsuo.startup=true;") + test::kCatalogueDiagnostics;
        return std::make_unique<ChildProcess>(argv, env, programLog().string());
    }

    fs::path programLog() const { return folder_.path() / "program.log"; }
    std::string log() const {
        return test::readWholeFile(programLog()) + "\n--- services\n" +
               (services_ ? test::readWholeFile(services_->log()) : std::string());
    }

    bool partsAsShipped(const fs::path& res) const {
        for (const char* part : kCatalogueParts)
            if (test::readWholeFile(res / part) != test::readWholeFile(folder_.path() / "catalogue" / part))
                return false;
        return true;
    }

    // Waits until the program's diagnostics hold `text`.
    bool waitForLog(const std::string& text) const {
        return test::waitUntil(
            [&] { return test::readWholeFile(programLog()).find(text) != std::string::npos; });
    }

    // Waits for the program's `times`-th load of a catalogue of `records` records.
    bool catalogueLoaded(ChildProcess& program, int records, int times = 1) const {
        return test::catalogueLoaded(program, programLog(), records, times);
    }

    // The main window once it is up and has the keyboard, the pointer away from it.
    std::string mainWindow(ChildProcess& program) {
        std::string window = display_->findWindow("^青梭", program);
        if (!window.empty() && display_->focus(window)) display_->xdotool("mousemove 1020 764");
        return window;
    }

    // The first start's captions until `done` holds: initialising, ticks, then its end.
    std::vector<std::string> firstStart(const std::string& window,
                                        const std::function<bool(const std::string&)>& done) {
        return display_->watchCaptions(window, done);
    }

    test::TempFolder folder_;
    fs::path program_;
    std::unique_ptr<test::ServicesProcess> services_;
};

// A torrent site whose every answer sets a cookie without "=" ending in the byte 0x80, and an
// archive whose first entry is named by 4096 bytes: the first start unpacks the catalogue, and
// searches and lookups go on working.
TEST_F(FaultsTest, ACookieEndingInALeadByteAndAnEntryNamedBy4096BytesLeaveTheProgramWorking) {
    ASSERT_NO_FATAL_FAILURE(
        startServices({"--torrent-cookie", "qingsuo\\x80", "--archive-fault", "long-name"}));
    auto program = startProgram();
    std::string window = mainWindow(*program);
    ASSERT_FALSE(window.empty()) << log();
    const std::vector<std::string> seen = firstStart(window, [&](const std::string& c) {
        return (c == "青梭" && partsAsShipped(program_ / "res") &&
                !fs::exists(program_ / "res" / "Y1.zip")) ||
               c == kFailed;
    });
    ASSERT_EQ(seen.back(), "青梭") << ::testing::PrintToString(seen) << log();
    EXPECT_TRUE(partsAsShipped(program_ / "res"));
    EXPECT_EQ(listing(program_ / "res"), (std::vector<std::string>{"1.ini", "2.ini", "3.ini", "key.ini"}));

    // The lookup receives the cookie and lists the title's files; the first file's magnet link
    // goes to the clipboard.
    ASSERT_TRUE(catalogueLoaded(*program, 3000)) << log();
    ASSERT_EQ(display_->searchByKeys(window, "1042"), test::searchDoneCaption(1)) << log();
    display_->keys("Tab Down Return");
    EXPECT_TRUE(waitForLog("/search/QS-1042\": status 200")) << log();
    const std::string magnet = "magnet:?xt=urn:btih:" + services::torrentResultsFor("QS-1042")[0].infoHash;
    std::string copied;
    // The files' list fills a moment after the answer, and the focus goes along to it; a person
    // presses Return again until the list is there.
    test::waitUntil(
        [&] {
            display_->keys("Home Return");
            return (copied = display_->clipboard()) == magnet;
        },
        60s, 100ms);
    EXPECT_EQ(copied, magnet) << log();
    EXPECT_TRUE(program->running());
    ASSERT_EQ(display_->searchByKeys(window, "3999"), test::searchDoneCaption(1)) << log();
    test::expectNoSanitizerReport(log());
}

// A torrent site and a cover host that answer without end: each read stops at the limit and
// counts as failed, the title is marked as without files, no cover is drawn, and the program
// works on. Its peak memory is the figure.
TEST_F(FaultsTest, AnswersWithoutEndAreCutAtTheLimit) {
    const int updatePort = test::closedPort();
    writeCatalogue(3000, updatePort);
    for (const char* part : kCatalogueParts)
        fs::copy_file(folder_.path() / "catalogue" / part, program_ / "res" / part);
    ASSERT_NO_FATAL_FAILURE(startServices({"--endless", "torrent", "--endless", "cover"}, updatePort));
    auto program = startProgram();
    std::string window = mainWindow(*program);
    ASSERT_FALSE(window.empty()) << log();
    ASSERT_TRUE(catalogueLoaded(*program, 3000)) << log();
    const long before = statusKilobytes(program->pid(), "VmRSS");
    ASSERT_EQ(display_->searchByKeys(window, "1042"), test::searchDoneCaption(1)) << log();

    // The cover, from the popup menu of the selected title.
    display_->keys("Tab Down");
    const std::string windows = display_->xdotool("search --onlyvisible --class .");
    display_->keys("Menu");
    ASSERT_TRUE(test::waitUntil(
        [&] { return display_->xdotool("search --onlyvisible --class .") != windows; }, 60s, 50ms))
        << "no popup menu";
    display_->keys("Down Down Return");
    EXPECT_TRUE(waitForLog("/covers/QS-1042.jpg\": failed after")) << log();

    // The lookup of the same title.
    ASSERT_TRUE(display_->focus(window));
    display_->keys("Return");
    EXPECT_TRUE(waitForLog("/search/QS-1042\": failed after")) << log();

    const std::string diagnostics = test::readWholeFile(programLog());
    std::size_t cut = 0;
    for (std::size_t at = 0; (at = diagnostics.find("longer than the 64 MiB", at)) != std::string::npos; ++at)
        ++cut;
    EXPECT_EQ(cut, 2u) << diagnostics;
    const long peak = statusKilobytes(program->pid(), "VmHWM");
    std::printf("[ figures  ] two answers without end read to the limit: peak memory (VmHWM) %ld MB, "
                "%ld MB before\n",
                peak / 1024, before / 1024);
    EXPECT_TRUE(program->running());
    ASSERT_EQ(display_->searchByKeys(window, "3999"), test::searchDoneCaption(1)) << log();
    test::expectNoSanitizerReport(log());
}

// The catalogue folder on a file system that fills up during the first start, in the download
// or in the unpacking (a small tmpfs in a mount namespace of the program's own), or a file size
// limit the download runs into (which sends SIGXFSZ): the caption says the download failed, no
// part is there, half or whole, and the program works on.
TEST_F(FaultsTest, AFileSystemThatFillsUpDuringTheFirstStartSaysSoAndLeavesNoPart) {
    const std::uint64_t archive = services::zipCatalogue((folder_.path() / "catalogue").string()).size();
    std::uint64_t parts = 0;
    for (const char* part : kCatalogueParts) parts += fs::file_size(folder_.path() / "catalogue" / part);
    ASSERT_GT(archive, 0u);
    const std::uint64_t page = 4096,
                        keyList = page * (fs::file_size(program_ / "res" / "key.ini") / page + 1);
    const bool root = getuid() == 0;
    // Mounts a tmpfs of `size` bytes over the program's res/, puts the category list into it and
    // runs the program; 77 when no file system can be mounted here.
    auto onTmpfs = [&](std::uint64_t size) {
        return std::vector<std::string>{"unshare",
                                        root ? "-m" : "-rm",
                                        "sh",
                                        "-c",
                                        "cp \"$2/res/key.ini\" \"$2/key.ini\" && mount -t tmpfs -o size=$1 "
                                        "qingsuo-test \"$2/res\" || exit 77; "
                                        "mv \"$2/key.ini\" \"$2/res/key.ini\" && exec \"$3\"",
                                        "sh",
                                        std::to_string(size),
                                        program_.string()};
    };
    struct Case {
        const char* what;
        std::vector<std::string> wrapper;
        bool ownMounts;
    };
    const Case cases[] = {
        {"a file system full half way through the archive", onTmpfs(keyList + archive / 2), true},
        {"a file system full half way through the parts", onTmpfs(keyList + archive + page + parts / 2),
         true},
        {"a file size limit half way through the archive",
         {"prlimit", "--fsize=" + std::to_string(archive / 2)},
         false},
    };
    ASSERT_NO_FATAL_FAILURE(startServices({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(program_ / "res" / "Y1.zip");
        auto program = startProgram(c.wrapper);
        std::string window = mainWindow(*program);
        if (window.empty() && program->waitForExit(60s) == 77) {
            std::printf("[ skipped  ] %s: no file system can be mounted here\n", c.what);
            continue;
        }
        ASSERT_FALSE(window.empty()) << log();
        const std::vector<std::string> seen =
            firstStart(window, [&](const std::string& now) { return now == kFailed; });
        EXPECT_EQ(seen.back(), kFailed) << ::testing::PrintToString(seen) << log();
        // The program's own view of its folder: the mount is only in its namespace.
        const fs::path res = c.ownMounts ? fs::path("/proc/" + std::to_string(program->pid()) + "/root") /
                                               program_.relative_path() / "res"
                                         : program_ / "res";
        // The archive is removed right after the caption changes, before the catalogue is loaded
        // again (after the program's own load at the start): nothing of it is there, and no part.
        ASSERT_TRUE(catalogueLoaded(*program, 0, 2)) << log();
        EXPECT_EQ(listing(res), std::vector<std::string>{"key.ini"});
        EXPECT_TRUE(program->running());
        ASSERT_EQ(display_->searchByKeys(window, "1042"), test::searchDoneCaption(0)) << log();
        ASSERT_TRUE(display_->closeWindow(window));
        EXPECT_EQ(program->waitForExit(60s), 0) << log();
        test::expectNoSanitizerReport(log());
    }
}

// The program killed while it unpacks, as the first temporary file appears or as the first part
// takes its place: no part is ever there half written, and the first part is there only with the
// others. The next start fetches the catalogue again whenever the first part is missing, and ends
// with the whole catalogue and no temporary file.
TEST_F(FaultsTest, KilledWhileUnpackingTheNextStartNeverLoadsAHalfCatalogue) {
    writeCatalogue(20000); // parts of about 600 KB, so the unpacking takes a moment
    ASSERT_NO_FATAL_FAILURE(startServices({}));
    struct Case {
        const char* what;
        std::uint32_t event;
        std::function<bool(const std::string&)> name;
    };
    const Case cases[] = {
        {"as the first temporary file appears", IN_CREATE,
         [](const std::string& n) { return n.find(".unpacking-") != std::string::npos; }},
        {"as the first part takes its place", IN_MOVED_TO,
         [](const std::string& n) { return n.size() == 5 && n.substr(1) == ".ini"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* part : kCatalogueParts) fs::remove(program_ / "res" / part);
        const int watch = inotify_init1(0);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (program_ / "res").c_str(), c.event), 0);
        auto program = startProgram();
        bool killed = false;
        alignas(inotify_event) char buffer[16 * 1024];
        pollfd ready{watch, POLLIN, 0};
        while (!killed && poll(&ready, 1, 60000) == 1) {
            const ssize_t n = read(watch, buffer, sizeof buffer);
            for (char* at = buffer; n > 0 && at < buffer + n && !killed;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && c.name(event->name)) {
                    kill(program->pid(), SIGKILL);
                    killed = true;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        ASSERT_TRUE(killed) << log();
        program->waitForExit(60s);
        ASSERT_FALSE(program->running());

        const fs::path res = program_ / "res";
        bool allParts = true;
        for (const char* part : kCatalogueParts) {
            if (!fs::exists(res / part)) {
                allParts = false;
                continue;
            }
            EXPECT_EQ(test::readWholeFile(res / part),
                      test::readWholeFile(folder_.path() / "catalogue" / part))
                << part << " is there, but not whole";
        }
        const bool firstPart = fs::exists(res / kCatalogueParts[0]);
        EXPECT_TRUE(!firstPart || allParts) << ::testing::PrintToString(listing(res));
        std::printf("[ figures  ] killed %s: %s\n", c.what, ::testing::PrintToString(listing(res)).c_str());

        const std::string requests = test::readWholeFile(services_->log());
        auto next = startProgram();
        std::string window = mainWindow(*next);
        ASSERT_FALSE(window.empty()) << log();
        const std::vector<std::string> seen = firstStart(window, [&](const std::string& now) {
            // Without a download, an archive the kill left stays where it is.
            const bool archiveGone = firstPart || !fs::exists(res / "Y1.zip");
            return (now == "青梭" && partsAsShipped(res) && archiveGone) || now == kFailed;
        });
        EXPECT_EQ(seen.back(), "青梭") << ::testing::PrintToString(seen) << log();
        // Whether the start fetched the catalogue again, as the program itself says before it
        // asks for the archive; the load of the whole catalogue comes after that decision.
        ASSERT_TRUE(catalogueLoaded(*next, 20000)) << log();
        EXPECT_EQ(test::readWholeFile(programLog()).find("is missing from") != std::string::npos, !firstPart)
            << log();
        if (!firstPart) {
            // The services write a request down once they have answered it.
            EXPECT_TRUE(test::waitUntil([&] {
                const std::string now = test::readWholeFile(services_->log());
                return now.size() > requests.size() &&
                       now.find("/Y1.zip", requests.size()) != std::string::npos;
            })) << log();
        }
        // An archive the kill left after its parts were in place stays until the next download.
        std::vector<std::string> expected = {"1.ini", "2.ini", "3.ini", "key.ini"};
        if (firstPart && fs::exists(res / "Y1.zip")) expected.insert(expected.begin() + 3, "Y1.zip");
        EXPECT_EQ(listing(res), expected);
        ASSERT_EQ(display_->searchByKeys(window, "19999"), test::searchDoneCaption(1)) << log();
        ASSERT_TRUE(display_->closeWindow(window));
        EXPECT_EQ(next->waitForExit(60s), 0) << log();
        test::expectNoSanitizerReport(log());
    }
}

} // namespace
} // namespace qs
