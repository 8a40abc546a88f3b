// SPDX-License-Identifier: MIT
// The cover window: placement arithmetic, the picture kinds it shows, the one window reused and
// brought back, a later picture replacing an earlier one, and the window going with its owner.

#include "gui/cover_window.h"
#include "gui/main_window.h"
#include "tests/support/test_application.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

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

ByteString encoded(QSize size, QColor colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return ByteString(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// A cursor file is an icon file whose header says type 2.
ByteString cursorFile(QSize size) {
    ByteString bytes = encoded(size, Qt::yellow, "ICO");
    bytes.data()[2] = 2;
    return bytes;
}

// Qt writes no GIF; a 1 by 1 picture made by hand.
ByteString gifFile() {
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
                              "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
    return ByteString(gif, sizeof gif - 1);
}

TEST(DecodeCoverPicture, OnlyThePictureKindsTheWindowHasAlwaysShown) {
    struct Case {
        const char* name;
        ByteString bytes;
        QSize size; // empty: no picture
    };
    const std::string page = "<html><body>404 Not Found</body></html>";
    const Case cases[] = {
        {"JPEG", encoded({800, 600}, Qt::red, "JPEG"), {800, 600}},
        {"BMP", encoded({100, 50}, Qt::blue, "BMP"), {100, 50}},
        {"GIF", gifFile(), {1, 1}},
        {"ICO", encoded({32, 32}, Qt::green, "ICO"), {32, 32}},
        {"CUR", cursorFile({16, 16}), {16, 16}},
        {"PNG", encoded({40, 40}, Qt::green, "PNG"), {}},
        {"an error page", ByteString(page.data(), page.size()), {}},
        {"nothing", ByteString(), {}},
        {"a JPEG cut short", ByteString(encoded({64, 64}, Qt::red, "JPEG").data(), 10), {}},
    };
    test_support::testApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = decodeCoverPicture(c.bytes);
        EXPECT_EQ(picture.isNull(), c.size.isEmpty());
        if (!c.size.isEmpty()) {
            EXPECT_EQ(picture.size(), c.size);
        }
    }
}

class CoverWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::testApplication();
        window = new MainWindow;
        window->show();
    }
    void TearDown() override { delete window.data(); }

    QPointer<MainWindow> window;
};

TEST_F(CoverWindowTest, OpensOwnedAndCentredAndDrawsALargePictureShrunk) {
    EXPECT_EQ(window->coverWindow(), nullptr);
    window->openCoverWindow();
    CoverWindow* cover = window->coverWindow();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_TRUE(cover->isWindow());
    EXPECT_EQ(cover->windowTitle(), QString::fromUtf8("封面"));
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(cover);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(QAccessible::Name), QString::fromUtf8("封面"));
    EXPECT_EQ(cover->size(), QSize(541, 381));
    EXPECT_EQ(cover->minimumSize(), cover->maximumSize());
    EXPECT_EQ(cover->parentWidget(), window.data());
    EXPECT_EQ(cover->pos() + cover->rect().center(), cover->screen()->geometry().center());
    EXPECT_TRUE(cover->picture().isNull()); // nothing until a picture is given

    window->showCover(encoded({800, 600}, Qt::red, "JPEG"));
    EXPECT_EQ(cover->picture().size(), QSize(800, 600));
    QImage shown = cover->grab().toImage();
    EXPECT_NE(shown.pixelColor(8, 190), QColor(Qt::red)) << "left margin stays background";
    EXPECT_GT(shown.pixelColor(30, 190).red(), 200) << "the picture, shrunk to 508 wide";
    EXPECT_GT(shown.pixelColor(520, 10).red(), 200);
}

// A second cover uses the open window, brought back if minimised; the picture given last is the
// one shown, and bytes that are no picture leave the window without one.
TEST_F(CoverWindowTest, OneWindowReusedAndTheLatestPictureShown) {
    window->openCoverWindow();
    QPointer<CoverWindow> first = window->coverWindow();
    window->showCover(encoded({800, 600}, Qt::red, "JPEG"));
    first->showMinimized();
    window->openCoverWindow();
    EXPECT_EQ(window->coverWindow(), first.data());
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());

    window->showCover(encoded({100, 50}, Qt::blue, "BMP"));
    EXPECT_EQ(first->picture().size(), QSize(100, 50));
    const QImage shown = first->grab().toImage();
    EXPECT_GT(shown.pixelColor(270, 190).blue(), 200) << "at its own size in the middle";
    EXPECT_NE(shown.pixelColor(200, 190), QColor(Qt::blue));
    window->showCover(encoded({40, 40}, Qt::green, "PNG"));
    EXPECT_TRUE(first->picture().isNull());
}

// A closed cover window is gone with its picture: a picture given then opens nothing, and the
// next one opens empty.
TEST_F(CoverWindowTest, AClosedWindowTakesItsPictureWithIt) {
    window->showCover(encoded({100, 50}, Qt::blue, "BMP"));
    EXPECT_EQ(window->coverWindow(), nullptr);
    window->openCoverWindow();
    QPointer<CoverWindow> cover = window->coverWindow();
    window->showCover(encoded({100, 50}, Qt::blue, "BMP"));
    cover->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.isNull(); }, 60000));
    EXPECT_EQ(window->coverWindow(), nullptr);
    window->showCover(encoded({100, 50}, Qt::blue, "BMP"));
    EXPECT_EQ(window->coverWindow(), nullptr);
    window->openCoverWindow();
    ASSERT_NE(window->coverWindow(), nullptr);
    EXPECT_TRUE(window->coverWindow()->picture().isNull());
}

TEST_F(CoverWindowTest, DeletingTheMainWindowTakesTheCoverWindowWithIt) {
    window->openCoverWindow();
    QPointer<CoverWindow> cover = window->coverWindow();
    ASSERT_FALSE(cover.isNull());
    delete window.data();
    EXPECT_TRUE(cover.isNull());
}

} // namespace
