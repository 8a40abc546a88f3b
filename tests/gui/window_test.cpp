// SPDX-License-Identifier: MIT
// The main window as the user and the other subsystems see it: controls and their texts, the
// search box placeholder, the toolbar, the popup menu and the control operations from threads.

#include "gui/qt_text.h"
#include "gui/window_handlers.h"
#include "platform/codepage.h"
#include "tests/gui/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace qs;

namespace {

using test::ui;
using test::WindowTest;

// ---- the window and its controls

TEST_F(WindowTest, WindowFrameCaptionAndIcon) {
    EXPECT_EQ(window->windowTitle(), ui("青梭"));
    EXPECT_EQ(controls->caption(), gbk("青梭"));
    EXPECT_EQ(window->size(), QSize(768, 569)); // the template size, until the created routine
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(mainWindowControls(), controls);
    EXPECT_EQ(controls->window, window.data());
}

TEST_F(WindowTest, ControlsSitInTheirPlaces) {
    struct Place {
        const char* name;
        QRect geometry;
        int page; // -1: on the window itself
        bool shown;
    };
    const Place places[] = {
        {"组合框1", {520, 2, 93, 20}, -1, true},    {"编辑框1", {616, 2, 120, 20}, -1, true},
        {"图形按钮1", {739, 3, 20, 20}, -1, true},  {"选择夹1", {1, 23, 760, 489}, -1, true},
        {"超级列表框1", {0, 0, 760, 470}, 0, true}, {"列表框1", {567, 345, 40, 40}, 0, false},
        {"超级列表框2", {0, 0, 760, 470}, 1, true}, {"列表框2", {607, 153, 40, 24}, 1, false},
    };
    auto* tabs = child<QTabWidget>("选择夹1");
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = child<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.geometry);
        EXPECT_EQ(w->parentWidget(),
                  p.page < 0 ? static_cast<QWidget*>(window.data()) : tabs->widget(p.page));
        EXPECT_EQ(w->isHidden(), !p.shown);
    }
    auto* toolbar = child<QToolBar>("工具条1");
    EXPECT_EQ(toolbar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(toolbar->width(), window->width());
    EXPECT_FALSE(child<QComboBox>("组合框1")->isEditable());
    EXPECT_EQ(child<QToolButton>("图形按钮1")->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(child<QToolButton>("图形按钮1")->icon().isNull());
}

TEST_F(WindowTest, TabsColumnsToolbarAndMenu) {
    auto* tabs = child<QTabWidget>("选择夹1");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), ui("结果"));
    EXPECT_EQ(tabs->tabText(1), ui("搜索"));
    EXPECT_EQ(controls->选择夹1.currentTab(), 0);

    struct Column {
        const char* list;
        int column;
        const char* header;
        int width;
    };
    const Column columns[] = {
        {"超级列表框1", 0, "搜索结果[双击查看更多信息]", 740},
        {"超级列表框1", 1, "番号", 0},
        {"超级列表框2", 0, "文件列表[双击复制磁链]", 740},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.header);
        auto* view = child<QTableView>(c.list);
        EXPECT_EQ(view->model()->headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  ui(c.header));
        EXPECT_EQ(view->columnWidth(c.column), c.width);
    }
    EXPECT_EQ(child<QTableView>("超级列表框1")->model()->columnCount(), 2);
    EXPECT_EQ(child<QTableView>("超级列表框2")->model()->columnCount(), 1);

    const QList<QAction*> entries = child<QToolBar>("工具条1")->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0]->isSeparator());
    const char* tips[] = {"查找", "咨询"};
    for (int i = 1; i <= 2; ++i) {
        EXPECT_FALSE(entries[i]->isSeparator());
        EXPECT_TRUE(entries[i]->text().isEmpty());
        EXPECT_EQ(entries[i]->toolTip(), ui(tips[i - 1]));
        EXPECT_FALSE(entries[i]->icon().pixmap(16, 16).isNull());
    }

    auto* menu = child<QMenu>("菜单");
    const QList<QAction*> commands = menu->actions();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), ui("打开"));
    EXPECT_EQ(commands[1]->text(), ui("查看封面"));
    EXPECT_TRUE(commands[0]->isEnabled() && commands[1]->isEnabled());
}

