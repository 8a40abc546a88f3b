// SPDX-License-Identifier: MIT
#pragma once
// The controls of the main window as the rest of the program sees them. Every operation may be
// called from any thread: it takes effect in the order of the calls and is complete before the
// caller goes on. Controls outlive the widgets behind them: once the window is gone, operations
// do nothing and reads give empty values, so a late worker never touches a released widget.

#include "core/text.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>

namespace qs {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class MainWindow;
class RowStore;
class WindowAccess;

// A report-view list (超级列表框). The row store is authoritative and thread-safe; the widget
// mirrors it in batches on the window thread.
class ListViewControl {
public:
    ListViewControl(int columns);
    ~ListViewControl();
    void deleteAllRows();
    int insertRow(); // appends an empty row, returns its index from 0
    // Appends a whole row at once: its column texts (from column 0) are views into `source`,
    // which the list keeps alive while the row exists, so nothing is copied; column 0 shows
    // `image`. Returns the row's index. For long result lists drawn from the catalogue.
    int appendRow(std::initializer_list<std::string_view> texts, int image,
                  std::shared_ptr<const void> source);
    void setText(int row, int column, const Text& text);
    void setImage(int row, int column, int image);
    Text text(int row, int column) const; // empty for a row or column that does not exist
    int image(int row, int column) const; // -1 when none
    int rowCount() const;
    int selectedRow() const; // first selected row, -1 when none
    void selectRow(int row); // -1 clears the selection

    RowStore& store() const { return *store_; }

private:
    friend struct MainWindowControls;
    std::unique_ptr<RowStore> store_;
    WindowAccess* access_ = nullptr;
};

// A hidden list box (列表框): never sorted, item k is the k-th added since the last clear.
class ListBoxControl {
public:
    ListBoxControl();
    ~ListBoxControl();
    void clear();
    void addItem(const Text& text);
    // Appends an item that is a view into `source`, kept alive while the item exists.
    void addItem(std::string_view text, std::shared_ptr<const void> source);
    Text itemText(int index) const; // empty when index < 0 or >= count
    int count() const;

    RowStore& store() const { return *store_; }

private:
    std::unique_ptr<RowStore> store_;
};

// A copy of a control's text that the window thread refreshes at every change, readable from any
// thread without a round trip; the change count lets a reader keep its last read while it holds.
class RememberedText {
public:
    Text get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void remember(const Text& text) {
        {
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        changes_.fetch_add(1, std::memory_order_acq_rel);
    }
    std::uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    Text text_;
    std::atomic<std::uint64_t> changes_{0};
};

// A drop-down list that cannot be edited (组合框).
class ComboBoxControl {
public:
    void clear();
    void addItem(const Text& text);
    void selectItem(int index);
    Text text() const; // the selected item's text, empty when nothing is selected
    int count() const;
    int currentIndex() const;
    // Grows on every change of text(); a reader may keep its last read while it is unchanged.
    std::uint64_t changeCount() const { return text_.changeCount(); }

private:
    friend class MainWindow;
    friend struct MainWindowControls;
    WindowAccess* access_ = nullptr;
    RememberedText text_; // the selected item's text, kept by the window thread at every change
};

// The single-line search box (编辑框).
class EditBoxControl {
public:
    Text text() const;
    void setText(const Text& text);
    void setTextColor(Rgb colour);
    Rgb textColor() const;
    std::uint64_t changeCount() const { return text_.changeCount(); }

private:
    friend class MainWindow;
    friend struct MainWindowControls;
    // The window thread keeps a copy of the box's text and colour at every change, so reading
    // them from any thread needs no round trip to the window.
    void rememberColour(Rgb colour);
    WindowAccess* access_ = nullptr;
    RememberedText text_;
    mutable std::mutex colourMutex_;
    Rgb colour_;
};

// The tab control (选择夹).
class TabControl {
public:
    void selectTab(int index);
    int currentTab() const; // -1 once the window is gone

private:
    friend struct MainWindowControls;
    WindowAccess* access_ = nullptr;
};

// A window-less timer (时钟): its ticks run on the window thread.
class TimerControl {
public:
    void setPeriod(int milliseconds); // 0 stops the ticks
    int period() const;

private:
    friend class MainWindow;
    friend struct MainWindowControls;
    WindowAccess* access_ = nullptr;
    std::atomic<int> period_{0};
};

// The routines attached to the window's events by the other subsystems. An event without a
// routine does nothing. All run on the window thread.
struct WindowEvents {
    std::function<void()> created;              // after onMainWindowCreated's own steps
    std::function<void()> searchClicked;        // 图形按钮1 clicked
    std::function<void()> resultDoubleClicked;  // 超级列表框1 double-clicked
    std::function<void()> openCommand;          // popup command "打开"
    std::function<void()> coverCommand;         // popup command "查看封面"
    std::function<void()> torrentDoubleClicked; // 超级列表框2 double-clicked
    std::function<void()> timerTick;            // 时钟1 period elapsed
};

// Everything the other subsystems may touch on the main window.
struct MainWindowControls {
    MainWindowControls();
    ~MainWindowControls();
    MainWindowControls(const MainWindowControls&) = delete;
    MainWindowControls& operator=(const MainWindowControls&) = delete;

    ListViewControl 超级列表框1{2};
    ListBoxControl 列表框1;
    ListViewControl 超级列表框2{1};
    ListBoxControl 列表框2;
    ComboBoxControl 组合框1;
    EditBoxControl 编辑框1;
    TabControl 选择夹1;
    TimerControl 时钟1;

    void setCaption(const Text& caption);
    Text caption() const;
    void destroy(); // closes the main window and ends the message loop

    MainWindow* window = nullptr; // null once the window is gone; use it on the window thread only

    // Carries the operations above to the window thread (see gui/window_access.h).
    const std::unique_ptr<WindowAccess> access;
};

// The controls of the current main window, or null before it exists. Hold the pointer for as
// long as you use it; the controls stay valid (and inert) after the window is destroyed.
std::shared_ptr<MainWindowControls> mainWindowControls();

} // namespace qs
