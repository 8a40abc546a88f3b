// SPDX-License-Identifier: MIT
// The main window without the mouse: every key asks for what its mouse twin asks for, once, and
// the focus moves through the controls a keyboard user needs, with the placeholder rules intact.

#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "tests/gui/window_fixture.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

using namespace qs;

namespace {

using test::ui;

// Helpers for keys sent the way a user sends them, and for the two list pages picked by tab
// number: 0 is the results page and any other number is the files page.
class KeyboardTest : public test::WindowTest {
protected:
    // A key pressed as the user presses it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to whatever holds the focus, so a test checks where the focus really is. If
        // nothing holds it, the ASSERT ends the helper before a key goes to no widget.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    // A key held down: the press, then the presses the keyboard repeats, then the release.
    void hold(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int repeats = 5) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // The loop sends repeats + 1 key presses: the first is a plain press and the rest are
        // marked as auto-repeats. With the default of 5 that makes six presses, followed by one
        // release with no repeat flag.
        for (int i = 0; i <= repeats; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), i > 0);
            QApplication::sendEvent(target, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &release);
    }

    // Reads "(none)" when no widget has the focus, so a failed comparison shows a readable name.
    QString focusName() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString("(none)");
    }

    // A row of -1 goes through to the window's select call unchanged; the cases use it for a list
    // with no selected row.
    void selectRow(int tab, int row) {
        if (tab == 0)
            window->selectResultRow(row);
        else
            window->selectFileRow(row);
    }
    int selectedRow(int tab) const {
        return tab == 0 ? window->selectedResultRow() : window->selectedFileRow();
    }
};

// ---- the search box

TEST_F(KeyboardTest, ReturnOrEnterInTheSearchBoxSearchesOnce) {
    // searches is the number of searchRequested signals the key must cause: one for each case,
    // however long it is held.
    struct Case {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int searches;
    };
    const Case cases[] = {
        {"编辑框1", Qt::Key_Return, Qt::NoModifier, 1},
        {"编辑框1", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"组合框1", Qt::Key_Return, Qt::NoModifier, 0},
    };
    auto* box = child<QLineEdit>("编辑框1");
    // Ctrl+F is pressed on whatever has the focus after the window is shown, and must move the
    // focus into the box. The text is typed after that, so it is the whole content of the box.
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focusName(), ui("编辑框1"));
    QTest::keyClicks(box, "ABP-123");
    for (const Case& c : cases) {
        // Each key is tried twice, tapped and held. Held, it sends six presses, yet the count must
        // not grow with the repeats.
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key) + (held ? " held" : ""));
            child<QWidget>(c.focus)->setFocus(Qt::TabFocusReason);
            // Cleared per attempt, so only this key's requests are counted.
            asked = {};
            if (held)
                hold(c.key, c.modifiers);
            else
                press(c.key, c.modifiers);
            EXPECT_EQ(asked.searches, c.searches);
            EXPECT_EQ(focusName(), ui(c.focus));
            EXPECT_EQ(searchBoxText(), "ABP-123");
            // The box and the fields a search reads must agree after the key.
            EXPECT_EQ(window->searchFields()->search.get(), "ABP-123");
        }
    }
}

// Ctrl+F is a focus change into the box like a click: the placeholder goes the same way.
TEST_F(KeyboardTest, CtrlFFocusesTheSearchBoxAsAClickDoes) {
    const Text placeholder = gbk("请输入搜索内容...");
    const QColor grey(128, 128, 128), black(0, 0, 0);
    struct Case {
        const char* name;
        Text start;
        QColor colour;
        const char* from;
        Text expected;
        QColor expectedColour;
    };
    // The fourth case shows the emptying goes by the text alone: the placeholder shown in black is
    // emptied all the same. In the last case the focus starts in the box, so no focus change
    // happens.
    const Case cases[] = {
        {"placeholder, from the selector", placeholder, grey, "组合框1", "", black},
        {"placeholder, from a list", placeholder, grey, "超级列表框1", "", black},
        {"typed text stays", "abc", black, "组合框1", "abc", black},
        {"the placeholder typed by the user is emptied", placeholder, black, "超级列表框1", "", black},
        {"already in the box: nothing changes", "abc", black, "编辑框1", "abc", black},
    };
    auto* box = child<QLineEdit>("编辑框1");
    enum Way { Click, CtrlF };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Way way : {Click, CtrlF}) {
            // Settling after leaving for the start widget lets the box's queued focus routine run
            // first. Otherwise it could overwrite the start text and colour set below.
            child<QWidget>(c.from)->setFocus(Qt::MouseFocusReason);
            settle();
            box->setText(toQString(c.start));
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, c.colour);
            box->setPalette(palette);
            if (way == Click)
                QTest::mouseClick(box, Qt::LeftButton);
            else
                press(Qt::Key_F, Qt::ControlModifier);
            // The box's focus routine is queued; it has run only after this.
            settle();
            SCOPED_TRACE(way == Click ? "click" : "Ctrl+F");
            EXPECT_EQ(focusName(), ui("编辑框1"));
            EXPECT_EQ(searchBoxText(), c.expected);
            EXPECT_EQ(searchBoxColour(), c.expectedColour);
        }
        // What is typed after Ctrl+F replaces the box's text, as in any search field.
        QTest::keyClicks(box, "x");
        EXPECT_EQ(searchBoxText(), "x");
    }
}