// Each row image is what it means: green for a hit, red for a lookup that found nothing.
TEST_F(WindowTest, RowImagesShowTheirPictures) {
    enum Colour { Green, Red };
    struct Picture {
        const char* list;
        ListViewControl& control;
        int image;
        Colour dominant;
    };
    const Picture pictures[] = {
        {"超级列表框1", controls->超级列表框1, 1, Green},
        {"超级列表框1", controls->超级列表框1, 2, Red},
        {"超级列表框2", controls->超级列表框2, 1, Red},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.image);
        p.control.deleteAllRows();
        int row = p.control.insertRow();
        p.control.setText(row, 0, "x");
        p.control.setImage(row, 0, p.image);
        QCoreApplication::processEvents();
        auto* view = child<QTableView>(p.list);
        QVariant decoration = view->model()->data(view->model()->index(row, 0), Qt::DecorationRole);
        ASSERT_TRUE(decoration.canConvert<QIcon>());
        QImage image = decoration.value<QIcon>().pixmap(QSize(16, 16)).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        long red = 0, green = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                QColor c = image.pixelColor(x, y);
                red += c.red() * c.alpha();
                green += c.green() * c.alpha();
            }
        }
        EXPECT_EQ(p.dominant == Green, green > red);
    }
    // A row without an image shows none.
    int row = controls->超级列表框1.insertRow();
    auto* view = child<QTableView>("超级列表框1");
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->model()->data(view->model()->index(row, 0), Qt::DecorationRole).isValid());
}

// ---- the search box placeholder

enum class Act { Focus, Blur, Type, Set, PopupOver };
struct Step {
    Act act;
    Text text = {};
};

struct PlaceholderCase {
    const char* name;
    Text start;
    Rgb startColour;
    std::vector<Step> steps;
    Text expected;
    Rgb expectedColour;
};

TEST_F(WindowTest, SearchBoxPlaceholder) {
    const Text placeholder = gbk("请输入搜索内容...");
    const Rgb grey{128, 128, 128}, black{0, 0, 0}, blue{0, 0, 200};
    const std::vector<PlaceholderCase> cases = {
        {"focus empties the placeholder and turns it black", placeholder, grey, {{Act::Focus}}, "", black},
        {"focus on other text changes nothing", "abc", blue, {{Act::Focus}}, "abc", blue},
        {"focus on the placeholder text in another colour empties it",
         placeholder,
         blue,
         {{Act::Focus}},
         "",
         black},
        {"leaving it empty restores the placeholder",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Blur}},
         placeholder,
         grey},
        {"three ASCII spaces count as empty",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, "   "}, {Act::Blur}},
         placeholder,
         grey},
        {"a full-width space is kept",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, "\xA1\xA1"}, {Act::Blur}},
         "\xA1\xA1",
         black},
        {"a tab is kept", placeholder, grey, {{Act::Focus}, {Act::Set, "\t"}, {Act::Blur}}, "\t", black},
        {"spaces around a word are kept",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, " ab "}, {Act::Blur}},
         " ab ",
         black},
        {"Chinese text typed is kept",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, gbk("青梭")}, {Act::Blur}},
         gbk("青梭"),
         black},
        {"a popup menu over typed text leaves it",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, placeholder}, {Act::PopupOver}},
         placeholder,
         black},
        {"the placeholder typed exactly stays black",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, placeholder}, {Act::Blur}},
         placeholder,
         black},
        {"and the next focus empties it",
         placeholder,
         grey,
         {{Act::Focus}, {Act::Type, placeholder}, {Act::Blur}, {Act::Focus}},
         "",
         black},
    };
    auto* box = child<QLineEdit>("编辑框1");
    auto* other = child<QComboBox>("组合框1");
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        other->setFocus();
        controls->编辑框1.setText(c.start);
        controls->编辑框1.setTextColor(c.startColour);
        for (const Step& s : c.steps) {
            switch (s.act) {
            case Act::Focus:
                box->setFocus(Qt::MouseFocusReason);
                ASSERT_TRUE(box->hasFocus());
                break;
            case Act::Blur:
                other->setFocus(Qt::MouseFocusReason);
                ASSERT_FALSE(box->hasFocus());
                break;
            case Act::Type: {
                QInputMethodEvent typed;
                typed.setCommitString(toQString(s.text));
                QApplication::sendEvent(box, &typed);
                break;
            }
            case Act::Set:
                controls->编辑框1.setText(s.text);
                break;
            case Act::PopupOver: {
                // The box's own context menu takes the focus only for the while it is open.
                QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
                QApplication::sendEvent(box, &out);
                QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
                QApplication::sendEvent(box, &in);
                break;
            }
            }
        }
        settle();
        EXPECT_EQ(controls->编辑框1.text(), c.expected);
        EXPECT_EQ(box->text(), toQString(c.expected));
        EXPECT_EQ(controls->编辑框1.textColor(), c.expectedColour);
        EXPECT_EQ(box->palette().color(QPalette::Text),
                  QColor(c.expectedColour.r, c.expectedColour.g, c.expectedColour.b));
    }
}

