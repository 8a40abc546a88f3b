// SPDX-License-Identifier: MIT
// The main window as the user and the program see it: controls and their texts, the search box
// placeholder, the toolbar, the popup menu, what the window asks for and the values it shows.

#include "gui/cover_window.h"
#include "gui/qt_text.h"
#include "gui/window_handlers.h"
#include "platform/codepage.h"
#include "tests/gui/window_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

using namespace qs;

namespace {

using test::ResultTexts;
using test::ui;
using test::WindowTest;

// ---- the window and its controls

TEST_F(WindowTest, WindowFrameCaptionAndIcon) {
    EXPECT_EQ(window->windowTitle(), ui("青梭"));
    EXPECT_EQ(window->caption(), gbk("青梭"));
    EXPECT_EQ(window->size(), QSize(768, 569)); // the template size, until the program sets its own
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());

    window->setCaption(gbk("下载 42%"));
    EXPECT_EQ(window->windowTitle(), ui("下载 42%"));
    EXPECT_EQ(window->caption(), gbk("下载 42%"));
    window->setWindowHeight(520);
    window->setWindowWidth(768);
    EXPECT_EQ(window->size(), QSize(768, 520));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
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
    EXPECT_EQ(window->currentPage(), 0);

    // Each list shows one column; the rest of a row is there but cannot be seen.
    struct Column {
        const char* list;
        int column;
        const char* header;
        bool shown;
    };
    const Column columns[] = {
        {"超级列表框1", 0, "搜索结果[双击查看更多信息]", true},
        {"超级列表框1", 1, "番号", false},
        {"超级列表框1", 2, "", false},
        {"超级列表框2", 0, "文件列表[双击复制磁链]", true},
        {"超级列表框2", 1, "", false},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(std::string(c.list) + " " + c.header);
        auto* view = child<QTableView>(c.list);
        EXPECT_EQ(view->model()->headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  ui(c.header));
        EXPECT_EQ(view->isColumnHidden(c.column), !c.shown);
        EXPECT_EQ(view->columnWidth(c.column), c.shown ? 740 : 0);
    }
    EXPECT_EQ(child<QTableView>("超级列表框1")->model()->columnCount(), 3);
    EXPECT_EQ(child<QTableView>("超级列表框2")->model()->columnCount(), 2);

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

// Each row picture is what it means: green for a hit, red for a lookup that found nothing, the
// magnet for a file.
TEST_F(WindowTest, RowImagesShowTheirPictures) {
    appendResults({{"hit", "A-1", ""}, {"nothing", "A-2", ""}});
    window->setResultMark(window->results().idOf(1), ResultIcon::RedBall, "nothing");
    window->appendFiles({{"file", "hash", {}, FileIcon::Magnet}});
    enum Colour { Green, Red };
    struct Picture {
        const char* list;
        int row;
        Colour dominant;
    };
    const Picture pictures[] = {{"超级列表框1", 0, Green}, {"超级列表框1", 1, Red}, {"超级列表框2", 0, Red}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::string(p.list) + " " + std::to_string(p.row));
        auto* view = child<QTableView>(p.list);
        QVariant decoration = view->model()->data(view->model()->index(p.row, 0), Qt::DecorationRole);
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
    // Only the name carries a picture; the hidden columns and the list boxes show none.
    auto* view = child<QTableView>("超级列表框1");
    for (int column : {1, 2})
        EXPECT_FALSE(view->model()->data(view->model()->index(0, column), Qt::DecorationRole).isValid());
}

// ---- the search box placeholder

enum class Act { Focus, Blur, Type, Paste, PopupOver };
struct Step {
    Act act;
    Text text = {};
};

struct PlaceholderCase {
    const char* name;
    Text start;
    QColor startColour;
    std::vector<Step> steps;
    Text expected;
    QColor expectedColour;
};

TEST_F(WindowTest, SearchBoxPlaceholder) {
    const Text placeholder = gbk("请输入搜索内容...");
    const QColor grey(128, 128, 128), black(0, 0, 0), blue(0, 0, 200);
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
        {"a tab is kept", placeholder, grey, {{Act::Focus}, {Act::Paste, "\t"}, {Act::Blur}}, "\t", black},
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
    auto setColour = [&](const QColor& colour) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, colour);
        box->setPalette(palette);
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        other->setFocus();
        settle();
        box->setText(toQString(c.start));
        setColour(c.startColour);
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
            case Act::Paste:
                // What no key types into the box (a tab) comes in by the box's own paste, after
                // the focus change has done its work.
                settle();
                box->clear();
                QGuiApplication::clipboard()->setText(toQString(s.text));
                box->paste();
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
        EXPECT_EQ(searchBoxText(), c.expected);
        EXPECT_EQ(searchBoxColour(), c.expectedColour);
        EXPECT_EQ(window->searchFields()->search.get(), c.expected);
    }
}