// ---- focus order

TEST_F(KeyboardTest, TabWalksSelectorSearchBoxAndTheListOnShow) {
    fillResults(3);
    fillFiles(3);
    struct Case {
        int tab;
        bool backwards;
        // The widgets in the order they receive the focus, each press starting from the selector.
        // Only the shown page's list is visited, so selectPage decides which list is in the chain.
        std::vector<const char*> order; // from the selector on
    };
    const Case cases[] = {
        {0, false, {"编辑框1", "超级列表框1", "组合框1"}},
        {1, false, {"编辑框1", "超级列表框2", "组合框1"}},
        {0, true, {"超级列表框1", "编辑框1", "组合框1"}},
        {1, true, {"超级列表框2", "编辑框1", "组合框1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + (c.backwards ? " Shift+Tab" : " Tab"));
        window->selectPage(c.tab);
        child<QWidget>("组合框1")->setFocus(Qt::OtherFocusReason);
        for (const char* next : c.order) {
            if (c.backwards)
                press(Qt::Key_Backtab, Qt::ShiftModifier);
            else
                press(Qt::Key_Tab);
            EXPECT_EQ(focusName(), ui(next));
        }
        // Passing through the box left its placeholder as it was.
        settle();
        EXPECT_EQ(searchBoxText(), gbk("请输入搜索内容..."));
        EXPECT_EQ(searchBoxColour(), QColor(128, 128, 128));
    }
    // Nothing else takes the focus, from the mouse either.
    for (QWidget* w : {static_cast<QWidget*>(child<QToolButton>("图形按钮1")),
                       static_cast<QWidget*>(child<QTabWidget>("选择夹1")->tabBar())})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    for (QAction* entry : child<QToolBar>("工具条1")->actions()) {
        // Entries without a widget of their own are skipped.
        if (QWidget* button = child<QToolBar>("工具条1")->widgetForAction(entry)) {
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        }
    }
}

// Down selects the first row when none is selected and the next one otherwise; Home and End go
// to the first and the last row (a table view would move between columns of the current row).
TEST_F(KeyboardTest, DownHomeAndEndSelectRowsOfTheListInFocus) {
    fillResults(4);
    fillFiles(4);
    struct Case {
        const char* list;
        int tab;
        int selectedBefore;
        std::vector<Qt::Key> keys;
        int selectedAfter;
    };
    const Qt::Key down = Qt::Key_Down, home = Qt::Key_Home, end = Qt::Key_End;
    // Down on the last row stays there; for example, files from -1 with three Downs go to 0, 1, 2
    // and stop at 2. From row 3, Down leaves row 3. Home and End work with no row selected too.
    const Case cases[] = {
        {"超级列表框1", 0, -1, {down}, 0},
        {"超级列表框1", 0, -1, {down, down}, 1},
        {"超级列表框1", 0, 1, {down}, 2},
        {"超级列表框2", 1, -1, {down}, 0},
        {"超级列表框2", 1, -1, {down, down, down}, 2},
        {"超级列表框2", 1, 3, {down}, 3},
        {"超级列表框1", 0, 2, {home}, 0},
        {"超级列表框1", 0, 1, {end}, 3},
        {"超级列表框1", 0, -1, {end}, 3},
        {"超级列表框2", 1, 3, {home}, 0},
        {"超级列表框2", 1, -1, {home}, 0},
        {"超级列表框2", 1, 0, {end}, 3},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (Qt::Key key : c.keys) keys += key == down ? " Down" : key == home ? " Home" : " End";
        SCOPED_TRACE(std::string(c.list) + " from " + std::to_string(c.selectedBefore) + keys);
        window->selectPage(c.tab);
        // The selection is set before the focus arrives, so the keys start from it.
        selectRow(c.tab, c.selectedBefore);
        // Into the list with Tab, as the user gets there.
        child<QWidget>("编辑框1")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        ASSERT_EQ(focusName(), ui(c.list));
        for (Qt::Key key : c.keys) press(key);
        EXPECT_EQ(selectedRow(c.tab), c.selectedAfter);
    }
}

// ---- the lists

TEST_F(KeyboardTest, ReturnAndCopyInTheListsAskWhatADoubleClickAsks) {
    // Row 1 is selected below, so fillResults and fillFiles make its code "CODE-1" and its hash
    // "hash1".
    fillResults(2);
    fillFiles(2);
    struct Case {
        const char* list;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t lookups, copies;
    };
    // Space asks nothing in either list. Ctrl+C is tried only in the file list.
    const Case cases[] = {
        {"超级列表框1", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"超级列表框1", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"超级列表框1", Qt::Key_Space, Qt::NoModifier, 0, 0},
        {"超级列表框2", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"超级列表框2", Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"超级列表框2", Qt::Key_C, Qt::ControlModifier, 0, 1},
        {"超级列表框2", Qt::Key_Space, Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.key));
        const bool results = std::string(c.list) == "超级列表框1";
        window->selectPage(results ? 0 : 1);
        selectRow(results ? 0 : 1, 1);
        child<QWidget>(c.list)->setFocus(Qt::TabFocusReason);
        // "before" reveals any copy the view makes of the cell text by itself.
        QGuiApplication::clipboard()->setText("before");
        asked = {};
        press(c.key, c.modifiers);
        EXPECT_EQ(asked.lookups.size(), c.lookups);
        EXPECT_EQ(asked.copies.size(), c.copies);
        if (c.lookups) {
            EXPECT_EQ(asked.lookups[0].second, "CODE-1");
        }
        if (c.copies) {
            EXPECT_EQ(asked.copies[0].second.infoHash, "hash1");
        }
        // Held down, the key acts once all the same.
        asked = {};
        hold(c.key, c.modifiers);
        EXPECT_EQ(asked.lookups.size(), c.lookups);
        EXPECT_EQ(asked.copies.size(), c.copies);
        // What is copied is the program's to decide; the list's own copy of the cell text stays out.
        if (!results) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("before"));
        }
    }
}

