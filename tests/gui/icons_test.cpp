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

// The icon a list row shows for each image of its list's image list.
std::vector<Source> rowImages(ListViewControl& list, QTableView* view, std::vector<const char*> pictures) {
    std::vector<Source> sources;
    list.deleteAllRows();
    int row = list.insertRow();
    list.setText(row, 0, "x");
    for (int image = 0; image < static_cast<int>(pictures.size()); ++image) {
        list.setImage(row, 0, image);
        QCoreApplication::processEvents();
        QVariant decoration = view->model()->data(view->model()->index(row, 0), Qt::DecorationRole);
        sources.push_back({view->objectName().toStdString() + " image " + std::to_string(image),
                           decoration.value<QIcon>(), pictures[static_cast<std::size_t>(image)], 16});
    }
    return sources;
}

TEST_F(WindowTest, EveryIconIsDrawnFromItsPictureAtTheDevicePixelRatio) {
    auto* toolbar = child<QToolBar>("工具条1");
    std::vector<Source> sources = {
        {"program icon", window->windowIcon(), "program", 48},
        {"toolbar 查找", toolbar->actions()[1]->icon(), "find", 16},
        {"toolbar 咨询", toolbar->actions()[2]->icon(), "list-window", 16},
        {"search button", child<QToolButton>("图形按钮1")->icon(), "search-button", 16},
    };
    for (Source& s : rowImages(controls->超级列表框1, child<QTableView>("超级列表框1"),
                               {"check", "green-ball", "red-ball", "back-arrow"}))
        sources.push_back(s);
    for (Source& s :
         rowImages(controls->超级列表框2, child<QTableView>("超级列表框2"), {"picture-file", "magnet"}))
        sources.push_back(s);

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