TEST_F(WindowTest, SearchBoxStartsWithItsPlaceholderAndWithoutFocus) {
    auto* box = child<QLineEdit>("编辑框1");
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(controls->编辑框1.text(), gbk("请输入搜索内容..."));
    EXPECT_EQ(controls->编辑框1.textColor(), (Rgb{128, 128, 128}));
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
}

// A search keeps its last read of the box while the counter stands still, so every change of the
// text, typed or set, must move it.
TEST_F(WindowTest, SearchBoxChangeCounterFollowsEveryChange) {
    auto* box = child<QLineEdit>("编辑框1");
    box->setFocus();
    std::uint64_t before = controls->编辑框1.changeCount();
    QInputMethodEvent typed;
    typed.setCommitString(ui("梭"));
    QApplication::sendEvent(box, &typed);
    EXPECT_GT(controls->编辑框1.changeCount(), before);
    EXPECT_EQ(controls->编辑框1.text(), gbk("梭"));

    before = controls->编辑框1.changeCount();
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_GT(controls->编辑框1.changeCount(), before);
    EXPECT_EQ(controls->编辑框1.text(), gbk("梭a"));

    before = controls->编辑框1.changeCount();
    controls->编辑框1.setTextColor({1, 2, 3});
    EXPECT_EQ(controls->编辑框1.changeCount(), before); // colour is not text

    onWorker([&] { controls->编辑框1.setText("from a thread"); });
    EXPECT_GT(controls->编辑框1.changeCount(), before);
    EXPECT_EQ(controls->编辑框1.text(), "from a thread");
}

// ---- the search button and the toolbar

TEST_F(WindowTest, SearchButtonRunsItsRoutineAndLeavesTheFocus) {
    int searches = 0;
    events.searchClicked = [&] { ++searches; };
    reopen();
    auto* box = child<QLineEdit>("编辑框1");
    box->setFocus(Qt::MouseFocusReason); // empties the placeholder
    QTest::mouseClick(child<QToolButton>("图形按钮1"), Qt::LeftButton);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(controls->编辑框1.text(), "");
}

