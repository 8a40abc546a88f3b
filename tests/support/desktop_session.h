// SPDX-License-Identifier: MIT
#pragma once
// The pieces of a desktop session for end-to-end tests: a virtual display (Xvfb), the local
// services as a process, the real program as a process pointed at them, and the person in front
// of the screen (xdotool to act, captions, the clipboard and screenshots to read back).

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
        for (int i = 0; i < 400 && xvfb_->running(); ++i) {
            number = readWholeFile(numberFile);
            if (!number.empty() && number.back() == '\n') break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        fs::remove(numberFile);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (!number.empty()) name_ = ":" + number;
    }

    bool running() const { return xvfb_ && xvfb_->running() && !name_.empty(); }
    const std::string& name() const { return name_; }

    // Standard output of a shell command run against this display.
    std::string run(const std::string& command) const {
        return commandOutput("DISPLAY=" + name_ + " " + command + " 2>/dev/null");
    }
    std::string xdotool(const std::string& arguments) const { return run("xdotool " + arguments); }

    // The first window whose name matches the pattern, polling while `program` runs.
    std::string findWindow(const std::string& pattern, ChildProcess& program) const {
        for (int i = 0; i < 600 && program.running(); ++i) {
            std::string found = xdotool("search --name " + shellQuoted(pattern));
            if (!found.empty()) return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::string caption(const std::string& window) const { return xdotool("getwindowname " + window); }

    // Polls the caption until `done` holds or `limit` passes; the last caption read.
    std::string waitForCaption(const std::string& window, const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        std::string now;
        do {
            now = caption(window);
            if (done(now)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return now;
    }

    // Reads the caption every few milliseconds, keeping each new one, until `done` holds.
    std::vector<std::string> watchCaptions(const std::string& window,
                                           const std::function<bool(const std::string&)>& done) const {
        std::vector<std::string> seen;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            std::string now = caption(window);
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            if (done(now)) break;
        }
        return seen;
    }

    // Types `text` into the search box and clicks the search button; the caption that follows.
    std::string search(const std::string& window, const std::string& text) const {
        xdotool("windowfocus --sync " + window);
        xdotool("mousemove --window " + window + " 676 12 click 1");
        xdotool("type --delay 30 " + shellQuoted(text));
        xdotool("mousemove --window " + window + " 749 13 click 1");
        return waitForCaption(
            window, [](const std::string& c) { return c.rfind("【青梭】搜索完毕", 0) == 0; },
            std::chrono::seconds(20));
    }

    // Gives `window` the keyboard, as a click on it would, once it can take it: a window that is
    // not on the screen yet refuses the focus. False when it never took it.
    bool focus(const std::string& window) const {
        for (int i = 0; i < 400; ++i) {
            xdotool("windowfocus " + window);
            if (xdotool("getwindowfocus") == window) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Keys pressed on the keyboard (xdotool key names), to whatever window has the focus.
    void keys(const std::string& names) const { xdotool("key --delay 80 " + names); }

    // Ctrl+F, the text, Return in `window`: the caption that follows, once it is `expected`.
    // Loading the catalogue takes a moment after the version gate; a search before it finds
    // nothing, and a person presses Return again.
    std::string searchByKeys(const std::string& window, const std::string& text,
                             const std::string& expected) const {
        if (!focus(window)) return "(the window never took the keyboard)";
        keys("ctrl+f");
        xdotool("type --delay 30 " + shellQuoted(text));
        std::string now;
        for (int attempt = 0; attempt < 6 && now != expected; ++attempt) {
            keys("Return");
            now = waitForCaption(
                window, [&](const std::string& c) { return c == expected; }, std::chrono::seconds(5));
        }
        return now;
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
    std::string name_;
    std::unique_ptr<ChildProcess> xvfb_;
};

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
        for (int i = 0; i < 400 && process_->running() && !std::filesystem::exists(folder / "ready"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::string ready = readWholeFile(folder / "ready");
        if (ready.empty()) return;
        auto host = [&](const std::string& name) {
            auto at = ready.find(name + "=") + name.size() + 1;
            return ready.substr(at, ready.find_first_of(" \n", at) - at);
        };
        updateHost = host("update");
        shareHost = host("share");
        torrentHost = host("torrent");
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
// the program's output (program.log); `environment` adds to or overrides what is set here.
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
    for (auto& [name, value] : environment) env[name] = value;
    return std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, env,
                                          (folder / "program.log").string());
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
    }

    static inline VirtualDisplay* display_ = nullptr;
};

} // namespace qs::test
