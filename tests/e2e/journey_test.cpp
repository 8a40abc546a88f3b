// SPDX-License-Identifier: MIT
// A person's whole journey with the real build/qingsuo on a virtual display, against
// build/qingsuo-services: the first start fetches the catalogue, a keyword search lists titles,
// a title the torrent site knows lists its files, a double click on a file puts its magnet link
// on the clipboard, a title the site does not know is marked, and the popup's cover command shows
// the cover. Everything is done with the mouse and keyboard (xdotool) and read back from the
// caption, the clipboard and screenshots. The same again with the keys alone, and on a screen of
// twice the pixel density. The screenshots stay in the build folder.

#include "tests/support/catalogue_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/picture_match.h"
#include "tests/support/temp_folder.h"
#include "tools/services/cover_picture.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;
constexpr int kRecords = 3000; // codes QS-1000 to QS-3999
const std::string kSearchText = "100";
const std::string kKnownCode = "QS-1000";   // first result row
const std::string kUnknownCode = "QS-1001"; // second result row

// Client-area places of the main window the journey needs.
const QRect kListArea(1, 23, 760, 489); // the tab control; the list fills its page
const QPoint kResultsTab(20, 34);       // the header of tab "结果"

// A port that was free a moment ago, for an update server whose address the catalogue's cover
// URLs must hold before the services start.
int freeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// Whether an established TCP connection to 127.0.0.1:port exists on this machine.
bool connectionTo(int port) {
    std::ifstream table("/proc/net/tcp");
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer == remote && state == "01") return true;
    }
    return false;
}

// Which of the list pictures a 16x16 icon cell shows, told by its colours alone.
enum class Icon { None, GreenBall, RedBall, Magnet };

Icon classifyIcon(const QImage& shot, QRect cell) {
    int green = 0, red = 0, grey = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QColor c = shot.pixelColor(x, y);
            int r = c.red(), g = c.green(), b = c.blue();
            if (g > r + 40 && g > b + 20) ++green;
            if (r > g + 60 && r > b + 50) ++red;
            // The magnet's pole pieces: a light grey that neither ball nor the white list has.
            if (std::abs(r - g) < 14 && std::abs(g - b) < 14 && r > 180 && r < 236) ++grey;
        }
    // The larger colour wins: the cell of a selected row reaches into the picture of the row above.
    if (std::max(green, red) < 12) return Icon::None;
    if (green >= red) return Icon::GreenBall;
    return grey >= 4 ? Icon::Magnet : Icon::RedBall;
}

std::string iconName(Icon icon) {
    switch (icon) {
    case Icon::GreenBall:
        return "green ball";
    case Icon::RedBall:
        return "red ball";
    case Icon::Magnet:
        return "magnet";
    case Icon::None:
        break;
    }
    return "none";
}

// A list row as seen on the screen: the vertical middle and the picture in its icon cell.
struct ScreenRow {
    int middle;
    Icon icon;
};

