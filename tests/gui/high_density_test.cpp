// SPDX-License-Identifier: MIT
// The main window on a screen of twice the pixel density (QT_SCALE_FACTOR=2, set below before
// the application starts): twice the size with the same layout, and the pictures on it drawn at
// full resolution rather than as 16-pixel bitmaps blown up.

#include "gui/icons.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/picture_match.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <string>

using namespace qs;

namespace {

using test::WindowTest;

// Read once, when the test application is made.
const bool doubleDensity = qputenv("QT_SCALE_FACTOR", "2");

TEST_F(WindowTest, TwiceTheSizeWithTheSameLayoutAndSharpPictures) {
    ASSERT_TRUE(doubleDensity);
    ASSERT_EQ(window->devicePixelRatio(), 2.0);
    // The layout is in the window's own units, the same as at 1x.
    EXPECT_EQ(window->size(), QSize(768, 569));
    EXPECT_EQ(child<QWidget>("图形按钮1")->geometry(), QRect(739, 3, 20, 20));
    EXPECT_EQ(child<QWidget>("选择夹1")->geometry(), QRect(1, 23, 760, 489));

    appendResults({{"x", "X-1", ""}}); // a found row: the green ball
    const int row = 0;

    const QPixmap grabbed = window->grab();
    EXPECT_EQ(grabbed.devicePixelRatio(), 2.0);
    ASSERT_EQ(grabbed.size(), window->size() * 2);
    const QImage shot = grabbed.toImage();

    auto deviceArea = [&](QWidget* w, QRect local) {
        return QRect(w->mapTo(window.data(), local.topLeft()) * 2, local.size() * 2);
    };
    auto* toolbar = child<QToolBar>("工具条1");
    auto* view = child<QTableView>("超级列表框1");
    struct Shown {
        std::string what;
        QRect area; // device pixels of the screen
        const char* picture;
    };
    const Shown shown[] = {
        {"search button",
         deviceArea(child<QToolButton>("图形按钮1"), child<QToolButton>("图形按钮1")->rect()),
         "search-button"},
        {"toolbar 查找",
         deviceArea(toolbar->widgetForAction(toolbar->actions()[1]),
                    toolbar->widgetForAction(toolbar->actions()[1])->rect()),
         "find"},
        {"green ball of a result row",
         deviceArea(view->viewport(), view->visualRect(view->model()->index(row, 0))), "green-ball"},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(s.area));
        const double sharp =
            test::bestMatch(shot, s.area, test::referencePicture(svgIconFile(s.picture), 32));
        const double blownUp =
            test::bestMatch(shot, s.area, test::blownUpPicture(svgIconFile(s.picture), 32, 2));
        EXPECT_LT(sharp, 2.0);
        EXPECT_GT(blownUp, sharp + 2.0);
    }
}

} // namespace
