// SPDX-License-Identifier: MIT
// Every picture of the main window is drawn from its vector picture at the pixel ratio of the
// screen it is shown on, not as a 16-pixel bitmap blown up.

#include "gui/icons.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/picture_match.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

using namespace qs;

namespace {

using test::WindowTest;

struct Source {
    std::string what;
    QIcon icon;
    const char* picture;
    int size; // logical pixels
};

// The icon a list row shows in column 0.
QIcon rowIcon(QTableView* view, int row) {
    return view->model()->data(view->model()->index(row, 0), Qt::DecorationRole).value<QIcon>();
}

TEST_F(WindowTest, EveryIconIsDrawnFromItsPictureAtTheDevicePixelRatio) {
    auto* toolbar = child<QToolBar>("工具条1");
    std::vector<Source> sources = {
        {"program icon", window->windowIcon(), "program", 48},
        {"toolbar 查找", toolbar->actions()[1]->icon(), "find", 16},
        {"toolbar 咨询", toolbar->actions()[2]->icon(), "list-window", 16},
        {"search button", child<QToolButton>("图形按钮1")->icon(), "search-button", 16},
    };
    // Every picture of each list's image list, one row showing each.
    const std::pair<ResultIcon, const char*> resultIcons[] = {{ResultIcon::Check, "check"},
                                                              {ResultIcon::GreenBall, "green-ball"},
                                                              {ResultIcon::RedBall, "red-ball"},
                                                              {ResultIcon::BackArrow, "back-arrow"}};
    std::vector<test::ResultTexts> rows(std::size(resultIcons), test::ResultTexts{"x", "", ""});
    appendResults(rows);
    for (int row = 0; row < static_cast<int>(std::size(resultIcons)); ++row) {
        const auto [icon, picture] = resultIcons[row];
        window->setResultMark(window->results().idOf(row), icon, "x");
        sources.push_back({std::string("result row ") + picture,
                           rowIcon(child<QTableView>("超级列表框1"), row), picture, 16});
    }
    window->appendFiles({{"x", "h", {}, FileIcon::PictureFile}, {"x", "h", {}, FileIcon::Magnet}});
    sources.push_back(
        {"file row picture-file", rowIcon(child<QTableView>("超级列表框2"), 0), "picture-file", 16});
    sources.push_back({"file row magnet", rowIcon(child<QTableView>("超级列表框2"), 1), "magnet", 16});

    for (const Source& s : sources) {
        for (int ratio : {1, 2, 3}) {
            SCOPED_TRACE(s.what + " at " + std::to_string(ratio) + "x");
            QPixmap drawn = s.icon.pixmap(QSize(s.size, s.size), ratio);
            EXPECT_EQ(drawn.devicePixelRatio(), ratio);
            EXPECT_EQ(drawn.size(), QSize(s.size, s.size) * ratio);
            const int pixels = s.size * ratio;
            const double sharp = test::pictureDifference(
                drawn.toImage(), test::referencePicture(svgIconFile(s.picture), pixels));
            EXPECT_LT(sharp, 1.0);
            if (ratio > 1) {
                // The check can tell: a blown-up bitmap is far from the sharp picture.
                EXPECT_GT(test::pictureDifference(test::blownUpPicture(svgIconFile(s.picture), pixels, ratio),
                                                  test::referencePicture(svgIconFile(s.picture), pixels)),
                          sharp + 1.0);
            }
        }
    }
}

} // namespace