// The rows of the list on the visible tab page: bands of icon-coloured pixels down the left
// edge of the list, each band one row's picture. The cell classified is the band's coloured
// pixels and a few lines above them, where the magnet's grey pole pieces sit; the list's grey
// frame beside the pictures stays out of it.
// `scale` is the window's device pixel ratio.
std::vector<ScreenRow> visibleRows(const QImage& shot, QPoint window, int scale = 1) {
    QRect strip(window.x() + kListArea.left() * scale, window.y() + kListArea.top() * scale, 30 * scale,
                kListArea.height() * scale);
    auto coloured = [&](int x, int y) {
        QColor c = shot.pixelColor(x, y);
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
    };
    std::vector<ScreenRow> rows;
    int bandStart = -1, left = strip.right(), right = strip.left();
    for (int y = strip.top(); y <= strip.bottom() + 1; ++y) {
        bool any = false;
        for (int x = strip.left(); x <= strip.right() && y <= strip.bottom(); ++x)
            if (coloured(x, y)) {
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (any && bandStart < 0) bandStart = y;
        if (!any && bandStart >= 0) {
            if (y - bandStart >= 6 * scale) {
                QRect cell(left, bandStart - 4 * scale, right - left + 1, y - bandStart + 4 * scale);
                rows.push_back({(bandStart + y - 1) / 2, classifyIcon(shot, cell)});
            }
            bandStart = -1;
            left = strip.right();
            right = strip.left();
        }
    }
    return rows;
}

std::string describe(const std::vector<ScreenRow>& rows) {
    std::string out;
    for (const ScreenRow& r : rows) out += "[" + std::to_string(r.middle) + " " + iconName(r.icon) + "] ";
    return out;
}

class JourneyTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        if (test::commandOutput("command -v import").empty() ||
            test::commandOutput("command -v xclip").empty())
            GTEST_SKIP() << "needs ImageMagick's import and xclip";
        coverPort_ = freeLoopbackPort();
        ASSERT_GT(coverPort_, 0);
        test::writeCatalogue(folder_.path() / "catalogue", kRecords,
                             "http://127.0.0.1:" + std::to_string(coverPort_) + "/covers/");
        program_ = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
    }

    // A screenshot saved as build/journey-<name>.png and read back.
    QImage screenshot(const std::string& name) {
        fs::path file = kBuild / ("journey-" + name + ".png");
        EXPECT_TRUE(display_->screenshot(file)) << name;
        return QImage(QString::fromStdString(file.string()));
    }

    // Takes screenshots until `done` holds for the rows on the visible tab; the rows last seen.
    std::vector<ScreenRow> waitForRows(const std::string& name,
                                       const std::function<bool(const std::vector<ScreenRow>&)>& done,
                                       int scale = 1) {
        std::vector<ScreenRow> rows;
        test::waitUntil([&] { return done(rows = visibleRows(screenshot(name), window_, scale)); }, 60s,
                        100ms);
        return rows;
    }

    std::string waitForClipboard(const std::string& expected) {
        std::string text;
        test::waitUntil([&] { return (text = display_->clipboard()) == expected; }, 60s, 100ms);
        return text;
    }

    // Mouse actions at a screen point. The fake motion and buttons reach the server in order, so
    // no waiting in between (xdotool's --sync waits long when the pointer is already there).
    void click(QPoint at, int button = 1) {
        display_->xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click " +
                          std::to_string(button));
    }
    void doubleClick(QPoint at) {
        display_->xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                          " click --repeat 2 --delay 60 1");
    }
    QPoint rowPoint(const ScreenRow& row) const { return QPoint(window_.x() + 120, row.middle); }

    // The catalogue in place before the start, as after an earlier one: no download.
    void placeCatalogue() {
        for (const char* part : {"1.ini", "2.ini", "3.ini"})
            fs::copy_file(folder_.path() / "catalogue" / part, program_ / "res" / part);
    }

    // Waits until the program has loaded a catalogue of `records` records: a search before that
    // finds nothing.
    bool catalogueLoaded(ChildProcess& program, int records = kRecords) const {
        return test::catalogueLoaded(program, folder_.path() / "program.log", records);
    }

    // The windows on the screen now, one id a line.
    std::set<std::string> visibleWindows() const {
        std::set<std::string> ids;
        std::istringstream lines(display_->xdotool("search --onlyvisible --class ."));
        for (std::string id; std::getline(lines, id);) ids.insert(id);
        return ids;
    }

    std::string log() const {
        return test::readWholeFile(folder_.path() / "program.log") + "\n--- services\n" +
               test::readWholeFile(folder_.path() / "services.log");
    }

    // Waits for the program's window and its catalogue of `records` records, searches for
    // `text`, which one title holds, and double-clicks that title to look it up.
    void lookUpTheOneTitleHolding(const std::string& text, int records, ChildProcess& program,
                                  std::string* window) {
        *window = display_->findWindow("^青梭", program);
        ASSERT_FALSE(window->empty()) << log();
        ASSERT_TRUE(catalogueLoaded(program, records)) << log();
        auto [x, y] = display_->windowOrigin(*window);
        window_ = QPoint(x, y);
        ASSERT_EQ(display_->search(*window, text), test::searchDoneCaption(1)) << log();
        std::vector<ScreenRow> results =
            waitForRows("one-result", [](const std::vector<ScreenRow>& rows) { return rows.size() == 1; });
        ASSERT_EQ(results.size(), 1u) << describe(results);
        doubleClick(rowPoint(results[0]));
    }

    test::TempFolder folder_;
    fs::path program_;
    int coverPort_ = 0;
    QPoint window_;
};

