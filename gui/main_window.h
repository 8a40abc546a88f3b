// SPDX-License-Identifier: MIT
#pragma once
// The main window: a fixed-frame window holding the search strip (toolbar, mode selector, search
// box, search button) and the tab control with the two result lists and their hidden partners.
// The widgets belong to the window thread; other code reaches them through MainWindowControls.

#include "gui/controls.h"

#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QKeyEvent;
class QComboBox;
class QLineEdit;
class QListView;
class QMenu;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;

namespace qs {

class RowStoreModel;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Builds the window from its template: 768 by 569, centred on the screen, every control in
    // place. Its controls become mainWindowControls(). The window is not shown yet.
    explicit MainWindow(const WindowEvents& events);
    ~MainWindow() override;

    const std::shared_ptr<MainWindowControls>& controls() const { return controls_; }

    // Runs the window's "created" routine; the controls exist and are published by then.
    void announceCreated();

    // Resize the window's client area, keeping its top-left corner.
    void setWindowHeight(int height);
    void setWindowWidth(int width);

    // The window is gone for the program: its controls turn inert, calls still waiting for the
    // window thread return, and closed() is emitted. The widget itself is deleted later.
    void retire();
    bool retired() const { return retired_; }

    // Pops up "菜单" and runs the routine of the chosen command: at the mouse pointer, or at the
    // selected row of 超级列表框1 when the keyboard asked for it.
    void popUpMenu();

    // Runs the search box's focus and blur routines that still wait for their turn (they run a
    // moment after the focus change, see queueSearchBoxRoutine), so that what comes next finds
    // the box as the last focus change left it.
    void runSearchBoxRoutines();

    // The busy cursor shows while at least one hold is not released (see gui/busy_cursor.h).
    void holdBusyCursor();
    void releaseBusyCursor();

    // The widgets behind the controls, for the control operations (window thread only).
    QLineEdit* searchBox() const { return searchBox_; }
    QComboBox* comboBox() const { return comboBox_; }
    QTabWidget* tabs() const { return tabs_; }
    QTimer* timer() const { return timer_; }
    QTableView* listView(const ListViewControl& control) const;
    RowStoreModel* model(const ListViewControl& control) const;

signals:
    void closed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void buildSearchStrip();
    void buildTabs();
    QTableView* buildListView(QWidget* page, const char* name, RowStore& store, QStringList headers,
                              std::vector<QIcon> images, RowStoreModel*& model);
    void describeForAssistiveTechnology();
    void focusSearchBox();
    void queueSearchBoxRoutine(void (*routine)(MainWindowControls&));
    bool listKeyPressed(QTableView* view, QKeyEvent* key);
    void selectFirstRowIfNoneSelected(QTableView* view);
    void popUpMenuAtSelectedRow();
    QListView* buildListBox(QWidget* page, const char* name, RowStore& store, QRect place);
    void run(const std::function<void()>& routine);

    WindowEvents events_;
    std::shared_ptr<MainWindowControls> controls_;
    bool retired_ = false;
    bool menuAtSelectedRow_ = false;
    int busyHolds_ = 0;
    // The search box's focus and blur routines not yet run, oldest first.
    std::vector<void (*)(MainWindowControls&)> searchBoxRoutines_;

    QToolBar* toolbar_ = nullptr;
    QComboBox* comboBox_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QToolButton* searchButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* results_ = nullptr;
    QTableView* torrents_ = nullptr;
    RowStoreModel* resultsModel_ = nullptr;
    RowStoreModel* torrentsModel_ = nullptr;
    std::vector<RowStoreModel*> listBoxModels_;
    QTimer* timer_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* openCommand_ = nullptr;
    QAction* coverCommand_ = nullptr;
};

// Shows the popup menu at the global point `at` and returns the chosen command, null when none
// was chosen. The real one is modal; tests install their own to choose a command.
using MenuShower = std::function<QAction*(QMenu& menu, QPoint at)>;
void setMenuShower(MenuShower shower); // an empty shower restores the real one

} // namespace qs
