// SPDX-License-Identifier: MIT
// The cover window: placement arithmetic, the one reused window, pictures fetched in the
// background from a local cover host, and what shows no picture.

#include "app/program.h"
#include "gui/main_window.h"
#include "platform/url_file.h"
#include "search/cover_window.h"
#include "tests/support/local_server.h"
#include "tests/support/test_application.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace qs;

namespace {

TEST(CoverPictureRect, FitsOrShrinksUniformlyAndCentres) {
    struct Case {
        QSize picture, client;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 50}, {541, 381}, {220, 165, 100, 50}},  // fits: own size, centred
        {{541, 381}, {541, 381}, {0, 0, 541, 381}},    // exactly fits
        {{800, 600}, {541, 381}, {16, 0, 508, 381}},   // height decides: 0.635
        {{1082, 200}, {541, 381}, {0, 140, 541, 100}}, // width decides: 0.5
        {{542, 10}, {541, 381}, {0, 186, 541, 9}},     // 9.98 truncates to 9
        {{0, 0}, {541, 381}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coverPictureRect(c.picture, c.client), c.expected)
            << c.picture.width() << "x" << c.picture.height();
}

QByteArray encoded(QSize size, QColor colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class CoverWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::testApplication();
        auto serve = [this](const char* path, QByteArray bytes, const char* type, int status = 200) {
            server.server().Get(path, [bytes, type, status](const httplib::Request&, httplib::Response& r) {
                r.status = status;
                r.set_content(bytes.toStdString(), type);
            });
        };
        serve("/big.jpg", encoded({800, 600}, Qt::red, "JPEG"), "image/jpeg");
        serve("/small.bmp", encoded({100, 50}, Qt::blue, "BMP"), "image/bmp");
        // Qt writes no GIF; a 1 by 1 picture made by hand.
        static const char gif[] =
            "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
            "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
        serve("/anim.gif", QByteArray(gif, sizeof gif - 1), "image/gif");
        serve("/picture.png", encoded({40, 40}, Qt::green, "PNG"), "image/png");
        serve("/missing.jpg", "<html><body>404 Not Found</body></html>", "text/html", 404);
        server.server().Get("/slow.jpg", [this](const httplib::Request&, httplib::Response& r) {
            server.waitForRelease(std::chrono::seconds(60));
            r.set_content(encoded({800, 600}, Qt::red, "JPEG").toStdString(), "image/jpeg");
        });
        server.start();
        // An answered request: the server's workers are all there, so the only thread a cover
        // starts below is its fetch.
        ASSERT_FALSE(readUrlFile(server.url("/small.bmp")).empty());
        window = new MainWindow(programWindowEvents());
        controls = window->controls();
        window->show();
    }
    void TearDown() override {
        server.release();
        delete window;
    }

    void addRow(const std::string& path) {
        int k = controls->超级列表框1.insertRow();
        controls->超级列表框1.setText(k, 0, "title");
        controls->列表框1.addItem(path.empty() ? "" : server.url(path));
    }
    // The threads of this process, by id.
    static std::set<std::string> threads() {
        std::set<std::string> ids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(task.path().filename());
        return ids;
    }
    // Shows the cover of `row`; the thread that fetches it, which ends once it has handed the
    // answer to the window thread.
    std::set<std::string> showCoverOfRow(int row) {
        controls->超级列表框1.selectRow(row);
        const std::set<std::string> before = threads();
        showCover();
        std::set<std::string> fetch;
        for (const std::string& id : threads())
            if (!before.count(id)) fetch.insert(id);
        return fetch;
    }
    // Lets the window thread work until the fetch has handed its answer over and ended: whatever
    // that answer does to the window is done by then.
    static bool waitForFetch(const std::set<std::string>& fetch) {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& id : fetch)
                    if (std::filesystem::exists("/proc/self/task/" + id)) return false;
                return true;
            },
            60000);
    }
    // The fetch runs in the background; the window is there at once.
    bool waitForPicture() {
        return QTest::qWaitFor([] { return !coverPicture().isNull(); }, 60000);
    }

    test::LocalServer server;
    MainWindow* window = nullptr;
    std::shared_ptr<MainWindowControls> controls;
};

TEST_F(CoverWindowTest, OpensOwnedAndCentredAndDrawsALargePictureShrunk) {
    addRow("/big.jpg");
    showCoverOfRow(0);
    QWidget* cover = coverWindow();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->windowTitle(), QString::fromUtf8("封面"));
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(cover);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(QAccessible::Name), QString::fromUtf8("封面"));
    EXPECT_EQ(cover->size(), QSize(541, 381));
    EXPECT_EQ(cover->parentWidget(), window);
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(coverPicture().size(), QSize(800, 600));
    QImage shown = cover->grab().toImage();
    EXPECT_NE(shown.pixelColor(8, 190), QColor(Qt::red)) << "left margin stays background";
    EXPECT_GT(shown.pixelColor(30, 190).red(), 200) << "the picture, shrunk to 508 wide";
    EXPECT_GT(shown.pixelColor(520, 10).red(), 200);
}

TEST_F(CoverWindowTest, PictureKindsAndWhatShowsNothing) {
    struct Case {
        std::string path;
        bool picture;
    };
    const Case cases[] = {
        {"/small.bmp", true},    {"/anim.gif", true},     {"/big.jpg", true},
        {"/missing.jpg", false}, {"/picture.png", false}, {"", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) addRow(cases[i].path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (QWidget* open = coverWindow()) open->close(); // a fresh window starts without a picture
        ASSERT_TRUE(QTest::qWaitFor([] { return coverWindow() == nullptr; }, 60000));
        const std::set<std::string> fetch = showCoverOfRow(static_cast<int>(i));
        if (cases[i].picture) {
            EXPECT_TRUE(waitForPicture()) << cases[i].path;
        } else {
            ASSERT_TRUE(waitForFetch(fetch)) << cases[i].path;
            EXPECT_TRUE(coverPicture().isNull()) << cases[i].path;
        }
    }
}

TEST_F(CoverWindowTest, SecondCoverReusesTheWindowAndTheLaterCallWins) {
    addRow("/slow.jpg");
    addRow("/small.bmp");
    const std::set<std::string> slow = showCoverOfRow(0);
    QWidget* first = coverWindow();
    showCoverOfRow(1); // answers long before the slow one
    EXPECT_EQ(coverWindow(), first);
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(coverPicture().size(), QSize(100, 50));
    server.release(); // the slow, earlier fetch ends now and must not replace the picture
    ASSERT_TRUE(waitForFetch(slow));
    EXPECT_EQ(coverPicture().size(), QSize(100, 50));
}

TEST_F(CoverWindowTest, ClosingTheMainWindowTakesTheCoverWindowWithIt) {
    addRow("/slow.jpg");
    const std::set<std::string> fetch = showCoverOfRow(0);
    ASSERT_NE(coverWindow(), nullptr);
    delete window; // the fetch is still held by the server
    window = nullptr;
    EXPECT_EQ(coverWindow(), nullptr);
    server.release();
    EXPECT_TRUE(waitForFetch(fetch)); // the late answer finds no window and touches nothing
}

} // namespace