TEST_F(WindowTest, SearchBoxStartsWithItsPlaceholderAndWithoutFocus) {
    auto* box = child<QLineEdit>("编辑框1");
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(searchBoxText(), gbk("请输入搜索内容..."));
    EXPECT_EQ(window->searchFields()->search.get(), gbk("请输入搜索内容..."));
    EXPECT_EQ(searchBoxColour(), QColor(128, 128, 128));
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(window->searchFields()->mode.get(), "");
}

// A search keeps its last read of a text while its counter stands still, so every change of the
// texts, typed, picked or filled in, must move the counter.
TEST_F(WindowTest, SearchFieldsFollowEveryChange) {
    std::shared_ptr<const SearchFields> fields = window->searchFields();
    auto* box = child<QLineEdit>("编辑框1");
    auto* selector = child<QComboBox>("组合框1");
    box->setFocus();
    settle();
    struct Case {
        const char* name;
        std::function<void()> change;
        Text search, mode;
        bool searchMoves, modeMoves;
    };
    const Case cases[] = {
        {"Chinese typed",
         [&] {
             QInputMethodEvent typed;
             typed.setCommitString(ui("梭"));
             QApplication::sendEvent(box, &typed);
         },
         gbk("梭"), "", true, false},
        {"a key", [&] { QTest::keyClick(box, Qt::Key_A); }, gbk("梭a"), "", true, false},
        {"the categories filled in",
         [&] {
             window->setCategories({gbk("全部"), gbk("番号")});
         },
         gbk("梭a"), gbk("全部"), false, true},
        {"the user picks another", [&] { selector->setCurrentIndex(1); }, gbk("梭a"), gbk("番号"), false,
         true},
        {"filled in again: the first is selected",
         [&] {
             window->setCategories({gbk("番号"), gbk("全部")});
         },
         gbk("梭a"), gbk("番号"), false, true},
        {"the categories emptied", [&] { window->setCategories({}); }, gbk("梭a"), "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t search = fields->search.changeCount(), mode = fields->mode.changeCount();
        c.change();
        EXPECT_EQ(fields->search.get(), c.search);
        EXPECT_EQ(fields->mode.get(), c.mode);
        EXPECT_EQ(fields->search.changeCount() > search, c.searchMoves);
        EXPECT_EQ(fields->mode.changeCount() > mode, c.modeMoves);
    }
    EXPECT_EQ(selector->count(), 0);
}

// A search thread reads the fields while the user types and picks.
TEST_F(WindowTest, SearchFieldsAreReadFromAnotherThreadWhileTheyChange) {
    std::shared_ptr<const SearchFields> fields = window->searchFields();
    window->setCategories({"a", "b"});
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        std::uint64_t seen = 0;
        while (!stop) {
            if (fields->search.changeCount() != seen) {
                seen = fields->search.changeCount();
                const Text text = fields->search.get();
                EXPECT_TRUE(text.empty() || text[0] == 'x' || text == searchPlaceholder()) << text;
            }
            (void)fields->mode.get();
            ++reads;
        }
    });
    auto* box = child<QLineEdit>("编辑框1");
    box->setFocus();
    settle();
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(box, Qt::Key_X);
        child<QComboBox>("组合框1")->setCurrentIndex(i % 2);
    }
    while (reads < 100) std::this_thread::yield(); // the reader did read meanwhile
    stop = true;
    reader.join();
    EXPECT_EQ(fields->search.get(), Text(200, 'x'));
    EXPECT_EQ(fields->mode.get(), "b");
}