TEST_F(JourneyTest, FromTheFirstStartToTheClipboardAndTheCover) {
    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue",
                                   {"--archive-seconds", "1.5", "--unknown-code", kUnknownCode}, coverPort_);
    ASSERT_TRUE(services.ready()) << log();
    auto program = test::startProgramOnDisplay(program_ / "qingsuo", *display_, services, folder_.path());

    // First start: the catalogue is fetched, unpacked and loaded while the caption tells so.
    std::string window = display_->findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << log();
    auto inPlace = [&] {
        return fs::exists(program_ / "res" / "3.ini") && !fs::exists(program_ / "res" / "Y1.zip");
    };
    std::vector<std::string> captions =
        display_->watchCaptions(window, [&](const std::string& c) { return c == "青梭" && inPlace(); });
    ASSERT_EQ(captions.back(), "青梭") << ::testing::PrintToString(captions) << log();
    auto init = std::find(captions.begin(), captions.end(), "青梭 初始化...");
    EXPECT_NE(init, captions.end()) << ::testing::PrintToString(captions);
    EXPECT_TRUE(std::any_of(init, captions.end(), [](const std::string& c) {
        return !c.empty() && c.back() == '%';
    })) << ::testing::PrintToString(captions);
    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_EQ(test::readWholeFile(program_ / "res" / part),
                  test::readWholeFile(folder_.path() / "catalogue" / part))
            << part;
    ASSERT_TRUE(catalogueLoaded(*program)) << log();
    auto [x, y] = display_->windowOrigin(window);
    window_ = QPoint(x, y);
    screenshot("1-first-start");

    // A keyword search: every title whose name holds the text, in catalogue order.
    int expected = 0;
    for (int k = 1000; k < 1000 + kRecords; ++k)
        expected += std::to_string(k).find(kSearchText) != std::string::npos;
    ASSERT_EQ(display_->search(window, kSearchText),
              "【青梭】搜索完毕，共搜索到" + std::to_string(expected) + "条结果。")
        << log();
    std::vector<ScreenRow> results = waitForRows("2-results", [&](const std::vector<ScreenRow>& rows) {
        return static_cast<int>(rows.size()) == expected;
    });
    ASSERT_EQ(static_cast<int>(results.size()), expected) << describe(results);
    for (const ScreenRow& row : results) EXPECT_EQ(row.icon, Icon::GreenBall) << describe(results);

    // The second title is one the torrent site has nothing for: its row turns to the red ball.
    doubleClick(rowPoint(results[1]));
    results = waitForRows("3-no-result", [&](const std::vector<ScreenRow>& rows) {
        return rows.size() > 1 && rows[1].icon == Icon::RedBall;
    });
    ASSERT_GT(results.size(), 1u);
    EXPECT_EQ(results[1].icon, Icon::RedBall) << describe(results);
    EXPECT_EQ(results[0].icon, Icon::GreenBall) << describe(results);

    // The first title has files: the list of tab "搜索" replaces the results, one magnet per file.
    const std::vector<services::TorrentResult> files = services::torrentResultsFor(kKnownCode);
    ASSERT_GE(files.size(), 2u);
    doubleClick(rowPoint(results[0]));
    std::vector<ScreenRow> fileRows = waitForRows("4-files", [&](const std::vector<ScreenRow>& rows) {
        return rows.size() == files.size() && std::all_of(rows.begin(), rows.end(), [](const ScreenRow& r) {
                   return r.icon == Icon::Magnet;
               });
    });
    ASSERT_EQ(fileRows.size(), files.size()) << describe(fileRows) << log();
    for (const ScreenRow& row : fileRows) EXPECT_EQ(row.icon, Icon::Magnet) << describe(fileRows);

    // A double click on a file puts its own magnet link on the clipboard, for other programs.
    for (std::size_t k : {files.size() - 1, std::size_t{0}}) {
        doubleClick(rowPoint(fileRows[k]));
        std::string magnet = "magnet:?xt=urn:btih:" + files[k].infoHash;
        EXPECT_EQ(waitForClipboard(magnet), magnet) << "file " << k;
    }

    // Back on tab "结果" the marked title keeps its red ball.
    click(window_ + kResultsTab);
    results = waitForRows("5-results-marked", [&](const std::vector<ScreenRow>& rows) {
        return static_cast<int>(rows.size()) == expected && rows[1].icon == Icon::RedBall;
    });
    ASSERT_EQ(static_cast<int>(results.size()), expected) << describe(results);
    EXPECT_EQ(results[1].icon, Icon::RedBall) << describe(results);
    QImage(QString::fromStdString((kBuild / "journey-5-results-marked.png").string()))
        .copy(QRect(window_, QSize(768, 520)))
        .save(QString::fromStdString((kBuild / "journey-main.png").string()));

    // "查看封面" from the popup of the first row: the window "封面" shows that title's cover.
    click(rowPoint(results[0]));
    const std::string before = display_->xdotool("search --onlyvisible --class .");
    click(rowPoint(results[0]), 3);
    // The keys go to the popup once it is on the screen: a window more than before.
    ASSERT_TRUE(test::waitUntil([&] { return display_->xdotool("search --onlyvisible --class .") != before; },
                                60s, 50ms))
        << "no popup menu";
    display_->xdotool("key --delay 80 Down Down Return");
    std::string cover = display_->findWindow("^封面$", *program);
    ASSERT_FALSE(cover.empty()) << log();
    auto [cx, cy] = display_->windowOrigin(cover);
    QRect coverArea(cx, cy, 541, 381);
    std::string jpeg = services::coverJpeg("/covers/" + kKnownCode + ".jpg");
    QImage picture =
        QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()));
    ASSERT_FALSE(picture.isNull());
    // Drawn centred and shrunk uniformly to the client height; compare the window's pixels with
    // the picture's at a few places inside it.
    QSize drawn = picture.size().scaled(coverArea.size(), Qt::KeepAspectRatio);
    QRect target(coverArea.x() + (coverArea.width() - drawn.width()) / 2,
                 coverArea.y() + (coverArea.height() - drawn.height()) / 2, drawn.width(), drawn.height());
    auto matches = [&](const QImage& shot) {
        int alike = 0, probes = 0;
        for (double fx : {0.3, 0.5, 0.7})
            for (double fy : {0.3, 0.5, 0.7}) {
                QPoint at(target.x() + int(fx * target.width()), target.y() + int(fy * target.height()));
                QColor want = picture.pixelColor(int(fx * picture.width()), int(fy * picture.height()));
                QColor got = shot.pixelColor(at);
                ++probes;
                alike += std::abs(want.red() - got.red()) < 40 && std::abs(want.green() - got.green()) < 40 &&
                         std::abs(want.blue() - got.blue()) < 40;
            }
        return alike >= probes - 2;
    };
    QImage shot;
    EXPECT_TRUE(test::waitUntil([&] { return matches(shot = screenshot("6-cover")); }, 60s, 100ms)) << log();
    QColor background = shot.pixelColor(coverArea.topLeft() + QPoint(3, 3));
    QColor middle = shot.pixelColor(coverArea.center());
    EXPECT_NE(middle, background);

    shot.copy(coverArea).save(QString::fromStdString((kBuild / "journey-cover.png").string()));

    test::expectNoSanitizerReport(log());
}

