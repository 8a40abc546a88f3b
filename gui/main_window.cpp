// SPDX-License-Identifier: MIT
#include "gui/main_window.h"

#include "gui/cover_window.h"
#include "gui/icons.h"
#include "gui/qt_text.h"
#include "gui/tab_page.h"
#include "gui/window_handlers.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace qs {
namespace {

// Where a list sits on its page; the file list gives up its foot to the verdict line.
constexpr QRect kListArea(0, 0, 760, 470);
constexpr int kTemplateWidth = 768;
constexpr int kTemplateHeight = 569;
constexpr int kRowHeight = 18;

QString ui(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The modifier keys held, leaving out whether the key sits on the keypad.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent* key) {
    return key->modifiers() & ~Qt::KeypadModifier;
}

// Return on the main keyboard or Enter on the keypad, without modifiers.
bool isReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           heldModifiers(key) == Qt::NoModifier;
}

// The keys that ask for a widget's context menu: the Menu key and Shift+F10.
bool isMenuKey(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Menu && heldModifiers(key) == Qt::NoModifier) ||
           (key->key() == Qt::Key_F10 && heldModifiers(key) == Qt::ShiftModifier);
}

} // namespace

MainWindow::MainWindow(MenuChooser chooseMenuCommand)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      chooseMenuCommand_(std::move(chooseMenuCommand)) {
    setObjectName(ui("主窗口"));
    setWindowTitle(ui("青梭"));
    setWindowIcon(svgIcon("program"));
    setFixedSize(kTemplateWidth, kTemplateHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kTemplateWidth) / 2,
             area.y() + (area.height() - kTemplateHeight) / 2);
    }

    results_ = new ResultListModel(this);
    files_ = new FileListModel(this);
    buildSearchStrip();
    buildPages();

    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName(ui("时钟1"));
    connect(progressTimer_, &QTimer::timeout, this, &MainWindow::progressTicked);

    popupMenu_ = new QMenu(ui("菜单"), this);
    popupMenu_->setObjectName(ui("菜单"));
    popupMenu_->addAction(ui("打开"));
    popupMenu_->addAction(ui("查看封面"));

    // Keyboard equivalents of the mouse: every one asks what the mouse asks.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &MainWindow::focusSearchBox);
    connect(searchBox_, &QLineEdit::returnPressed, this, &MainWindow::searchRequested);
    resultList_->installEventFilter(this);
    fileList_->installEventFilter(this);
    // Tab goes selector, search box, the list on show, and round again; the search button, the
    // toolbar and the tab headers stay out of it, so the placeholder rules see the same focus
    // changes from the keyboard as from the mouse.
    setTabOrder(modeSelector_, searchBox_);
    setTabOrder(searchBox_, resultList_);
    setTabOrder(resultList_, fileList_);

    describeForAssistiveTechnology();

    // The search box keeps its grey placeholder while the window opens.
    modeSelector_->setFocus();
}

MainWindow::~MainWindow() {
    // The views go before the models they show, which are children of the window as well.
    delete pages_;
}

void MainWindow::buildSearchStrip() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(ui("工具条1"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The toolbar's image list; the third picture is not used by any entry.
    const QIcon images[] = {svgIcon("find"), svgIcon("list-window"), svgIcon("back-arrow")};
    toolBar_->addSeparator();
    toolBar_->addAction(images[0], QString())->setToolTip(ui("查找"));
    toolBar_->addAction(images[1], QString())->setToolTip(ui("咨询"));
    toolBar_->setGeometry(0, 0, width(), toolBar_->sizeHint().height());
    connect(toolBar_, &QToolBar::actionTriggered, this, [this](QAction* entry) {
        const int tab = tabOfToolbarEntry(static_cast<int>(toolBar_->actions().indexOf(entry)));
        if (tab >= 0) selectPage(tab);
    });

    modeSelector_ = new QComboBox(this);
    modeSelector_->setObjectName(ui("组合框1"));
    modeSelector_->setEditable(false);
    modeSelector_->setGeometry(520, 2, 93, 20);
    connect(modeSelector_, &QComboBox::currentIndexChanged, this,
            [this] { fields_->mode.remember(fromQString(modeSelector_->currentText())); });

    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(ui("编辑框1"));
    searchBox_->setGeometry(616, 2, 120, 20);
    QPalette palette = searchBox_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, kPlaceholderColour);
    searchBox_->setPalette(palette);
    searchBox_->setText(toQString(searchPlaceholder()));
    fields_->search.remember(searchPlaceholder());
    searchBox_->installEventFilter(this);
    connect(searchBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { fields_->search.remember(fromQString(text)); });

    searchButton_ = new QToolButton(this);
    searchButton_->setObjectName(ui("图形按钮1"));
    searchButton_->setGeometry(739, 3, 20, 20);
    searchButton_->setIcon(svgIcon("search-button"));
    searchButton_->setIconSize(QSize(16, 16));
    searchButton_->setAutoRaise(true);
    // A click must not take the focus: blurring an emptied search box would bring the
    // placeholder back before the search reads the box.
    searchButton_->setFocusPolicy(Qt::NoFocus);
    connect(searchButton_, &QToolButton::clicked, this, [this] {
        // A click straight after the focus came into the box searches what the focus left there.
        runSearchBoxRoutines();
        emit searchRequested();
    });
}