// ---- the search button and the toolbar

TEST_F(WindowTest, SearchButtonAsksForASearchAndLeavesTheFocus) {
    auto* box = child<QLineEdit>("编辑框1");
    box->setFocus(Qt::MouseFocusReason); // empties the placeholder
    QTest::mouseClick(child<QToolButton>("图形按钮1"), Qt::LeftButton);
    EXPECT_EQ(asked.searches, 1);
    EXPECT_TRUE(box->hasFocus());
    settle();
    EXPECT_EQ(searchBoxText(), ""); // no blur, so the placeholder did not come back
}

// However quickly the search follows the focus change, it reads the box as that change left it.
TEST_F(WindowTest, ASearchReadsTheBoxAsTheLastFocusChangeLeftIt) {
    const Text placeholder = gbk("请输入搜索内容...");
    const QColor grey(128, 128, 128), black(0, 0, 0);
    Text read;
    QColor readColour;
    QObject::connect(window, &MainWindow::searchRequested, [&] {
        read = window->searchFields()->search.get();
        readColour = searchBoxColour();
    });
    auto* box = child<QLineEdit>("编辑框1");
    auto* other = child<QComboBox>("组合框1");
    auto* button = child<QToolButton>("图形按钮1");
    enum class Then { Click, Return, TypeAndReturn, LeaveAndClick };
    struct Case {
        const char* name;
        Then then;
        Text read;
        QColor colour;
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
        box->setText(toQString(placeholder));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, grey);
        box->setPalette(palette);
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
        EXPECT_EQ(searchBoxText(), c.read);
    }
}

TEST_F(WindowTest, ToolbarSwitchesTabsAndLeavesTheLists) {
    appendResults({{"kept", "K-1", "http://k"}});
    window->appendFiles({{"file", "hash", {}}});
    auto* toolbar = child<QToolBar>("工具条1");
    struct Case {
        int index;
        int startTab;
        int expectedTab;
    };
    const Case clicks[] = {{1, 1, 0}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}};
    for (const Case& c : clicks) {
        SCOPED_TRACE(c.index);
        window->selectPage(c.startTab);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->actions()[c.index]), Qt::LeftButton);
        EXPECT_EQ(window->currentPage(), c.expectedTab);
        EXPECT_EQ(child<QTabWidget>("选择夹1")->currentIndex(), c.expectedTab);
        EXPECT_EQ(window->results().count(), 1);
        EXPECT_EQ(window->results().row(0).name, "kept");
        EXPECT_EQ(window->files().count(), 1);
    }
    // Every other entry (the separator, indexes no entry has) shows no tab of its own.
    const std::pair<int, int> rule[] = {{1, 0}, {2, 1}, {0, -1}, {3, -1}, {-1, -1}, {99, -1}, {INT_MIN, -1}};
    for (auto [index, tab] : rule) EXPECT_EQ(tabOfToolbarEntry(index), tab) << index;
}

// ---- what the window asks for

// A double click, "打开" and Return on a result row ask for its code's lookup, naming the row; a
// row without a name asks for nothing, and a row without a code asks all the same.
TEST_F(WindowTest, ALookupIsAskedOnlyForARowWithAName) {
    appendResults(
        {{gbk("名字"), "ABC-123", "http://c/1"}, {"", "DEF-456", "http://c/2"}, {gbk("无番号"), "", ""}});
    chooseCommand = [](const QStringList& labels) { return static_cast<int>(labels.indexOf(ui("打开"))); };
    auto* view = child<QTableView>("超级列表框1");
    enum class Way { DoubleClick, Return, Open };
    struct Case {
        int row;
        bool asks;
        Text code;
    };
    const Case cases[] = {{0, true, "ABC-123"}, {1, false, ""}, {2, true, ""}};
    for (Way way : {Way::DoubleClick, Way::Return, Way::Open}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(way)) + " row " + std::to_string(c.row));
            asked = {};
            window->selectResultRow(c.row);
            const QPoint at = view->visualRect(view->model()->index(c.row, 0)).center();
            switch (way) {
            case Way::DoubleClick:
                // A double click is a click followed by a double-click event at the same place.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                break;
            case Way::Return:
                view->setFocus(Qt::TabFocusReason);
                QTest::keyClick(view, Qt::Key_Return);
                break;
            case Way::Open: {
                QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
                QApplication::sendEvent(view->viewport(), &e);
                break;
            }
            }
            ASSERT_EQ(asked.lookups.size(), c.asks ? 1u : 0u);
            if (!c.asks) continue;
            EXPECT_EQ(asked.lookups[0].second, c.code);
            EXPECT_EQ(window->rowOf(asked.lookups[0].first), c.row);
        }
    }
}

