// SPDX-License-Identifier: MIT
// The real build/qingsuo as a native Wayland client of a headless weston, against
// build/qingsuo-services: the window maps under the program's app id and the first start
// fetches and loads the catalogue. What the client says to the compositor is read from its own
// protocol log (WAYLAND_DEBUG); what the title bar, drawn by Qt itself under weston, shows is
// read from the compositor's screenshots.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <regex>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;
constexpr QRgb kBackground = 0xff3060a0; // the desktop's colour, which no part of the window has

// Every title the client gave its window, in order.
std::vector<std::string> titlesSet(const std::string& protocolLog) {
    static const std::regex title(R"re(-> xdg_toplevel@\d+\.set_title\("([^"]*)"\))re");
    std::vector<std::string> titles;
    for (std::sregex_iterator it(protocolLog.begin(), protocolLog.end(), title), end; it != end; ++it)
        titles.push_back((*it)[1]);
    return titles;
}

// Whether the client has shown its toplevel: it answered a configure and attached a buffer after.
bool mapped(const std::string& protocolLog) {
    auto acked = protocolLog.find(".ack_configure(");
    return acked != std::string::npos && protocolLog.find(".attach(wl_buffer@", acked) != std::string::npos;
}

// The width of the title text in the window's title bar on a screenshot, 0 without a window.
// Qt's own decorations draw the title centred on a plain bar, between the program's icon on the
// left and the buttons on the right; the text is whatever is darker than the bar there.
int titleWidth(const QImage& shot) {
    QRect window;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != kBackground) window |= QRect(x, y, 1, 1);
    if (window.width() < 300 || window.height() < 100) return 0;
    const QRgb bar = shot.pixel(window.left() + 40, window.top() + 4);
    int left = window.right(), right = window.left();
    for (int y = window.top() + 2; y < window.top() + 28; ++y)
        for (int x = window.left() + 35; x < window.right() - 80; ++x)
            if (qGray(shot.pixel(x, y)) < qGray(bar) - 24) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right >= left ? right - left + 1 : 0;
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::commandOutput("command -v weston").empty() ||
            test::commandOutput("command -v weston-screenshooter").empty())
            GTEST_SKIP() << "needs weston";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        // A plain desktop without a panel, so the window stands out from it; no lock screen and
        // no animations, so a screenshot shows the window as it is.
        std::ofstream(folder_.path() / "weston.ini")
            << "[core]\nidle-time=0\n"
            << "[shell]\nbackground-image=\nbackground-color=0x" << std::hex << kBackground << std::dec
            << "\npanel-position=none\nlocking=false\n"
            << "animation=none\nstartup-animation=none\n";
        socket_ = "qingsuo-" + std::to_string(getpid());
        weston_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--socket=" + socket_,
                                     "--use-pixman", "--debug", "--width=1024", "--height=768",
                                     "--config=" + (folder_.path() / "weston.ini").string()},
            std::map<std::string, std::string>{
                {"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
            (folder_.path() / "weston.log").string());
        for (int i = 0; i < 400 && weston_->running() && !fs::exists(runtime_ / socket_); ++i)
            std::this_thread::sleep_for(25ms);
        if (!weston_->running() || !fs::exists(runtime_ / socket_))
            GTEST_SKIP() << "weston did not start:\n" << test::readWholeFile(folder_.path() / "weston.log");
    }

    // A screenshot of the whole output, saved as `keep` in the build folder when that is given.
    QImage screenshot(const std::string& keep = {}) {
        fs::path shots = folder_.path() / "shots";
        fs::remove_all(shots);
        fs::create_directories(shots);
        test::commandOutput("cd " + test::shellQuoted(shots.string()) +
                            " && XDG_RUNTIME_DIR=" + test::shellQuoted(runtime_.string()) +
                            " WAYLAND_DISPLAY=" + socket_ + " weston-screenshooter 2>&1");
        for (const auto& entry : fs::directory_iterator(shots)) {
            QImage shot(QString::fromStdString(entry.path().string()));
            if (!keep.empty())
                fs::copy_file(entry.path(), kBuild / keep, fs::copy_options::overwrite_existing);
            return shot.convertToFormat(QImage::Format_RGB32);
        }
        return {};
    }

    std::string log() const {
        return test::readWholeFile(folder_.path() / "program.log").substr(0, 20000) + "\n--- weston\n" +
               test::readWholeFile(folder_.path() / "weston.log");
    }

    test::TempFolder folder_;
    fs::path runtime_ = folder_.path() / "runtime";
    std::string socket_;
    std::unique_ptr<ChildProcess> weston_;
};

TEST_F(WaylandTest, TheFirstStartCompletesInANativeWindowWhoseTitleBarFollowsTheCaption) {
    test::writeCatalogue(folder_.path() / "catalogue", 3000);
    const fs::path program = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
    // A slow archive keeps the download's captions up for a while.
    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue",
                                   {"--archive-seconds", "3"});
    ASSERT_TRUE(services.ready()) << test::readWholeFile(services.log());
    std::map<std::string, std::string> env = services.programEnvironment();
    env.insert({{"QT_QPA_PLATFORM", "wayland"},
                {"WAYLAND_DISPLAY", socket_},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"WAYLAND_DEBUG", "1"},
                {"QT_LOGGING_RULES", "qingsuo.*=true"},
                {"DISPLAY", ""}});
    ChildProcess qingsuo({(program / "qingsuo").string()}, env, (folder_.path() / "program.log").string());

    auto protocol = [&] { return test::readWholeFile(folder_.path() / "program.log"); };
    for (int i = 0; i < 1200 && qingsuo.running() && !mapped(protocol()); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(mapped(protocol())) << log();
    EXPECT_NE(protocol().find("set_app_id(\"org.qingsuo.Qingsuo\")"), std::string::npos) << log();

    // The first start: the caption goes from the download's back to the program's name once the
    // catalogue is unpacked and loaded.
    auto done = [&] {
        const std::vector<std::string> titles = titlesSet(protocol());
        return std::find(titles.begin(), titles.end(), "青梭 初始化...") != titles.end() &&
               titles.back() == "青梭" && fs::exists(program / "res" / "3.ini") &&
               !fs::exists(program / "res" / "Y1.zip") &&
               protocol().find(
                   "3.ini\": " + std::to_string(fs::file_size(folder_.path() / "catalogue" / "3.ini")) +
                   " bytes") != std::string::npos;
    };

    // While the archive comes, the title bar shows the download's caption, not the name alone;
    // the end of the first start bounds the wait.
    int longest = 0;
    while (qingsuo.running() && !done()) {
        longest = std::max(longest, titleWidth(screenshot()));
        if (longest > 60) break;
    }
    EXPECT_GT(longest, 60) << "the title bar never showed a caption longer than the name";

    for (int i = 0; i < 1200 && qingsuo.running() && !done(); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(done()) << ::testing::PrintToString(titlesSet(protocol())) << log();
    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_EQ(test::readWholeFile(program / "res" / part),
                  test::readWholeFile(folder_.path() / "catalogue" / part))
            << part;

    // Then the title bar shows the caption set last: the name alone.
    int width = 0;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        width = titleWidth(screenshot("wayland-first-start.png"));
        if (width > 0 && width < 45) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(width, 0) << "no window on the screenshot";
    EXPECT_LT(width, 45) << "the title bar still shows an older, longer caption";
    std::printf("[ figures  ] title text at most %d px wide during the download, %d px at the end\n", longest,
                width);
    test::expectNoSanitizerReport(log());
}

} // namespace
} // namespace qs