void MainWindow::buildPages() {
    pages_ = new QTabWidget(this);
    pages_->setObjectName(ui("选择夹1"));
    pages_->setGeometry(1, 23, 760, 489);
    // The toolbar switches the tabs; the headers take no focus, as its buttons take none.
    pages_->setFocusPolicy(Qt::NoFocus);
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto* resultsPage = new TabPage;
    auto* filesPage = new TabPage;
    pages_->addTab(resultsPage, ui("结果"));
    pages_->addTab(filesPage, ui("搜索"));

    resultList_ = buildList(resultsPage, "超级列表框1", results_);
    resultList_->setColumnWidth(ResultListModel::NameColumn, 740);
    // The entry code and the cover address are columns that exist but cannot be seen.
    resultList_->setColumnHidden(ResultListModel::CodeColumn, true);
    resultList_->setColumnHidden(ResultListModel::CoverColumn, true);
    resultList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(resultList_, &QWidget::customContextMenuRequested, this,
            [this] { popUpMenuOverNamedRow(false); });
    connect(resultList_, &QAbstractItemView::doubleClicked, this, &MainWindow::requestLookupOfSelectedRow);

    fileList_ = buildList(filesPage, "超级列表框2", files_);
    fileList_->setColumnWidth(FileListModel::TitleColumn, 740);
    fileList_->setColumnHidden(FileListModel::HashColumn, true);
    connect(fileList_, &QAbstractItemView::doubleClicked, this, &MainWindow::requestCopyOfSelectedFile);

    coverUrlList_ = buildHiddenList(resultsPage, "列表框1", results_, ResultListModel::CoverColumn,
                                    QRect(567, 345, 40, 40));
    infoHashList_ =
        buildHiddenList(filesPage, "列表框2", files_, FileListModel::HashColumn, QRect(607, 153, 40, 24));

    sourceVerdicts_ = new QLabel(filesPage);
    sourceVerdicts_->setObjectName(ui("来源结论"));
    sourceVerdicts_->setAccessibleName(ui("来源结论"));
    sourceVerdicts_->setTextFormat(Qt::PlainText);
    sourceVerdicts_->setContentsMargins(4, 0, 4, 0);
    sourceVerdicts_->hide();
}

QTableView* MainWindow::buildList(QWidget* page, const char* name, QAbstractItemModel* model) {
    auto* view = new QTableView(page);
    view->setObjectName(ui(name));
    view->setGeometry(kListArea);
    view->setModel(model);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setIconSize(QSize(16, 16));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the list instead of walking its cells.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    // Fixed row heights keep appending hundreds of thousands of rows cheap.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(false);
    return view;
}

// A list box beside its list, showing one column of the same rows. Never shown: what it holds
// is read from the rows, and it stays only as the control it always was.
QListView* MainWindow::buildHiddenList(QWidget* page, const char* name, QAbstractItemModel* model, int column,
                                       QRect place) {
    auto* box = new QListView(page);
    box->setObjectName(ui(name));
    box->setGeometry(place);
    box->setUniformItemSizes(true);
    box->setModel(model);
    box->setModelColumn(column);
    box->hide();
    return box;
}