TEST_F(WindowTest, RightClickPopsUpTheMenuOnlyOverANamedSelectedRow) {
    appendResults({{gbk("名字"), "ABC-123", "http://c/abc"}, {"", "DEF-456", "http://c/def"}});
    auto* view = child<QTableView>("超级列表框1");
    QString chosenText;
    chooseCommand = [&](const QStringList& labels) { return static_cast<int>(labels.indexOf(chosenText)); };
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &e);
    };
    struct Case {
        const char* name;
        int select;
        const char* choose;
        int shown;
        std::size_t lookups, covers;
    };
    const Case cases[] = {
        {"no row selected", -1, "打开", 0, 0, 0},        {"a row without a name", 1, "打开", 0, 0, 0},
        {"a named row, open", 0, "打开", 1, 1, 0},       {"a named row, cover", 0, "查看封面", 1, 0, 1},
        {"a named row, nothing chosen", 0, "", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked = {};
        menusShown = 0;
        chosenText = ui(c.choose);
        window->selectResultRow(c.select);
        ASSERT_EQ(window->selectedResultRow(), c.select);
        rightClick();
        EXPECT_EQ(menusShown, c.shown);
        EXPECT_EQ(asked.lookups.size(), c.lookups);
        EXPECT_EQ(asked.covers.size(), c.covers);
        if (c.shown) {
            EXPECT_EQ(menuLabels, (QStringList{ui("打开"), ui("查看封面")}));
        }
        if (c.lookups) {
            EXPECT_EQ(asked.lookups[0].second, "ABC-123");
        }
        if (c.covers) {
            EXPECT_EQ(asked.covers[0], "http://c/abc");
        }
    }
}

// Without a chooser the window shows its own modal menu; what the user picks there, by keys as
// on the screen, is the command that runs.
TEST_F(WindowTest, TheWindowsOwnMenuRunsTheCommandPicked) {
    MainWindow own;
    std::vector<Text> covers;
    std::vector<Text> lookups;
    QObject::connect(&own, &MainWindow::coverRequested, [&](const Text& url) { covers.push_back(url); });
    QObject::connect(&own, &MainWindow::lookupRequested,
                     [&](RowId, const Text& code) { lookups.push_back(code); });
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own, 60000));
    test::ResultBatch batch = test::resultBatch({{gbk("名字"), "ABC-1", "http://c/1"}});
    own.appendResults(batch.entries, batch.text);
    own.selectResultRow(0);
    auto* view = own.findChild<QTableView*>(ui("超级列表框1"));
    struct Case {
        int downs; // from the first command
        std::vector<Text> lookups, covers;
    };
    const Case cases[] = {{0, {"ABC-1"}, {}}, {1, {}, {"http://c/1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downs);
        lookups.clear();
        covers.clear();
        bool picked = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 60000));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_EQ(menu->objectName(), ui("菜单"));
            for (int i = 0; i <= c.downs; ++i) QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            picked = true;
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &e);
        EXPECT_TRUE(picked);
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(covers, c.covers);
    }
}

