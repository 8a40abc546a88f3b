// SPDX-License-Identifier: MIT
#pragma once
// The main window: a fixed-frame window holding the search strip (toolbar, mode selector, search
// box, search button) and the pages with the result list and the file list, each with the hidden
// list box that shows the other half of its rows. It knows nothing of what fills it: it says what
// the user asked for (signals) and shows the values it is given (methods). Window thread only,
// except for the search fields it hands out.

#include "core/text.h"
#include "gui/file_list_model.h"
#include "gui/result_list_model.h"
#include "gui/search_fields.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;

namespace qs {

class CoverWindow;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Chooses a command of the popup menu: given the commands' labels and the global point the
    // menu opens at, the index of the one chosen, -1 for none. Empty: the real, modal menu.
    using MenuChooser = std::function<int(const QStringList& labels, QPoint at)>;

    // Builds the window from its template: 768 by 569, centred on the screen, every control in
    // place, the search box showing its placeholder. Not shown yet.
    explicit MainWindow(MenuChooser chooseMenuCommand = {});
    ~MainWindow() override;

    // ---- the frame
    void setCaption(const Text& caption);
    Text caption() const;
    // Resize the client area, keeping the top-left corner.
    void setWindowHeight(int height);
    void setWindowWidth(int width);

    // ---- the search strip
    // Fills the mode selector with `categories` and selects the first; empty leaves it empty.
    void setCategories(const TextList& categories);
    // The selector's and the search box's texts as the search reads them, from any thread.
    std::shared_ptr<const SearchFields> searchFields() const { return fields_; }

    // ---- the result list (page 0)
    void clearResults();
    // Appends a row per entry with the green ball; the views point into text `keepAlive` holds
    // (see ResultListModel::append).
    void appendResults(std::span<const ResultEntry> entries, std::shared_ptr<const void> keepAlive);
    // Gives the row `row` names another picture and shown name, when it is still listed; false
    // when it is not (the list was cleared since).
    bool setResultMark(RowId row, ResultIcon icon, const Text& shownName);
    std::optional<int> rowOf(RowId row) const { return results_->rowOf(row); }
    const ResultListModel& results() const { return *results_; }
    int selectedResultRow() const; // the first selected row, -1 when none
    void selectResultRow(int row); // -1 clears the selection

    // ---- the file list (page 1)
    void clearFiles();
    void appendFiles(std::vector<FileRow> files);
    // Puts `files` before row `at` of the file list (at its end when `at` is past it).
    void insertFiles(int at, std::vector<FileRow> files);
    void removeFile(int row);
    // The line under the file list that tells how each source answered: `line` on show, with
    // `details` as its tooltip and accessible description, the list shortened by its height.
    // An empty `line` with `keepShown` false hides it and gives the list its whole height back.
    void setSourceVerdicts(const QString& line, const QString& details, bool keepShown = false);
    QString sourceVerdicts() const;
    bool sourceVerdictsShown() const;
    void setFileTitle(int row, const Text& title);
    const FileListModel& files() const { return *files_; }
    int selectedFileRow() const;
    void selectFileRow(int row);

    // ---- pages, progress timer, cursor
    void selectPage(int index); // 0 results, 1 files
    int currentPage() const;
    // progressTicked() every `milliseconds` until stopped.
    void startProgressTimer(int milliseconds);
    void stopProgressTimer();
    // The busy cursor shows while at least one hold is not released. The count lives on the
    // window, not on the application's override-cursor stack: only the main window waits (the
    // cover window and the popup menu do not), and holds need not end in reverse order.
    void holdBusyCursor();
    void releaseBusyCursor();

    // ---- boxes and windows of their own
    // The modal notice: OK only, no icon, no owner, blocking the whole program; returns once the
    // user has dismissed it.
    void showUpdateNotice(const Text& message, const Text& title);
    // The notice while it is open, else null: what a test answers it through.
    QMessageBox* openUpdateNotice() const;
    // Opens the cover window, or brings the open one back (restored, raised, activated).
    void openCoverWindow();
    // Shows the picture `picture` holds in the open cover window, replacing the one shown;
    // nothing when no cover window is open.
    void showCover(const ByteString& picture);
    CoverWindow* coverWindow() const; // null when none is open
    // Puts `text` on the clipboard as plain text, replacing what was there.
    void copyToClipboard(const Text& text);

signals:
    // The search button clicked, or Return in the search box.
    void searchRequested();
    // A double click, "打开" or Return on a result row whose name is not empty.
    void lookupRequested(qs::RowId row, qs::Text code);
    // "查看封面": the selected row's cover address, empty when no row is selected. The cover
    // window is open by then.
    void coverRequested(qs::Text coverUrl);
    // A double click, Return or Ctrl+C on a file row whose title is not empty.
    void copyRequested(int row, qs::FileRow file);
    void progressTicked();
    // The window was closed (by the user, or by close()); it is hidden, not deleted.
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    enum class FocusChange { In, Out };

    void buildSearchStrip();
    void buildPages();
    QTableView* buildList(QWidget* page, const char* name, QAbstractItemModel* model);
    QListView* buildHiddenList(QWidget* page, const char* name, QAbstractItemModel* model, int column,
                               QRect place);
    void describeForAssistiveTechnology();

    void focusSearchBox();
    void queueSearchBoxRoutine(FocusChange change);
    void runSearchBoxRoutines();
    void setSearchBoxText(const Text& text, const QColor& colour);

    void requestLookupOfSelectedRow();
    void requestCoverOfSelectedRow();
    void requestCopyOfSelectedFile();
    void popUpMenuOverNamedRow(bool atSelectedRow);
    int chooseMenuCommand(QPoint at);

    bool listKeyPressed(QTableView* view, QKeyEvent* key);
    static int selectedRow(const QTableView* view);
    static void selectRow(QTableView* view, int row);

    MenuChooser chooseMenuCommand_;
    std::shared_ptr<SearchFields> fields_ = std::make_shared<SearchFields>();
    ResultListModel* results_ = nullptr;
    FileListModel* files_ = nullptr;
    int busyHolds_ = 0;
    bool closed_ = false;
    // The search box's focus and blur routines not yet run, oldest first.
    std::vector<FocusChange> searchBoxRoutines_;

    QToolBar* toolBar_ = nullptr;         // 工具条1
    QComboBox* modeSelector_ = nullptr;   // 组合框1
    QLineEdit* searchBox_ = nullptr;      // 编辑框1
    QToolButton* searchButton_ = nullptr; // 图形按钮1
    QTabWidget* pages_ = nullptr;         // 选择夹1
    QTableView* resultList_ = nullptr;    // 超级列表框1
    QListView* coverUrlList_ = nullptr;   // 列表框1
    QTableView* fileList_ = nullptr;      // 超级列表框2
    QListView* infoHashList_ = nullptr;   // 列表框2
    QLabel* sourceVerdicts_ = nullptr; // 来源结论: shown only when sources beside the built-in site answered
    QTimer* progressTimer_ = nullptr;   // 时钟1
    QMenu* popupMenu_ = nullptr;        // 菜单
    QPointer<CoverWindow> coverWindow_; // 封面
    QPointer<QMessageBox> updateNotice_;
};

} // namespace qs