TEST_F(KeyboardTest, MenuKeysOpenTheMenuAtTheSelectedRow) {
    // Rows 0 to 59 are named. The row at index kRows (60) has no name but does have a code.
    constexpr int kRows = 60; // more than the list shows at once
    std::vector<test::ResultTexts> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({gbk("名字") + std::to_string(i), "C" + std::to_string(i), ""});
    rows.push_back({"", "CODE-1", ""});
    appendResults(rows);
    const int unnamed = kRows;
    auto* view = child<QTableView>("超级列表框1");
    // Choosing index 0 picks the first label, so each shown menu asks for exactly one lookup. The
    // count check below relies on this.
    chooseCommand = [](const QStringList&) { return 0; }; // "打开"
    enum class Ask { ShiftF10, MenuKey, MenuKeyOnX, RightClick };
    struct Case {
        const char* name;
        Ask ask;
        int select;
        int shown;
    };
    const Case cases[] = {
        {"Shift+F10", Ask::ShiftF10, 2, 1},
        {"Menu key", Ask::MenuKey, 2, 1},
        {"a row scrolled out of sight", Ask::MenuKey, kRows - 1, 1},
        // X delivers the Menu key as a keyboard context-menu event followed by the key itself.
        {"Menu key as X delivers it", Ask::MenuKeyOnX, 5, 1},
        {"no row selected", Ask::ShiftF10, -1, 0},
        {"a row without a name", Ask::MenuKey, unnamed, 0},
        {"a right click still opens at the pointer", Ask::RightClick, 3, 1},
    };
    // A real pointer position far from the rows tells a menu opened at the pointer apart from one
    // opened at the row.
    const QPoint pointer = view->viewport()->mapToGlobal(QPoint(700, 400));
    QCursor::setPos(pointer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->selectResultRow(c.select);
        view->setFocus(Qt::TabFocusReason);
        menusShown = 0;
        asked = {};
        menuAt = {};
        switch (c.ask) {
        case Ask::ShiftF10:
            press(Qt::Key_F10, Qt::ShiftModifier);
            break;
        case Ask::MenuKey:
            press(Qt::Key_Menu);
            break;
        case Ask::MenuKeyOnX: {
            // A keyboard context-menu event followed by the Menu key itself. One shown menu is
            // expected, so this pair must not open two.
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                    view->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(view, &asked);
            press(Qt::Key_Menu);
            break;
        }
        case Ask::RightClick: {
            // A mouse-reason event at the pointer, sent to the viewport as a right click would be.
            QContextMenuEvent click(QContextMenuEvent::Mouse, view->viewport()->mapFromGlobal(pointer),
                                    pointer);
            QApplication::sendEvent(view->viewport(), &click);
            break;
        }
        }
        EXPECT_EQ(menusShown, c.shown);
        EXPECT_EQ(static_cast<int>(asked.lookups.size()), c.shown); // the chosen "打开" asked for its lookup
        // With no menu shown there is no lookup to check.
        if (c.shown == 0) continue;
        // The lookup's row id must lead back to the row that was selected.
        EXPECT_EQ(window->rowOf(asked.lookups[0].first), c.select);
        if (c.ask == Ask::RightClick) {
            EXPECT_EQ(menuAt, QCursor::pos());
            continue;
        }
        // A keyboard menu must open inside the selected row's rectangle and inside the viewport.
        // For row 59, which starts out of sight, this means the list scrolled it into view first;
        // on failure the local y is printed.
        const QPoint local = view->viewport()->mapFromGlobal(menuAt);
        EXPECT_TRUE(view->visualRect(view->model()->index(c.select, 0)).contains(local)) << local.y();
        EXPECT_TRUE(view->viewport()->rect().contains(local)) << local.y();
    }
}

} // namespace