// "查看封面" opens the cover window at once and asks for the selected row's cover; without a
// selected row the window opens all the same and the address asked for is empty.
TEST_F(WindowTest, CoverCommandOpensTheCoverWindowAndAsksForTheSelectedRowsCover) {
    appendResults({{gbk("一"), "A-1", "http://c/1.jpg"}, {gbk("二"), "A-2", ""}});
    struct Case {
        int select;
        Text url;
    };
    const Case cases[] = {{0, "http://c/1.jpg"}, {1, ""}, {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        asked = {};
        if (window->coverWindow()) delete window->coverWindow();
        window->selectResultRow(c.select);
        if (c.select >= 0) {
            // The real path: the popup menu over the row.
            chooseCommand = [](const QStringList& labels) {
                return static_cast<int>(labels.indexOf(ui("查看封面")));
            };
            QKeyEvent menu(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
            QApplication::sendEvent(child<QTableView>("超级列表框1"), &menu);
        } else {
            // No menu opens without a named selected row; the menu that did open lost its row.
            int shown = 0;
            chooseCommand = [&](const QStringList& labels) {
                ++shown;
                window->selectResultRow(-1);
                return static_cast<int>(labels.indexOf(ui("查看封面")));
            };
            window->selectResultRow(0);
            QKeyEvent menu(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
            QApplication::sendEvent(child<QTableView>("超级列表框1"), &menu);
            EXPECT_EQ(shown, 1);
        }
        ASSERT_NE(window->coverWindow(), nullptr);
        EXPECT_TRUE(window->coverWindow()->isVisible());
        EXPECT_TRUE(window->coverWindow()->picture().isNull());
        EXPECT_EQ(asked.covers, std::vector<Text>{c.url});
    }
}

// A double click, Return and Ctrl+C on a file ask for its copy with the row's value; a row without
// a title asks for nothing.
TEST_F(WindowTest, ACopyIsAskedOnlyForAFileWithATitle) {
    const std::vector<FileRow> files = {{gbk("文件一"), "0123456789abcdef0123456789abcdef01234567", {}},
                                        {"", "ffff", {}},
                                        {gbk("文件三"), "", "site-b"}};
    window->appendFiles(files);
    window->selectPage(1);
    auto* view = child<QTableView>("超级列表框2");
    enum class Way { DoubleClick, Return, CtrlC };
    for (Way way : {Way::DoubleClick, Way::Return, Way::CtrlC}) {
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(std::to_string(static_cast<int>(way)) + " row " + std::to_string(row));
            asked = {};
            window->selectFileRow(row);
            const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
            if (way == Way::DoubleClick) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                view->setFocus(Qt::TabFocusReason);
                QTest::keyClick(view, way == Way::Return ? Qt::Key_Return : Qt::Key_C,
                                way == Way::Return ? Qt::NoModifier : Qt::ControlModifier);
            }
            if (files[static_cast<std::size_t>(row)].title.empty()) {
                EXPECT_TRUE(asked.copies.empty());
                continue;
            }
            ASSERT_EQ(asked.copies.size(), 1u);
            EXPECT_EQ(asked.copies[0].first, row);
            EXPECT_EQ(asked.copies[0].second, files[static_cast<std::size_t>(row)]);
        }
    }
}

TEST_F(WindowTest, TheProgressTimerTicksUntilStopped) {
    auto* timer = child<QTimer>("时钟1");
    EXPECT_FALSE(timer->isActive());
    window->startProgressTimer(5);
    EXPECT_EQ(timer->interval(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.ticks >= 2; }, 60000));
    window->stopProgressTimer();
    EXPECT_FALSE(timer->isActive());
}

// ---- the rows