void MainWindow::describeForAssistiveTechnology() {
    // On Linux Qt names a combo box by its current item, and the name set here never reaches a
    // screen reader there. What the selector is for reaches it as the label the selector is
    // labelled by (a buddy label, hidden: the window shows no such text, but Qt still relates
    // the two) and as its description, for readers that go by descriptions.
    modeSelector_->setAccessibleName(ui("搜索方式"));
    modeSelector_->setAccessibleDescription(ui("搜索方式"));
    auto* selectorLabel = new QLabel(ui("搜索方式"), this);
    selectorLabel->setBuddy(modeSelector_);
    selectorLabel->hide();
    searchBox_->setAccessibleName(ui("搜索内容"));
    searchButton_->setAccessibleName(ui("搜索"));
    // The picture buttons are known to a sighted user by their tooltips.
    for (QAction* entry : toolBar_->actions()) {
        if (QWidget* button = toolBar_->widgetForAction(entry); button && !entry->isSeparator())
            button->setAccessibleName(entry->toolTip());
    }
    for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setAccessibleName(pages_->tabText(i));
    // A list is named by its header; the header's bracketed hint says what a double click does.
    for (QTableView* view : {resultList_, fileList_}) {
        QString header = view->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
        const qsizetype bracket = header.indexOf(u'[');
        if (bracket < 0) {
            view->setAccessibleName(header);
            continue;
        }
        if (header.endsWith(u']')) header.chop(1);
        view->setAccessibleName(header.left(bracket));
        view->setAccessibleDescription(header.mid(bracket + 1));
    }
}

// ---- the frame

void MainWindow::setCaption(const Text& caption) {
    setWindowTitle(toQString(caption));
}

Text MainWindow::caption() const {
    return fromQString(windowTitle());
}

void MainWindow::setWindowHeight(int height) {
    setFixedHeight(height);
}

void MainWindow::setWindowWidth(int width) {
    setFixedWidth(width);
}

void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Under Wayland, title bars Qt draws itself are drawn with the window's next frame; ask for
    // one so that the caption set last is the caption on the screen.
    if (e->type() == QEvent::WindowTitleChange) update();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    toolBar_->setGeometry(0, 0, width(), toolBar_->height());
}

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    if (closed_) return;
    closed_ = true;
    // The cover window belongs to this one and goes with it.
    if (coverWindow_) coverWindow_->close();
    progressTimer_->stop();
    hide();
    emit closed();
}

// ---- the search strip

void MainWindow::setCategories(const TextList& categories) {
    modeSelector_->clear();
    for (const Text& category : categories) modeSelector_->addItem(toQString(category));
    if (!categories.empty()) modeSelector_->setCurrentIndex(0);
}

void MainWindow::focusSearchBox() {
    // A focus change like a click into the box, so its focus routine runs as for the mouse; Qt
    // selects the text for a shortcut focus, and so does a second Ctrl+F.
    if (searchBox_->hasFocus())
        searchBox_->selectAll();
    else
        searchBox_->setFocus(Qt::ShortcutFocusReason);
}

// The focus and blur routines change the box's text. Run inside the focus event, that change
// would reach a screen reader before the focus does, and it would announce neither; queued, they
// run once the focus has been announced, in the order the focus changes came.
void MainWindow::queueSearchBoxRoutine(FocusChange change) {
    searchBoxRoutines_.push_back(change);
    // Posted by the window thread to itself, behind the focus change now under way.
    if (searchBoxRoutines_.size() == 1)
        QMetaObject::invokeMethod(this, &MainWindow::runSearchBoxRoutines, Qt::QueuedConnection);
}

void MainWindow::runSearchBoxRoutines() {
    // A routine may move the focus again; what it queues then runs after the ones taken here.
    const auto routines = std::exchange(searchBoxRoutines_, {});
    for (FocusChange change : routines) {
        const Text text = fromQString(searchBox_->text());
        if (change == FocusChange::In && focusEmptiesSearchBox(text)) setSearchBoxText({}, kTypedColour);
        if (change == FocusChange::Out && blurRestoresPlaceholder(text))
            setSearchBoxText(searchPlaceholder(), kPlaceholderColour);
    }
}

void MainWindow::setSearchBoxText(const Text& text, const QColor& colour) {
    searchBox_->setText(toQString(text));
    QPalette palette = searchBox_->palette();
    palette.setColor(QPalette::Text, colour);
    searchBox_->setPalette(palette);
}

// ---- the lists

void MainWindow::clearResults() {
    results_->clear();
}

void MainWindow::appendResults(std::span<const ResultEntry> entries, std::shared_ptr<const void> keepAlive) {
    results_->append(entries, std::move(keepAlive));
}

bool MainWindow::setResultMark(RowId row, ResultIcon icon, const Text& shownName) {
    return results_->setMark(row, icon, shownName);
}

int MainWindow::selectedResultRow() const {
    return selectedRow(resultList_);
}