// A title whose catalogue code holds a space: the lookup sends it as %20 and finds its files, and
// a magnet copied from them stays on the clipboard after the window is closed and the program
// has ended, held by the desktop's clipboard manager.
TEST_F(JourneyTest, ACodeWithASpaceIsLookedUpAndItsMagnetOutlivesTheProgram) {
    const std::string code = "ABC 123";
    test::writeCatalogue(
        folder_.path() / "catalogue", kRecords, "http://127.0.0.1:" + std::to_string(coverPort_) + "/covers/",
        test::catalogueRecord("空格番号的标题 SPACE7", code, "http://127.0.0.1/ABC 123.jpg"));
    placeCatalogue();

    fs::path ready = folder_.path() / "manager-ready";
    ChildProcess manager({QINGSUO_CLIPBOARD_MANAGER, ready.string()}, {{"DISPLAY", display_->name()}},
                         (folder_.path() / "manager.log").string());
    test::waitUntil([&] { return fs::exists(ready) || !manager.running(); });
    ASSERT_TRUE(fs::exists(ready)) << test::readWholeFile(folder_.path() / "manager.log");

    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue", {}, coverPort_);
    ASSERT_TRUE(services.ready()) << log();
    auto program = test::startProgramOnDisplay(program_ / "qingsuo", *display_, services, folder_.path());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(lookUpTheOneTitleHolding("SPACE7", kRecords + 1, *program, &window));

    const std::vector<services::TorrentResult> files = services::torrentResultsFor(code);
    ASSERT_FALSE(files.empty());
    std::vector<ScreenRow> fileRows = waitForRows("space-files", [&](const std::vector<ScreenRow>& rows) {
        return rows.size() == files.size() && std::all_of(rows.begin(), rows.end(), [](const ScreenRow& r) {
                   return r.icon == Icon::Magnet;
               });
    });
    ASSERT_EQ(fileRows.size(), files.size()) << describe(fileRows) << log();
    EXPECT_NE(log().find("torrent GET /search/ABC%20123 200"), std::string::npos) << log();

    doubleClick(rowPoint(fileRows[0]));
    const std::string magnet = "magnet:?xt=urn:btih:" + files[0].infoHash;
    ASSERT_EQ(waitForClipboard(magnet), magnet);

    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(display_->closeWindow(window));
    EXPECT_EQ(program->waitForExit(20s), 0) << log();
    test::printEndFigure("closed with the clipboard to hand over", closed);
    EXPECT_EQ(display_->clipboard(), magnet) << test::readWholeFile(folder_.path() / "manager.log");
    test::expectNoSanitizerReport(log()); // the exit destroys Qt's application object under running workers
}