// A row's name, code and cover address, and a file's title and hash, are one value: whatever is
// appended, marked, retitled or cleared, the visible list, the hidden list box beside it and the
// row read back agree at every index.
TEST_F(WindowTest, RowHalvesTravelTogetherThroughAppendMarkAndClear) {
    auto* resultView = child<QTableView>("超级列表框1");
    auto* coverBox = child<QListView>("列表框1");
    auto* fileView = child<QTableView>("超级列表框2");
    auto* hashBox = child<QListView>("列表框2");
    struct Expected {
        Text shown, code, cover;
        ResultIcon icon;
    };
    auto check = [&](const std::vector<Expected>& rows) {
        ASSERT_EQ(window->results().count(), static_cast<int>(rows.size()));
        ASSERT_EQ(resultView->model()->rowCount(), static_cast<int>(rows.size()));
        ASSERT_EQ(coverBox->model()->rowCount(), static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const int k = static_cast<int>(i);
            const ResultRow row = window->results().row(k);
            EXPECT_EQ(row.shownName(), rows[i].shown);
            EXPECT_EQ(row.code, rows[i].code);
            EXPECT_EQ(row.coverUrl, rows[i].cover);
            EXPECT_EQ(row.icon, rows[i].icon);
            EXPECT_EQ(window->rowOf(row.id), k);
            EXPECT_EQ(resultView->model()->index(k, 0).data().toString(), toQString(rows[i].shown));
            EXPECT_EQ(resultView->model()->index(k, 1).data().toString(), toQString(rows[i].code));
            EXPECT_EQ(coverBox->model()->index(k, coverBox->modelColumn()).data().toString(),
                      toQString(rows[i].cover));
        }
    };
    auto checkFiles = [&](const std::vector<FileRow>& files) {
        ASSERT_EQ(window->files().count(), static_cast<int>(files.size()));
        ASSERT_EQ(hashBox->model()->rowCount(), static_cast<int>(files.size()));
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int k = static_cast<int>(i);
            EXPECT_EQ(window->files().row(k), files[i]) << i;
            EXPECT_EQ(fileView->model()->index(k, 0).data().toString(), toQString(files[i].title)) << i;
            EXPECT_EQ(hashBox->model()->index(k, hashBox->modelColumn()).data().toString(),
                      toQString(files[i].infoHash))
                << i;
        }
    };
    const ResultIcon green = ResultIcon::GreenBall, red = ResultIcon::RedBall;

    appendResults({{gbk("甲"), "A-1", "http://c/a1"}, {"", "A-2", "http://c/a2"}});
    appendResults({{gbk("乙"), "B-1", ""}, {gbk("丙"), "", "http://c/b2"}});
    check({{gbk("甲"), "A-1", "http://c/a1", green},
           {"", "A-2", "http://c/a2", green},
           {gbk("乙"), "B-1", "", green},
           {gbk("丙"), "", "http://c/b2", green}});

    // A mark changes the shown name and the picture of its row alone.
    EXPECT_TRUE(window->setResultMark(window->results().idOf(2), red, gbk("【无资源】乙")));
    check({{gbk("甲"), "A-1", "http://c/a1", green},
           {"", "A-2", "http://c/a2", green},
           {gbk("【无资源】乙"), "B-1", "", red},
           {gbk("丙"), "", "http://c/b2", green}});
    EXPECT_EQ(window->results().row(2).name, gbk("乙")); // the catalogue's name stays beside the mark

    std::vector<FileRow> files = {{"t0", "h0", {}}, {"t1", "h1", "site-b"}};
    window->appendFiles(files);
    window->appendFiles({{"t2", "h2", {}}});
    files.push_back({"t2", "h2", {}});
    checkFiles(files);
    window->setFileTitle(1, gbk("【已复制】t1"));
    window->setFileTitle(3, "nowhere");
    window->setFileTitle(-1, "nowhere");
    files[1].title = gbk("【已复制】t1");
    checkFiles(files);

    // Cleared and refilled: the new rows' halves, the old marks gone.
    window->clearResults();
    window->clearFiles();
    check({});
    checkFiles({});
    appendResults({{gbk("丁"), "D-1", "http://c/d1"}, {gbk("戊"), "D-2", "http://c/d2"}, {"x", "D-3", ""}});
    window->appendFiles({{"new", "hnew", {}}});
    check({{gbk("丁"), "D-1", "http://c/d1", green},
           {gbk("戊"), "D-2", "http://c/d2", green},
           {"x", "D-3", "", green}});
    checkFiles({{"new", "hnew", {}}});

    // Rows and cells that do not exist read empty.
    for (int k : {-1, 3, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(window->results().row(k).name.empty()) << k;
        EXPECT_EQ(window->results().row(k).id, RowId{}) << k;
        EXPECT_EQ(window->files().row(k), FileRow{}) << k;
        EXPECT_FALSE(window->rowOf(window->results().idOf(k))) << k;
    }
}