void MainWindow::selectResultRow(int row) {
    selectRow(resultList_, row);
}

void MainWindow::clearFiles() {
    files_->clear();
}

void MainWindow::appendFiles(std::vector<FileRow> files) {
    files_->append(std::move(files));
}

void MainWindow::insertFiles(int at, std::vector<FileRow> files) {
    files_->insert(at, std::move(files));
}

void MainWindow::removeFile(int row) {
    files_->remove(row);
}

void MainWindow::setSourceVerdicts(const QString& line, const QString& details, bool keepShown) {
    const bool show = !line.isEmpty() || (keepShown && sourceVerdicts_->isVisibleTo(this));
    sourceVerdicts_->setText(line);
    sourceVerdicts_->setToolTip(details);
    sourceVerdicts_->setAccessibleDescription(details);
    const QRect whole = kListArea;
    if (show) {
        // The list is taller than the page it sits on (its last pixels are cut off by the page's
        // frame); the line goes at the foot of what is seen of the page.
        const QWidget* page = fileList_->parentWidget();
        const int seen = page->height() > 0 ? std::min(whole.height(), page->height()) : whole.height();
        const int height = sourceVerdicts_->sizeHint().height() + 4;
        fileList_->setGeometry(0, 0, whole.width(), seen - height);
        sourceVerdicts_->setGeometry(
            0, seen - height, std::min(whole.width(), page->width() > 0 ? page->width() : whole.width()),
            height);
    } else {
        fileList_->setGeometry(whole);
    }
    sourceVerdicts_->setVisible(show);
}

QString MainWindow::sourceVerdicts() const {
    return sourceVerdicts_->text();
}

bool MainWindow::sourceVerdictsShown() const {
    return sourceVerdicts_->isVisibleTo(this);
}

void MainWindow::setFileTitle(int row, const Text& title) {
    files_->setTitle(row, title);
}

int MainWindow::selectedFileRow() const {
    return selectedRow(fileList_);
}

void MainWindow::selectFileRow(int row) {
    selectRow(fileList_, row);
}

int MainWindow::selectedRow(const QTableView* view) {
    int selected = -1;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (selected < 0 || index.row() < selected) selected = index.row();
    return selected;
}

