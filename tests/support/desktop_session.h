// SPDX-License-Identifier: MIT
#pragma once
// The pieces of a desktop session for end-to-end tests: a virtual display (Xvfb), the local
// services as a process, the real program as a process pointed at them, and the person in front
// of the screen (xdotool to act, captions, the clipboard and screenshots to read back).
//
// Everything here waits for a state (a window that takes the keyboard, a caption, a line of the
// program's diagnostics), never for a stretch of time, so the tests hold on a machine whose
// cores are busy with other work; the limits are safety nets only.

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

// Quotes a word for the shell.
inline std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The caption a search that found `found` titles ends with, spelt out here rather than taken from
// the program, so a changed caption fails the tests.
inline std::string searchDoneCaption(int found) {
    return "【青梭】搜索完毕，共搜索到" + std::to_string(found) + "条结果。";
}

// An Xvfb display, 1024x768 unless a larger screen is asked for ("1600x1200").
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1024x768") {
        namespace fs = std::filesystem;
        if (commandOutput("command -v Xvfb").empty() || commandOutput("command -v xdotool").empty()) return;
        // The server ./run starts, with the same options; it writes its display number once it
        // accepts connections.
        static std::atomic<int> counter{0};
        fs::path numberFile = fs::temp_directory_path() / ("qingsuo-display-" + std::to_string(getpid()) +
                                                           "-" + std::to_string(counter++));
        fs::remove(numberFile);
        fs::path script = fs::path(QINGSUO_SOURCE_DIR) / "scripts" / "virtual-display.sh";
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"sh", "-c",
                                     ". " + shellQuoted(script.string()) + " && virtual_display_server " +
                                         shellQuoted(screen) + " 3>" + shellQuoted(numberFile.string())},
            std::map<std::string, std::string>{}, "/dev/null");
        std::string number;
        waitUntil([&] {
            number = readWholeFile(numberFile);
            return (!number.empty() && number.back() == '\n') || !xvfb_->running();
        });
        fs::remove(numberFile);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (number.empty()) return;
        name_ = ":" + number;
        // The caption log listens before any program starts, so it sees each window's first caption.
        captionFile_ = fs::temp_directory_path() /
                       ("qingsuo-captions-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        const fs::path ready = captionFile_.string() + ".ready";
        fs::remove(ready);
        captionLog_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{QINGSUO_CAPTION_LOG, ready.string()},
            std::map<std::string, std::string>{{"DISPLAY", name_}}, captionFile_.string());
        waitUntil([&] { return fs::exists(ready) || !captionLog_->running(); });
        fs::remove(ready);
    }
    ~VirtualDisplay() {
        captionLog_.reset();
        xvfb_.reset();
        std::error_code ignored;
        if (!captionFile_.empty()) std::filesystem::remove(captionFile_, ignored);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return xvfb_ && xvfb_->running() && !name_.empty(); }
    // Whether the caption log listens (tests/e2e/caption_log.cpp); a display without it is a fault.
    bool captionsLogged() const { return captionLog_ && captionLog_->running(); }
    const std::string& name() const { return name_; }

    // Standard output of a shell command run against this display.
    std::string run(const std::string& command) const {
        return commandOutput("DISPLAY=" + name_ + " " + command + " 2>/dev/null");
    }
    std::string xdotool(const std::string& arguments) const { return run("xdotool " + arguments); }

    // The first window whose name matches the pattern, polling while `program` runs; once found,
    // the caption log knows it too.
    std::string findWindow(const std::string& pattern, ChildProcess& program) const {
        std::string window;
        waitUntil(
            [&] {
                std::string found = xdotool("search --name " + shellQuoted(pattern));
                window = found.substr(0, found.find('\n'));
                return !window.empty() || !program.running();
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
        if (!window.empty()) waitUntil([&] { return captionHistory(window).known; });
        return window;
    }

    // Every caption `window` has had since it was made, in order, as the caption log saw them.
    std::vector<std::string> captions(const std::string& window) const {
        return captionHistory(window).captions;
    }

    // The window's caption now (as far as the caption log has seen).
    std::string caption(const std::string& window) const {
        const std::vector<std::string> all = captions(window);
        return all.empty() ? std::string() : all.back();
    }

    // Waits until `done` holds for the caption, or `limit` passes; the last caption.
    std::string waitForCaption(const std::string& window, const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        std::string now;
        waitUntil([&] { return done(now = caption(window)); }, limit);
        return now;
    }

    // Waits until `done` holds for the caption; every caption the window has had by then.
    std::vector<std::string> watchCaptions(const std::string& window,
                                           const std::function<bool(const std::string&)>& done) const {
        waitForCaption(window, done);
        return captions(window);
    }

    // Waits for a caption after the first `seen` ones that `done` accepts; that caption, or the
    // last one when none came.
    std::string waitForNewCaption(const std::string& window, std::size_t seen,
                                  const std::function<bool(const std::string&)>& done) const {
        std::string last;
        waitUntil([&] {
            const std::vector<std::string> all = captions(window);
            for (std::size_t i = seen; i < all.size(); ++i)
                if (done(all[i])) return (last = all[i]), true;
            if (!all.empty()) last = all.back();
            return false;
        });
        return last;
    }

    // The caption that ends the search the program started after its first `seen` captions.
    std::string waitForSearchEnd(const std::string& window, std::size_t seen) const {
        return waitForNewCaption(window, seen,
                                 [](const std::string& c) { return c.rfind("【青梭】搜索完毕", 0) == 0; });
    }

    // Types `text` into the search box and clicks the search button; the caption that ends the
    // search. The catalogue must be loaded first (catalogueLoaded below).
    std::string search(const std::string& window, const std::string& text) const {
        if (!focus(window)) return "(the window never took the keyboard)";
        const std::size_t seen = captions(window).size();
        xdotool("mousemove --window " + window + " 676 12 click 1");
        xdotool("type --delay 30 " + shellQuoted(text));
        xdotool("mousemove --window " + window + " 749 13 click 1");
        return waitForSearchEnd(window, seen);
    }

    // Gives `window` the keyboard, as a click on it would, once it can take it: a window that is
    // not on the screen yet refuses the focus. False when it never took it.
    bool focus(const std::string& window) const {
        return waitUntil(
            [&] {
                xdotool("windowfocus " + window);
                return xdotool("getwindowfocus") == window;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
    }

    // Keys pressed on the keyboard (xdotool key names), to whatever window has the focus. They
    // reach the program in order, so keys that act on what earlier ones did need no pause.
    void keys(const std::string& names) const { xdotool("key --delay 80 " + names); }

    // Ctrl+F, the text, Return in `window`: the caption that ends the search. The catalogue must
    // be loaded first (catalogueLoaded below).
    std::string searchByKeys(const std::string& window, const std::string& text) const {
        if (!focus(window)) return "(the window never took the keyboard)";
        const std::size_t seen = captions(window).size();
        keys("ctrl+f");
        xdotool("type --delay 30 " + shellQuoted(text));
        keys("Return");
        return waitForSearchEnd(window, seen);
    }

    // The window's top-left corner on the screen.
    std::pair<int, int> windowOrigin(const std::string& window) const {
        std::string shell = xdotool("getwindowgeometry --shell " + window);
        auto value = [&](const std::string& key) {
            auto at = shell.find(key + "=");
            return at == std::string::npos ? 0 : std::stoi(shell.substr(at + key.size() + 1));
        };
        return {value("X"), value("Y")};
    }

    // Saves the whole screen as a PNG file; false when it could not be taken.
    bool screenshot(const std::filesystem::path& file) const {
        std::filesystem::remove(file);
        run("import -window root " + shellQuoted(file.string()));
        return std::filesystem::exists(file);
    }

    // The clipboard's text, as another program pasting it would get it.
    std::string clipboard() const { return run("xclip -o -selection clipboard"); }

    // Asks a window to close the way a window manager's close button does; false when the request
    // could not be sent.
    bool closeWindow(const std::string& window) const {
        return run(std::string(QINGSUO_SEND_CLOSE) + " " + window + " && echo sent") == "sent";
    }

private:
    struct CaptionHistory {
        bool known = false; // the log saw the window made, and not gone again
        std::vector<std::string> captions;
    };
    // The captions of the latest window of that id: X gives a gone client's ids to the next one.
    CaptionHistory captionHistory(const std::string& window) const {
        CaptionHistory history;
        std::istringstream lines(readWholeFile(captionFile_));
        const std::string made = "window " + window, gone = "gone " + window,
                          changed = "caption " + window + " ";
        for (std::string line; std::getline(lines, line);) {
            if (line == made) {
                history = CaptionHistory{true, {}};
            } else if (line == gone) {
                history.known = false;
            } else if (line.rfind(changed, 0) == 0) {
                history.captions.push_back(line.substr(changed.size()));
            }
        }
        return history;
    }

    std::string name_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::filesystem::path captionFile_;
    std::unique_ptr<ChildProcess> captionLog_;
};

// The diagnostics the tests read the catalogue's state from (QT_LOGGING_RULES).
inline constexpr const char* kCatalogueDiagnostics = "qingsuo.catalogue=true";

// build/qingsuo-services on any free ports, its ready line read back into the hosts.
class ServicesProcess {
public:
    // `folder` receives ca.pem, ready and services.log. The update server takes `updatePort`
    // (0: any free port), for catalogues whose cover URLs must name it in advance.
    ServicesProcess(const std::filesystem::path& build, const std::filesystem::path& folder,
                    const std::filesystem::path& catalogue, const std::vector<std::string>& extra = {},
                    int updatePort = 0)
        : folder_(folder) {
        std::vector<std::string> argv = {(build / "qingsuo-services").string(),
                                         "--catalogue",
                                         catalogue.string(),
                                         "--update-port",
                                         std::to_string(updatePort),
                                         "--share-port",
                                         "0",
                                         "--torrent-port",
                                         "0",
                                         "--ca-out",
                                         caFile().string(),
                                         "--ready-file",
                                         (folder / "ready").string(),
                                         "--log-requests"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::filesystem::remove(folder / "ready");
        process_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, log().string());
        waitUntil([&] { return std::filesystem::exists(folder / "ready") || !process_->running(); });
        std::string ready = readWholeFile(folder / "ready");
        if (ready.empty()) return;
        auto host = [&](const std::string& name) {
            auto at = ready.find(name + "=") + name.size() + 1;
            return ready.substr(at, ready.find_first_of(" \n", at) - at);
        };
        updateHost = host("update");
        shareHost = host("share");
        torrentHost = host("torrent");
        siteBHost = host("site-b");
        siteCHost = host("site-c");
        siteCRefusingHost = host("site-c-refusing");
    }

    bool ready() const { return !torrentHost.empty(); }
    std::filesystem::path caFile() const { return folder_ / "ca.pem"; }
    std::filesystem::path log() const { return folder_ / "services.log"; }

    // The environment that points the program at these services.
    std::map<std::string, std::string> programEnvironment() const {
        return {{"QINGSUO_UPDATE_HOST", updateHost},
                {"QINGSUO_SHARE_HOST", shareHost},
                {"QINGSUO_TORRENT_HOST", torrentHost},
                {"QINGSUO_CA_FILE", caFile().string()}};
    }

    std::string updateHost, shareHost, torrentHost;
    std::string siteBHost, siteCHost, siteCRefusingHost; // the torrent sites defined as data

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> process_;
};

// The program as it ships, in `folder`/program: the program file and its category list from
// `catalogue`, no catalogue yet. Returns the program folder.
inline std::filesystem::path shippedProgramFolder(const std::filesystem::path& folder,
                                                  const std::filesystem::path& build,
                                                  const std::filesystem::path& catalogue) {
    namespace fs = std::filesystem;
    fs::path program = folder / "program";
    fs::create_directories(program / "res");
    fs::copy_file(build / "qingsuo", program / "qingsuo");
    fs::copy_file(catalogue / "key.ini", program / "res" / "key.ini");
    return program;
}

// Starts `program` on `display` against `services`. `folder` gets a private runtime folder and
// the program's output (program.log); `environment` adds to or overrides what is set here. The
// catalogue's diagnostics are on, so a test can wait for the catalogue (catalogueLoaded).
inline std::unique_ptr<ChildProcess>
startProgramOnDisplay(const std::filesystem::path& program, const VirtualDisplay& display,
                      const ServicesProcess& services, const std::filesystem::path& folder,
                      std::map<std::string, std::string> environment = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    std::map<std::string, std::string> env = services.programEnvironment();
    env["DISPLAY"] = display.name();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["XDG_RUNTIME_DIR"] = (folder / "runtime").string();
    env["QT_LOGGING_RULES"] = kCatalogueDiagnostics;
    for (auto& [name, value] : environment) env[name] = value;
    return std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, env,
                                          (folder / "program.log").string());
}

// Waits until the program's output (`output`, where its standard error goes) holds `text`
// `times` times; false when the limit passed or the program ended first.
inline bool waitForOutput(ChildProcess& program, const std::filesystem::path& output, const std::string& text,
                          int times = 1, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto count = [&] {
        const std::string now = readWholeFile(output);
        int n = 0;
        for (std::size_t at = now.find(text); at != std::string::npos; at = now.find(text, at + text.size()))
            ++n;
        return n;
    };
    return waitUntil([&] { return count() >= times || !program.running(); }, limit) && count() >= times;
}

// Waits until the program has put a catalogue of `records` records in place (its `times`-th load
// of that many), after which a search sees it; the program's output is `output`.
inline bool catalogueLoaded(ChildProcess& program, const std::filesystem::path& output, int records,
                            int times = 1) {
    return waitForOutput(program, output, "catalogue loaded: " + std::to_string(records) + " records", times);
}

// Prints how long a program took to end after `since`, for the record, never as a verdict.
inline void printEndFigure(const char* situation, std::chrono::steady_clock::time_point since) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count();
    std::printf("[ figures  ] %s: the program ended after %lld ms\n", situation, static_cast<long long>(ms));
}

// In a sanitizer build a fault a program survived still shows in its output.
inline void expectNoSanitizerReport(const std::string& output) {
    for (const char* sign : {"runtime error:", "ERROR: AddressSanitizer"})
        EXPECT_EQ(output.find(sign), std::string::npos) << output;
}

// A test suite on one virtual display, started once for all its tests; a test skips itself when
// no display could be had.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new VirtualDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        if (!display_ || !display_->running()) GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_TRUE(display_->captionsLogged()) << "the caption log did not start";
    }

    static inline VirtualDisplay* display_ = nullptr;
};

} // namespace qs::test