// A lookup's answer finds the row it was asked for, and only while that row is still listed:
// after a clear, even a new listing with as many rows does not give an old row id a row.
TEST_F(WindowTest, RowIdsOfAnEarlierListingFindNoRow) {
    appendResults({{"a", "A", ""}, {"b", "B", ""}});
    const RowId first = window->results().idOf(0), second = window->results().idOf(1);
    EXPECT_EQ(window->rowOf(first), 0);
    EXPECT_EQ(window->rowOf(second), 1);
    EXPECT_NE(first, second);
    appendResults({{"c", "C", ""}}); // appending keeps the ids
    EXPECT_EQ(window->rowOf(second), 1);

    window->clearResults();
    EXPECT_FALSE(window->rowOf(first));
    appendResults({{"d", "D", ""}, {"e", "E", ""}, {"f", "F", ""}});
    EXPECT_FALSE(window->rowOf(first));
    EXPECT_FALSE(window->rowOf(second));
    EXPECT_NE(window->results().idOf(1), second);
    // A mark for an old row changes nothing.
    EXPECT_FALSE(window->setResultMark(second, ResultIcon::RedBall, "marked"));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(window->results().row(k).icon, ResultIcon::GreenBall);
        EXPECT_TRUE(window->results().row(k).markedName.empty());
    }
    EXPECT_FALSE(window->rowOf(RowId{}));
}

// Rows refer to the text of the batch they came in and keep it alive, once a batch, until the
// list is cleared: nothing of the text is copied per row.
TEST_F(WindowTest, RowsReferToTheirBatchTextUntilCleared) {
    test::ResultBatch one = test::resultBatch({{"n1", "c1", "u1"}, {"n2", "c2", "u2"}});
    test::ResultBatch two = test::resultBatch({{"n3", "c3", "u3"}});
    window->appendResults(one.entries, one.text);
    window->appendResults(two.entries, two.text);
    window->appendResults(two.entries, two.text); // the same text again
    const std::weak_ptr<std::string> oneText = one.text, twoText = two.text;
    EXPECT_EQ(one.text.use_count(), 2);
    EXPECT_EQ(two.text.use_count(), 2);
    const std::string_view name = window->results().row(1).name;
    EXPECT_EQ(name.data(), one.entries[1].name.data()); // a view into the batch's text, not a copy
    one = {};
    two = {};
    EXPECT_FALSE(oneText.expired());
    EXPECT_EQ(window->results().row(1).name, "n2");
    window->clearResults();
    EXPECT_TRUE(oneText.expired());
    EXPECT_TRUE(twoText.expired());
}

// Many batches, as a long search hands them over: every row arrives, in order, with its halves.
TEST_F(WindowTest, ManyBatchesArriveCompleteAndInOrder) {
    constexpr int kRows = 10000;
    auto* view = child<QTableView>("超级列表框1");
    auto* covers = child<QListView>("列表框1");
    for (int first = 0; first < kRows;) {
        const int size = 1 + first % 97;
        std::vector<ResultTexts> rows;
        for (int i = first; i < std::min(kRows, first + size); ++i)
            rows.push_back({gbk("名") + std::to_string(i), "C-" + std::to_string(i),
                            "http://cover/" + std::to_string(i)});
        appendResults(rows);
        first += size;
    }
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), kRows);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(model->index(i, 0).data().toString(), ui("名") + QString::number(i));
        ASSERT_EQ(model->index(i, 1).data().toString(), "C-" + QString::number(i));
        ASSERT_EQ(covers->model()->index(i, covers->modelColumn()).data().toString(),
                  "http://cover/" + QString::number(i));
    }
}