// The focus and blur routines run a moment after the focus moves, once it has been announced;
// whatever comes straight after the move finds the box as those routines leave it.
TEST_F(WindowTest, ASearchStraightAfterAFocusChangeReadsTheBoxItLeft) {
    const Text placeholder = gbk("请输入搜索内容...");
    const Rgb grey{128, 128, 128}, black{0, 0, 0};
    Text read;
    Rgb readColour;
    events.searchClicked = [&] {
        read = controls->编辑框1.text();
        readColour = controls->编辑框1.textColor();
    };
    reopen();
    auto* box = child<QLineEdit>("编辑框1");
    auto* other = child<QComboBox>("组合框1");
    auto* button = child<QToolButton>("图形按钮1");
    enum class Then { Click, Return, TypeAndReturn, LeaveAndClick };
    struct Case {
        const char* name;
        Then then;
        Text read;
        Rgb colour;
    };
    const Case cases[] = {
        {"the search button clicked", Then::Click, "", black},
        {"Return", Then::Return, "", black},
        {"a word typed, then Return", Then::TypeAndReturn, "abc", black},
        {"the box left empty, then the button", Then::LeaveAndClick, placeholder, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->setFocus(Qt::TabFocusReason);
        settle();
        controls->编辑框1.setText(placeholder);
        controls->编辑框1.setTextColor(grey);
        read = "(no search)";
        // No event is processed between the focus change and what follows it.
        box->setFocus(Qt::TabFocusReason);
        switch (c.then) {
        case Then::Click:
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Then::Return:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Then::TypeAndReturn:
            QTest::keyClicks(box, "abc");
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Then::LeaveAndClick:
            settle();
            other->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(readColour, c.colour);
        settle(); // and nothing queued changes the box afterwards
        EXPECT_EQ(controls->编辑框1.text(), c.read);
    }
}

TEST_F(WindowTest, ToolbarSwitchesTabsAndLeavesTheLists) {
    int row = controls->超级列表框1.insertRow();
    controls->超级列表框1.setText(row, 0, "kept");
    controls->列表框2.addItem("hash");
    auto* toolbar = child<QToolBar>("工具条1");
    struct Case {
        int index;
        int startTab;
        int expectedTab;
    };
    const Case cases[] = {{1, 1, 0}, {1, 0, 0}, {2, 0, 1},  {2, 1, 1}, {0, 1, 1},
                          {0, 0, 0}, {3, 1, 1}, {-1, 0, 0}, {99, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        controls->选择夹1.selectTab(c.startTab);
        if (c.index == 1 || c.index == 2) {
            // The real path: a click on the entry's button.
            QTest::mouseClick(toolbar->widgetForAction(toolbar->actions()[c.index]), Qt::LeftButton);
        } else {
            onToolbarButton(*controls, c.index);
        }
        EXPECT_EQ(controls->选择夹1.currentTab(), c.expectedTab);
        EXPECT_EQ(child<QTabWidget>("选择夹1")->currentIndex(), c.expectedTab);
        EXPECT_EQ(controls->超级列表框1.rowCount(), 1);
        EXPECT_EQ(controls->超级列表框1.text(0, 0), "kept");
        EXPECT_EQ(controls->列表框2.count(), 1);
    }
}

// ---- the popup menu

TEST_F(WindowTest, RightClickPopsUpTheMenuOnlyOverANamedSelectedRow) {
    int opened = 0, covers = 0;
    events.openCommand = [&] { ++opened; };
    events.coverCommand = [&] { ++covers; };
    reopen();
    auto* view = child<QTableView>("超级列表框1");
    ListViewControl& list = controls->超级列表框1;
    int named = list.insertRow();
    list.setText(named, 0, gbk("名字"));
    list.setText(named, 1, "ABC-123");
    int unnamed = list.insertRow();
    list.setText(unnamed, 1, "DEF-456"); // a record without a name

    int shown = 0;
    QString chosenText;
    setMenuShower([&](QMenu& menu, QPoint) -> QAction* {
        ++shown;
        for (QAction* a : menu.actions())
            if (a->text() == chosenText) return a;
        return nullptr;
    });
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &e);
    };

    struct Case {
        const char* name;
        int select;
        const char* choose;
        int shown, opened, covers;
    };
    const Case cases[] = {
        {"no row selected", -1, "打开", 0, 0, 0},
        {"a row without a name", unnamed, "打开", 0, 0, 0},
        {"a named row, open", named, "打开", 1, 1, 0},
        {"a named row, cover", named, "查看封面", 1, 0, 1},
        {"a named row, nothing chosen", named, "", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown = opened = covers = 0;
        chosenText = ui(c.choose);
        list.selectRow(c.select);
        ASSERT_EQ(list.selectedRow(), c.select);
        rightClick();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(covers, c.covers);
    }
}

// ---- double clicks and the timer reach their routines

TEST_F(WindowTest, DoubleClicksAndTimerTicksRunTheirRoutines) {
    int results = 0, torrents = 0, ticks = 0;
    events.resultDoubleClicked = [&] { ++results; };
    events.torrentDoubleClicked = [&] { ++torrents; };
    events.timerTick = [&] { ++ticks; };
    reopen();
    controls->超级列表框1.setText(controls->超级列表框1.insertRow(), 0, "a");
    controls->超级列表框2.setText(controls->超级列表框2.insertRow(), 0, "b");
    QCoreApplication::processEvents();
    auto doubleClick = [](QTableView* view) {
        QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        // A double click is a click followed by a double-click event at the same place.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(child<QTableView>("超级列表框1"));
    controls->选择夹1.selectTab(1);
    doubleClick(child<QTableView>("超级列表框2"));
    EXPECT_EQ(results, 1);
    EXPECT_EQ(torrents, 1);

    controls->时钟1.setPeriod(5);
    EXPECT_EQ(controls->时钟1.period(), 5);
    processEventsUntil([&] { return ticks >= 2; });
    controls->时钟1.setPeriod(0);
    EXPECT_EQ(controls->时钟1.period(), 0);
    EXPECT_FALSE(child<QTimer>("时钟1")->isActive());
}

// ---- control operations

TEST_F(WindowTest, ListBoxItemsOutOfRangeAreEmpty) {
    ListBoxControl& box = controls->列表框1;
    box.addItem("a");
    box.addItem("b");
    box.addItem("a"); // never sorted, duplicates kept
    struct Case {
        int index;
        Text expected;
    };
    const Case cases[] = {{0, "a"}, {1, "b"}, {2, "a"}, {3, ""}, {-1, ""}, {INT_MIN, ""}, {INT_MAX, ""}};
    for (const Case& c : cases) EXPECT_EQ(box.itemText(c.index), c.expected) << c.index;
    EXPECT_EQ(box.count(), 3);
    box.clear();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.itemText(0), "");
}

TEST_F(WindowTest, ListViewCellsOutOfRangeAreEmpty) {
    ListViewControl& list = controls->超级列表框1;
    int row = list.insertRow();
    EXPECT_EQ(row, 0);
    list.setText(row, 0, "name");
    list.setText(row, 1, "code");
    list.setText(row, 2, "nowhere");
    list.setText(5, 0, "nowhere");
    struct Case {
        int row, column;
        Text expected;
    };
    const Case cases[] = {{0, 0, "name"}, {0, 1, "code"}, {0, 2, ""}, {0, -1, ""}, {-1, 0, ""}, {1, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(list.text(c.row, c.column), c.expected) << c.row << "," << c.column;
    EXPECT_EQ(list.image(0, 0), -1);
    EXPECT_EQ(list.image(-1, 0), -1);
    EXPECT_EQ(list.insertRow(), 1);
    list.deleteAllRows();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.text(0, 0), "");
    EXPECT_EQ(list.insertRow(), 0);
}

TEST_F(WindowTest, ComboBoxOperations) {
    ComboBoxControl& combo = controls->组合框1;
    EXPECT_EQ(combo.text(), "");
    std::uint64_t before = combo.changeCount();
    onWorker([&] {
        combo.clear();
        combo.addItem(gbk("全部"));
        combo.addItem(gbk("番号"));
        combo.selectItem(1);
    });
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.text(), gbk("番号"));
    EXPECT_GT(combo.changeCount(), before);
    // The user picks another item.
    before = combo.changeCount();
    child<QComboBox>("组合框1")->setCurrentIndex(0);
    EXPECT_EQ(combo.text(), gbk("全部"));
    EXPECT_GT(combo.changeCount(), before);
    combo.clear();
    EXPECT_EQ(combo.text(), "");
    EXPECT_EQ(combo.count(), 0);
}

// A thread appends rows while the window thread goes on processing events: every operation is
// complete when it returns (the store answers at once), and the widget ends up showing the same
// rows in the same order.
TEST_F(WindowTest, RowsAppendedFromAThreadArriveCompleteAndInOrder) {
    constexpr int kRows = 10000;
    auto* view = child<QTableView>("超级列表框1");
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread writer([&] {
        auto c = mainWindowControls();
        c->超级列表框1.deleteAllRows();
        c->列表框1.clear();
        for (int i = 0; i < kRows; ++i) {
            int row = c->超级列表框1.insertRow();
            if (row != i) ++mismatches;
            c->超级列表框1.setText(row, 0, gbk("名") + std::to_string(i));
            c->超级列表框1.setText(row, 1, "C-" + std::to_string(i));
            c->超级列表框1.setImage(row, 0, 1);
            c->列表框1.addItem("http://cover/" + std::to_string(i));
            if (c->超级列表框1.text(row, 1) != "C-" + std::to_string(i)) ++mismatches;
            if (i % 1000 == 0) c->setCaption(std::to_string(i));
            if (i % 1000 == 0 && c->caption() != std::to_string(i)) ++mismatches;
        }
        c->setCaption(gbk("完成"));
        done = true;
    });
    processEventsUntil([&] { return done.load(); });
    writer.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(controls->caption(), gbk("完成"));
    EXPECT_EQ(window->windowTitle(), ui("完成"));
    ASSERT_EQ(controls->超级列表框1.rowCount(), kRows);
    ASSERT_EQ(controls->列表框1.count(), kRows);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), kRows);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(model->data(model->index(i, 0), Qt::DisplayRole).toString(), ui("名") + QString::number(i));
        ASSERT_EQ(model->data(model->index(i, 1), Qt::DisplayRole).toString(), "C-" + QString::number(i));
        ASSERT_EQ(controls->列表框1.itemText(i), "http://cover/" + std::to_string(i));
        ASSERT_EQ(controls->超级列表框1.image(i, 0), 1);
    }
}