void MainWindow::selectRow(QTableView* view, int row) {
    if (row < 0 || row >= view->model()->rowCount()) {
        view->clearSelection();
        return;
    }
    // Exactly this row, whatever modifier keys are held (QTableView::selectRow would extend the
    // selection under Shift) and with the keyboard's current row on it. A screen reader hears of
    // a row as it becomes the current one, and a row that already is (a list makes its first row
    // current when it takes the focus) would be selected in silence: the current row is let go
    // first.
    QItemSelectionModel* selection = view->selectionModel();
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    selection->setCurrentIndex(view->model()->index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// What a double click, Return and "打开" ask for; a row without a name (a record without fields)
// asks for nothing.
void MainWindow::requestLookupOfSelectedRow() {
    const ResultRow row = results_->row(selectedResultRow());
    if (row.shownName().empty()) return;
    emit lookupRequested(row.id, Text(row.code));
}

void MainWindow::requestCoverOfSelectedRow() {
    openCoverWindow();
    emit coverRequested(Text(results_->row(selectedResultRow()).coverUrl));
}

void MainWindow::requestCopyOfSelectedFile() {
    const int row = selectedFileRow();
    FileRow file = files_->row(row);
    if (file.title.empty()) return;
    emit copyRequested(row, std::move(file));
}

// ---- pages, timer, cursor

void MainWindow::selectPage(int index) {
    pages_->setCurrentIndex(index);
}

int MainWindow::currentPage() const {
    return pages_->currentIndex();
}

void MainWindow::startProgressTimer(int milliseconds) {
    progressTimer_->start(milliseconds);
}

void MainWindow::stopProgressTimer() {
    progressTimer_->stop();
}

void MainWindow::holdBusyCursor() {
    if (busyHolds_++ == 0) setCursor(Qt::BusyCursor);
}

void MainWindow::releaseBusyCursor() {
    if (busyHolds_ > 0 && --busyHolds_ == 0) unsetCursor();
}

// ---- the popup menu

// The menu opens only over a selected row with a name: at the mouse pointer for a right click, at
// the selected row when the keyboard asked for it.
void MainWindow::popUpMenuOverNamedRow(bool atSelectedRow) {
    const int row = selectedResultRow();
    if (results_->row(row).shownName().empty()) return;
    QPoint at = QCursor::pos();
    if (atSelectedRow) {
        // Where Qt puts a keyboard-asked menu in a list: on the current cell, scrolled into view.
        const QModelIndex cell = results_->index(row, ResultListModel::NameColumn);
        resultList_->scrollTo(cell);
        at = resultList_->viewport()->mapToGlobal(resultList_->visualRect(cell).center());
    }
    // The commands act on the row selected when they are chosen.
    switch (chooseMenuCommand(at)) {
    case 0:
        requestLookupOfSelectedRow();
        break;
    case 1:
        requestCoverOfSelectedRow();
        break;
    default:
        break;
    }
}

int MainWindow::chooseMenuCommand(QPoint at) {
    const QList<QAction*> commands = popupMenu_->actions();
    if (chooseMenuCommand_) {
        QStringList labels;
        for (const QAction* command : commands) labels.append(command->text());
        return chooseMenuCommand_(labels, at);
    }
    return static_cast<int>(commands.indexOf(popupMenu_->exec(at)));
}

// ---- boxes and windows of their own

void MainWindow::showUpdateNotice(const Text& message, const Text& title) {
    QMessageBox box(QMessageBox::NoIcon, toQString(title), toQString(message), QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    updateNotice_ = &box;
    box.exec();
}

QMessageBox* MainWindow::openUpdateNotice() const {
    return updateNotice_.data();
}

CoverWindow* MainWindow::coverWindow() const {
    return coverWindow_.data();
}

void MainWindow::openCoverWindow() {
    if (!coverWindow_) {
        coverWindow_ = new CoverWindow(this);
        coverWindow_->show();
        return;
    }
    if (coverWindow_->isMinimized()) coverWindow_->showNormal();
    coverWindow_->raise();
    coverWindow_->activateWindow();
}

void MainWindow::showCover(const ByteString& picture) {
    if (coverWindow_) coverWindow_->setPicture(picture);
}

void MainWindow::copyToClipboard(const Text& text) {
    QGuiApplication::clipboard()->setText(toQString(text));
}

// ---- keys and focus

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == resultList_ || watched == fileList_) {
        if (e->type() == QEvent::KeyPress &&
            listKeyPressed(static_cast<QTableView*>(watched), static_cast<QKeyEvent*>(e)))
            return true;
        // The X platform turns the Menu key into a context-menu event and then delivers the key
        // itself; the key is handled above, so its menu event is dropped here to show one menu.
        if (e->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard)
            return true;
    }
    if (watched == searchBox_) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // A popup (the box's own context menu) does not take the focus away for good.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                queueSearchBoxRoutine(e->type() == QEvent::FocusIn ? FocusChange::In : FocusChange::Out);
            break;
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            // Whatever edits the box (typing, Return, a paste, a drop) finds it as the last focus
            // change left it, however quickly it follows that change.
            runSearchBoxRoutines();
            break;
        default:
            break;
        }
        // Return held down searches once, as the lists act once.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
            isReturn(static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool MainWindow::listKeyPressed(QTableView* view, QKeyEvent* key) {
    const bool isResults = view == resultList_;
    // A key held down acts once: a lookup repeated thirty times a second would stack requests.
    if (key->isAutoRepeat() && (isReturn(key) || isMenuKey(key) || key->matches(QKeySequence::Copy)))
        return true;
    if (isReturn(key)) {
        if (isResults)
            requestLookupOfSelectedRow();
        else
            requestCopyOfSelectedFile();
        return true;
    }
    if (!isResults && key->matches(QKeySequence::Copy)) {
        requestCopyOfSelectedFile();
        return true;
    }
    if (isResults && isMenuKey(key)) {
        popUpMenuOverNamedRow(true);
        return true;
    }
    // Home and End go to the first and the last row, as in any list: a table view would move
    // between columns of the current row, and the lists show one column.
    if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && heldModifiers(key) == Qt::NoModifier &&
        view->model()->rowCount() > 0) {
        selectRow(view, key->key() == Qt::Key_Home ? 0 : view->model()->rowCount() - 1);
        return true;
    }
    if (key->key() == Qt::Key_Down && heldModifiers(key) == Qt::NoModifier) {
        // Qt would step from the current row, which focus alone makes row 0, to row 1.
        if (selectedRow(view) < 0 && view->model()->rowCount() > 0) {
            selectRow(view, 0);
            return true;
        }
    }
    return false;
}

} // namespace qs