// Clearing and refilling must not leave the widget showing the old rows or the old selection.
TEST_F(WindowTest, ClearAndRefillResetsTheView) {
    auto* view = child<QTableView>("超级列表框1");
    appendResults({{"old0", "", ""}, {"old1", "", ""}, {"old2", "", ""}, {"old3", "", ""}, {"old4", "", ""}});
    window->selectResultRow(4);
    ASSERT_EQ(window->selectedResultRow(), 4);
    window->clearResults();
    appendResults({{"new0", "", ""}, {"new1", "", ""}, {"new2", "", ""}});
    EXPECT_EQ(window->selectedResultRow(), -1);
    ASSERT_EQ(view->model()->rowCount(), 3);
    window->setResultMark(window->results().idOf(1), ResultIcon::RedBall, "changed");
    const char* expected[] = {"new0", "changed", "new2"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->model()->index(i, 0).data().toString(), ui(expected[i]));
    // The columns keep their widths, the hidden ones their invisibility.
    EXPECT_EQ(view->columnWidth(0), 740);
    EXPECT_TRUE(view->isColumnHidden(1));
    EXPECT_TRUE(view->isColumnHidden(2));
    // A row marked after the widget painted it is painted anew.
    view->viewport()->repaint();
    window->setResultMark(window->results().idOf(2), ResultIcon::RedBall, "later");
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), ui("later"));
}

// ---- the cursor, the notice, the clipboard, the end

TEST_F(WindowTest, BusyCursorShowsWhileAnyHoldIsKept) {
    auto busy = [&] {
        return window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::BusyCursor;
    };
    EXPECT_FALSE(busy());
    window->releaseBusyCursor(); // a release without a hold does nothing
    EXPECT_FALSE(busy());
    window->holdBusyCursor();
    EXPECT_TRUE(busy());
    window->holdBusyCursor();
    window->releaseBusyCursor();
    EXPECT_TRUE(busy()); // the other hold is still kept
    window->releaseBusyCursor();
    EXPECT_FALSE(busy());
    window->releaseBusyCursor();
    window->holdBusyCursor();
    EXPECT_TRUE(busy()); // the extra release did not count ahead
    window->releaseBusyCursor();
    EXPECT_FALSE(busy());
}

// The notice blocks the program until the user answers it; the test answers it as a user would,
// once it is open.
TEST_F(WindowTest, UpdateNoticeIsAModalBoxWithOnlyOk) {
    struct Seen {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
        bool owned = true, active = false;
    } seen;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->openUpdateNotice() && window->openUpdateNotice()->isVisible(); }, 60000));
        QMessageBox* box = window->openUpdateNotice();
        seen = {box->text(),
                box->windowTitle(),
                box->icon(),
                box->standardButtons(),
                box->windowModality(),
                box->parentWidget() != nullptr,
                QApplication::activeModalWidget() == box};
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });
    window->showUpdateNotice(gbk("已检测到最新版本，请立即前往更新。"), gbk("更新检查"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen.text, ui("已检测到最新版本，请立即前往更新。"));
    EXPECT_EQ(seen.title, ui("更新检查"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_FALSE(seen.owned);
    EXPECT_TRUE(seen.active);
    EXPECT_EQ(window->openUpdateNotice(), nullptr);
}

TEST_F(WindowTest, CopyToClipboardPutsTheTextAsPlainText) {
    const std::pair<Text, QString> cases[] = {
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
        {gbk("【已复制】青梭"), ui("【已复制】青梭")},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        QGuiApplication::clipboard()->setText("before");
        window->copyToClipboard(text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    }
}

// Closing the window says so once, hides it, takes the cover window with it and stops the
// ticks; the window itself stays for its owner to delete.
TEST_F(WindowTest, ClosingTheWindowSaysSoOnceAndTakesTheCoverWindowAlong) {
    window->openCoverWindow();
    QPointer<CoverWindow> cover = window->coverWindow();
    ASSERT_TRUE(cover && cover->isVisible());
    window->startProgressTimer(1000);
    window->close();
    window->close();
    EXPECT_EQ(asked.closes, 1);
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(child<QTimer>("时钟1")->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.isNull(); }, 60000)); // deleted once closed
}

} // namespace