// Clearing and refilling between two looks of the window thread must not leave the widget
// showing the old rows.
TEST_F(WindowTest, ClearAndRefillFromAThreadResetsTheView) {
    auto* view = child<QTableView>("超级列表框1");
    ListViewControl& list = controls->超级列表框1;
    for (int i = 0; i < 5; ++i) list.setText(list.insertRow(), 0, "old" + std::to_string(i));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->model()->rowCount(), 5);
    list.selectRow(4);
    std::thread([&] {
        list.deleteAllRows();
        for (int i = 0; i < 3; ++i) list.setText(list.insertRow(), 0, "new" + std::to_string(i));
        list.setText(1, 0, "changed");
    }).join();
    // The window has not looked yet, and the old selection is gone with its row all the same.
    EXPECT_EQ(list.selectedRow(), -1);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->model()->rowCount(), 3);
    const char* expected[] = {"new0", "changed", "new2"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->model()->index(i, 0).data().toString(), ui(expected[i]));
    // The columns keep their widths, the entry code's column its invisibility.
    EXPECT_EQ(view->columnWidth(0), 740);
    EXPECT_EQ(view->columnWidth(1), 0);
    EXPECT_TRUE(view->isColumnHidden(1));
    // A cell changed in place after the widget caught up is shown too.
    list.setText(2, 0, "later");
    QCoreApplication::processEvents();
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), ui("later"));
}