// The torrent site takes a minute to answer; the window is closed while the lookup waits. The
// program ends at once rather than when the site or the lookup's time-out would let it.
TEST_F(JourneyTest, ClosingTheWindowDuringAStalledLookupEndsTheProgram) {
    placeCatalogue();
    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue",
                                   {"--torrent-delay", "60000"}, coverPort_);
    ASSERT_TRUE(services.ready()) << log();
    auto program = test::startProgramOnDisplay(program_ / "qingsuo", *display_, services, folder_.path());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(lookUpTheOneTitleHolding("1000", kRecords, *program, &window));
    // The lookup is under way once a connection to the site stands.
    const int torrentPort = std::stoi(services.torrentHost.substr(services.torrentHost.rfind(':') + 1));
    ASSERT_TRUE(test::waitUntil([&] { return connectionTo(torrentPort); })) << log();

    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(display_->closeWindow(window));
    // Far below the minute the site takes; the end is not timed closer than that here.
    EXPECT_EQ(program->waitForExit(30s), 0) << log();
    test::printEndFigure("closed during a stalled lookup", closed);
    test::expectNoSanitizerReport(log());
}

// The keys alone after the start: the selector's mode, Ctrl+F, the code, Return; Tab, Down, the
// Menu key and Escape, Return for the lookup; Down and Return, Down and Ctrl+C for magnet links.
TEST_F(JourneyTest, ByKeysAlone) {
    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue", {}, coverPort_);
    ASSERT_TRUE(services.ready()) << log();
    placeCatalogue();
    auto program = test::startProgramOnDisplay(program_ / "qingsuo", *display_, services, folder_.path());
    std::string window = display_->findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << log();
    auto [x, y] = display_->windowOrigin(window);
    window_ = QPoint(x, y);
    // The catalogue is loaded after the version gate; the keys wait for it as a person waits for
    // the program to be ready.
    ASSERT_TRUE(catalogueLoaded(*program)) << log();
    // The desktop gives a new window the keyboard; the pointer rests far from the list.
    ASSERT_TRUE(display_->focus(window));
    display_->xdotool("mousemove 1020 764");

    // The selector has the focus: Down picks "高级查找", which searches the whole record.
    display_->keys("Down");
    ASSERT_EQ(display_->searchByKeys(window, kKnownCode), test::searchDoneCaption(1)) << log();

    // Into the list and onto its only row.
    display_->keys("Tab Down");
    std::vector<ScreenRow> results = waitForRows("keys-1-result", [](const std::vector<ScreenRow>& rows) {
        return rows.size() == 1 && rows[0].icon == Icon::GreenBall;
    });
    ASSERT_EQ(results.size(), 1u) << describe(results);

    // The Menu key opens the popup at the selected row, not at the pointer; Escape closes it.
    const std::set<std::string> before = visibleWindows();
    display_->keys("Menu");
    std::string popup;
    test::waitUntil(
        [&] {
            for (const std::string& id : visibleWindows())
                if (!before.count(id)) popup = id;
            return !popup.empty();
        },
        60s, 50ms);
    ASSERT_FALSE(popup.empty()) << "no popup menu";
    auto [px, py] = display_->windowOrigin(popup);
    EXPECT_GT(px, window_.x() + kListArea.left()) << px;
    EXPECT_LT(px, window_.x() + kListArea.right()) << px;
    EXPECT_LE(std::abs(py - results[0].middle), 18) << py << " row at " << results[0].middle;
    display_->keys("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return visibleWindows() == before; }, 60s, 50ms)) << "the popup stayed";

    // Return looks the title up: the request reaches the site and its files fill tab "搜索".
    const std::vector<services::TorrentResult> files = services::torrentResultsFor(kKnownCode);
    ASSERT_GE(files.size(), 2u);
    display_->keys("Return");
    std::vector<ScreenRow> fileRows = waitForRows("keys-2-files", [&](const std::vector<ScreenRow>& rows) {
        return rows.size() == files.size() && std::all_of(rows.begin(), rows.end(), [](const ScreenRow& r) {
                   return r.icon == Icon::Magnet;
               });
    });
    ASSERT_EQ(fileRows.size(), files.size()) << describe(fileRows) << log();
    EXPECT_NE(test::readWholeFile(services.log()).find("GET /search/" + kKnownCode), std::string::npos)
        << log();

    // The focus went along with the tab: Down selects the first file, Return copies its magnet
    // link; Down again and Ctrl+C copy the second.
    struct Copy {
        const char* keys;
        std::size_t file;
    };
    for (const Copy& copy : {Copy{"Down Return", 0}, Copy{"Down ctrl+c", 1}}) {
        display_->keys(copy.keys);
        std::string magnet = "magnet:?xt=urn:btih:" + files[copy.file].infoHash;
        EXPECT_EQ(waitForClipboard(magnet), magnet) << copy.keys;
    }
    screenshot("keys-3-copied");
    test::expectNoSanitizerReport(log());
}

// The program on a screen of twice the pixel density, as QT_SCALE_FACTOR=2 makes it: the window is
// twice the size with the same layout, the row pictures are drawn sharp at 32 pixels, and a
// title without files is marked as at 1x. Its screenshot is the README's second picture.
class HighDensityJourneyTest : public JourneyTest {
protected:
    static void SetUpTestSuite() { display_ = new test::VirtualDisplay("1600x1200"); }
};

TEST_F(HighDensityJourneyTest, TwiceTheSizeWithSharpPictures) {
    constexpr int kScale = 2;
    test::ServicesProcess services(kBuild, folder_.path(), folder_.path() / "catalogue",
                                   {"--unknown-code", kUnknownCode}, coverPort_);
    ASSERT_TRUE(services.ready()) << log();
    placeCatalogue();
    auto program = test::startProgramOnDisplay(program_ / "qingsuo", *display_, services, folder_.path(),
                                               {{"QT_SCALE_FACTOR", std::to_string(kScale)}});
    std::string window = display_->findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << log();
    ASSERT_TRUE(catalogueLoaded(*program)) << log();
    std::string geometry;
    test::waitUntil([&] {
        geometry = display_->xdotool("getwindowgeometry --shell " + window);
        return geometry.find("HEIGHT=1040") != std::string::npos;
    });
    ASSERT_TRUE(display_->focus(window));
    EXPECT_NE(geometry.find("WIDTH=1536"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=1040"), std::string::npos) << geometry;
    auto [x, y] = display_->windowOrigin(window);
    window_ = QPoint(x, y);
    display_->xdotool("mousemove 1590 1190");

    int expected = 0;
    for (int k = 1000; k < 1000 + kRecords; ++k)
        expected += std::to_string(k).find(kSearchText) != std::string::npos;
    ASSERT_EQ(display_->searchByKeys(window, kSearchText), test::searchDoneCaption(expected)) << log();
    // The second title has no files: Tab, Down twice and Return mark it.
    display_->keys("Tab Down Down Return");
    std::vector<ScreenRow> results = waitForRows(
        "2x-results",
        [&](const std::vector<ScreenRow>& rows) {
            return static_cast<int>(rows.size()) == expected && rows[1].icon == Icon::RedBall;
        },
        kScale);
    ASSERT_EQ(static_cast<int>(results.size()), expected) << describe(results);
    EXPECT_EQ(results[0].icon, Icon::GreenBall) << describe(results);
    EXPECT_EQ(results[1].icon, Icon::RedBall) << describe(results);
    // The same rows, twice as tall.
    EXPECT_EQ(results[2].middle - results[0].middle, 2 * 18 * kScale) << describe(results);

    // The first row's ball on the screen is the picture drawn at 32 pixels, not 16 blown up.
    QImage shot(QString::fromStdString((kBuild / "journey-2x-results.png").string()));
    const QString ball = QString::fromUtf8(QINGSUO_SOURCE_DIR "/gui/icons/green-ball.svg");
    QRect cell(window_.x() + kListArea.left() * kScale, results[0].middle - 9 * kScale, 24 * kScale,
               18 * kScale);
    const double sharp = test::bestMatch(shot, cell, test::referencePicture(ball, 16 * kScale));
    const double blownUp = test::bestMatch(shot, cell, test::blownUpPicture(ball, 16 * kScale, kScale));
    EXPECT_LT(sharp, 3.0);
    EXPECT_GT(blownUp, sharp + 2.0);

    shot.copy(QRect(window_, QSize(768, 520) * kScale))
        .save(QString::fromStdString((kBuild / "journey-main-2x.png").string()));
    test::expectNoSanitizerReport(log());
}

} // namespace
} // namespace qs