TEST_F(WindowTest, WidgetOperationsFromAThreadAreCompleteOnReturn) {
    std::atomic<bool> done{false};
    Text caption, text;
    int tab = -1, period = -1;
    Rgb colour;
    std::thread worker([&] {
        controls->setCaption(gbk("下载 42%"));
        caption = controls->caption();
        controls->选择夹1.selectTab(1);
        tab = controls->选择夹1.currentTab();
        controls->编辑框1.setText(gbk("搜"));
        controls->编辑框1.setTextColor({1, 2, 3});
        text = controls->编辑框1.text();
        colour = controls->编辑框1.textColor();
        controls->时钟1.setPeriod(200);
        period = controls->时钟1.period();
        done = true;
    });
    processEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(caption, gbk("下载 42%"));
    EXPECT_EQ(window->windowTitle(), ui("下载 42%"));
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(text, gbk("搜"));
    EXPECT_EQ(colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(period, 200);
    EXPECT_TRUE(child<QTimer>("时钟1")->isActive());
}

// ---- after the window is gone

TEST_F(WindowTest, OperationsOnAGoneWindowDoNothingAndReadEmpty) {
    controls->超级列表框1.setText(controls->超级列表框1.insertRow(), 0, "row");
    controls->列表框1.addItem("item");
    controls->组合框1.addItem("mode");
    controls->时钟1.setPeriod(100);
    onWorker([&] { controls->destroy(); });
    EXPECT_EQ(controls->window, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    onWorker([&] {
        controls->setCaption("late");
        controls->超级列表框1.deleteAllRows();
        EXPECT_EQ(controls->超级列表框1.insertRow(), -1);
        controls->超级列表框1.setText(0, 0, "late");
        controls->列表框1.addItem("late");
        controls->组合框1.addItem("late");
        controls->编辑框1.setText("late");
        controls->选择夹1.selectTab(1);
        controls->时钟1.setPeriod(5);
        controls->destroy();
    });
    EXPECT_EQ(controls->caption(), "");
    EXPECT_EQ(controls->超级列表框1.rowCount(), 0);
    EXPECT_EQ(controls->超级列表框1.text(0, 0), "");
    EXPECT_EQ(controls->超级列表框1.selectedRow(), -1);
    EXPECT_EQ(controls->列表框1.count(), 0);
    EXPECT_EQ(controls->列表框1.itemText(0), "");
    EXPECT_EQ(controls->组合框1.text(), "");
    EXPECT_EQ(controls->组合框1.count(), 0);
    EXPECT_EQ(controls->编辑框1.text(), "");
    EXPECT_EQ(controls->选择夹1.currentTab(), -1);
    EXPECT_EQ(controls->时钟1.period(), 0);
}

// A thread already waiting for the window thread when the window goes is let go.
TEST_F(WindowTest, ACallWaitingWhenTheWindowGoesReturns) {
    std::atomic<bool> returned{false};
    std::atomic<pid_t> workerId{0};
    std::thread worker([&] {
        workerId = static_cast<pid_t>(syscall(SYS_gettid));
        controls->setCaption("never shown");
        returned = true;
    });
    // The window thread processes no events, so the call can only wait. Whether it is queued
    // yet or not when the window goes, it must return without running; waiting until the worker
    // sleeps makes the queued case the usual one.
    auto sleeping = [&] {
        if (workerId == 0) return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(workerId) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')'); // the name in parentheses may hold spaces
        return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
    };
    for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !sleeping() && std::chrono::steady_clock::now() < limit;)
        std::this_thread::yield();
    window->close();
    delete window.data();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(controls->caption(), "");
}

} // namespace
