// SPDX-License-Identifier: MIT
#include "gui/main_window.h"

#include "gui/icons.h"
#include "gui/qt_text.h"
#include "gui/row_store_model.h"
#include "gui/tab_page.h"
#include "gui/window_access.h"
#include "gui/window_handlers.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

namespace qs {
namespace {

constexpr int kTemplateWidth = 768;
constexpr int kTemplateHeight = 569;
constexpr int kRowHeight = 18;

QString ui(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::mutex menuShowerMutex;
MenuShower menuShower;

QAction* showMenu(QMenu& menu, QPoint at) {
    MenuShower shower;
    {
        std::lock_guard lock(menuShowerMutex);
        shower = menuShower;
    }
    if (shower) return shower(menu, at);
    return menu.exec(at);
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

void setMenuShower(MenuShower shower) {
    std::lock_guard lock(menuShowerMutex);
    menuShower = std::move(shower);
}

void publishControls(const std::shared_ptr<MainWindowControls>& controls); // controls.cpp

MainWindow::MainWindow(const WindowEvents& events)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      events_(events), controls_(std::make_shared<MainWindowControls>()) {
    setObjectName(ui("主窗口"));
    setWindowTitle(ui("青梭"));
    setWindowIcon(svgIcon("program"));
    setFixedSize(kTemplateWidth, kTemplateHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kTemplateWidth) / 2,
             area.y() + (area.height() - kTemplateHeight) / 2);
    }

    buildSearchStrip();
    buildTabs();

    timer_ = new QTimer(this);
    timer_->setObjectName(ui("时钟1"));
    connect(timer_, &QTimer::timeout, this, [this] { run(events_.timerTick); });

    menu_ = new QMenu(ui("菜单"), this);
    menu_->setObjectName(ui("菜单"));
    openCommand_ = menu_->addAction(ui("打开"));
    coverCommand_ = menu_->addAction(ui("查看封面"));

    // Keyboard equivalents of the mouse: every one runs what the mouse runs.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &MainWindow::focusSearchBox);
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { run(events_.searchClicked); });
    results_->installEventFilter(this);
    torrents_->installEventFilter(this);
    // Tab goes selector, search box, the list on show, and round again; the search button, the
    // toolbar and the tab headers stay out of it, so the placeholder rules see the same focus
    // changes from the keyboard as from the mouse.
    setTabOrder(comboBox_, searchBox_);
    setTabOrder(searchBox_, results_);
    setTabOrder(results_, torrents_);

    describeForAssistiveTechnology();

    // The search box keeps its grey placeholder while the window opens.
    comboBox_->setFocus();

    controls_->access->attach(this);
    controls_->window = this;
    controls_->编辑框1.text_.remember(fromQString(searchBox_->text()));
    controls_->编辑框1.rememberColour(kPlaceholderColour);
    publishControls(controls_);
}

MainWindow::~MainWindow() {
    retire();
    // The models read stores that the controls own; take the widgets down while both still exist.
    const auto children = findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void MainWindow::buildSearchStrip() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(ui("工具条1"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The toolbar's image list; the third picture is not used by any entry.
    const QIcon images[] = {svgIcon("find"), svgIcon("list-window"), svgIcon("back-arrow")};
    toolbar_->addSeparator();
    toolbar_->addAction(images[0], QString())->setToolTip(ui("查找"));
    toolbar_->addAction(images[1], QString())->setToolTip(ui("咨询"));
    toolbar_->setGeometry(0, 0, width(), toolbar_->sizeHint().height());
    connect(toolbar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
        onToolbarButton(*controls_, static_cast<int>(toolbar_->actions().indexOf(action)));
    });

    comboBox_ = new QComboBox(this);
    comboBox_->setObjectName(ui("组合框1"));
    comboBox_->setEditable(false);
    comboBox_->setGeometry(520, 2, 93, 20);
    connect(comboBox_, &QComboBox::currentIndexChanged, this,
            [this] { controls_->组合框1.text_.remember(fromQString(comboBox_->currentText())); });

    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(ui("编辑框1"));
    searchBox_->setGeometry(616, 2, 120, 20);
    QPalette palette = searchBox_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text,
                     QColor(kPlaceholderColour.r, kPlaceholderColour.g, kPlaceholderColour.b));
    searchBox_->setPalette(palette);
    searchBox_->setText(toQString(searchPlaceholder()));
    searchBox_->installEventFilter(this);
    connect(searchBox_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!retired_) controls_->编辑框1.text_.remember(fromQString(text));
    });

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
        run(events_.searchClicked);
    });
}

void MainWindow::buildTabs() {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(ui("选择夹1"));
    tabs_->setGeometry(1, 23, 760, 489);
    // The toolbar switches the tabs; the headers take no focus, as its buttons take none.
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto* resultsPage = new TabPage;
    auto* torrentsPage = new TabPage;
    tabs_->addTab(resultsPage, ui("结果"));
    tabs_->addTab(torrentsPage, ui("搜索"));

    results_ = buildListView(
        resultsPage, "超级列表框1", controls_->超级列表框1.store(),
        {ui("搜索结果[双击查看更多信息]"), ui("番号")},
        {svgIcon("check"), svgIcon("green-ball"), svgIcon("red-ball"), svgIcon("back-arrow")}, resultsModel_);
    results_->setColumnWidth(0, 740);
    // The entry code lives in a column that exists but cannot be seen.
    results_->setColumnHidden(1, true);
    results_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_, &QWidget::customContextMenuRequested, this, [this] { onResultRightClick(*controls_); });
    connect(results_, &QAbstractItemView::doubleClicked, this, [this] { run(events_.resultDoubleClicked); });

    torrents_ = buildListView(torrentsPage, "超级列表框2", controls_->超级列表框2.store(),
                              {ui("文件列表[双击复制磁链]")}, {svgIcon("picture-file"), svgIcon("magnet")},
                              torrentsModel_);
    torrents_->setColumnWidth(0, 740);
    connect(torrents_, &QAbstractItemView::doubleClicked, this,
            [this] { run(events_.torrentDoubleClicked); });

    buildListBox(resultsPage, "列表框1", controls_->列表框1.store(), QRect(567, 345, 40, 40));
    buildListBox(torrentsPage, "列表框2", controls_->列表框2.store(), QRect(607, 153, 40, 24));
}

QTableView* MainWindow::buildListView(QWidget* page, const char* name, RowStore& store, QStringList headers,
                                      std::vector<QIcon> images, RowStoreModel*& model) {
    auto* view = new QTableView(page);
    view->setObjectName(ui(name));
    view->setGeometry(0, 0, 760, 470);
    model = new RowStoreModel(store, std::move(headers), std::move(images), this);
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

QListView* MainWindow::buildListBox(QWidget* page, const char* name, RowStore& store, QRect place) {
    auto* box = new QListView(page);
    box->setObjectName(ui(name));
    box->setGeometry(place);
    box->setUniformItemSizes(true);
    auto* model = new RowStoreModel(store, {}, {}, this);
    listBoxModels_.push_back(model);
    box->setModel(model);
    box->hide(); // holds one value per row of its list view; never shown
    return box;
}

QTableView* MainWindow::listView(const ListViewControl& control) const {
    return &control == &controls_->超级列表框2 ? torrents_ : results_;
}

RowStoreModel* MainWindow::model(const ListViewControl& control) const {
    return &control == &controls_->超级列表框2 ? torrentsModel_ : resultsModel_;
}

void MainWindow::announceCreated() {
    run(events_.created);
}

void MainWindow::setWindowHeight(int height) {
    setFixedHeight(height);
}

void MainWindow::setWindowWidth(int width) {
    setFixedWidth(width);
}

void MainWindow::run(const std::function<void()>& routine) {
    if (routine && !retired_) routine();
}

void MainWindow::retire() {
    if (retired_) return;
    retired_ = true;
    controls_->access->detach();
    controls_->window = nullptr;
    resultsModel_->detach();
    torrentsModel_->detach();
    for (RowStoreModel* m : listBoxModels_) m->detach();
    controls_->超级列表框1.store().close();
    controls_->超级列表框2.store().close();
    controls_->列表框1.store().close();
    controls_->列表框2.store().close();
    controls_->编辑框1.text_.remember(Text());
    controls_->编辑框1.rememberColour(Rgb());
    controls_->组合框1.text_.remember(Text());
    controls_->时钟1.period_.store(0);
    timer_->stop();
    hide();
    emit closed();
}

void MainWindow::popUpMenu() {
    QPoint at = QCursor::pos();
    if (menuAtSelectedRow_) {
        // Where Qt puts a keyboard-asked menu in a list: on the current cell, scrolled into view.
        const int row = controls_->超级列表框1.selectedRow();
        if (row >= 0) {
            const QModelIndex cell = results_->model()->index(row, 0);
            results_->scrollTo(cell);
            at = results_->viewport()->mapToGlobal(results_->visualRect(cell).center());
        }
    }
    QAction* chosen = showMenu(*menu_, at);
    if (chosen == openCommand_) run(events_.openCommand);
    if (chosen == coverCommand_) run(events_.coverCommand);
}

// The same routine a right click runs; only the menu's place differs.
void MainWindow::popUpMenuAtSelectedRow() {
    QScopedValueRollback<bool> atRow(menuAtSelectedRow_, true);
    onResultRightClick(*controls_);
}

void MainWindow::focusSearchBox() {
    if (retired_) return;
    // A focus change like a click into the box, so its focus routine runs as for the mouse; Qt
    // selects the text for a shortcut focus, and so does a second Ctrl+F.
    if (searchBox_->hasFocus())
        searchBox_->selectAll();
    else
        searchBox_->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::holdBusyCursor() {
    if (busyHolds_++ == 0) setCursor(Qt::BusyCursor);
}

void MainWindow::releaseBusyCursor() {
    if (busyHolds_ > 0 && --busyHolds_ == 0) unsetCursor();
}

bool MainWindow::event(QEvent* e) {
    QS_HANDOFF_RECEIVED(e); // before the type is read: it may be a call from another thread
    if (e->type() == WindowCallEvent::eventType()) {
        if (!retired_) static_cast<WindowCallEvent*>(e)->run(*this);
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    retire();
    deleteLater();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    toolbar_->setGeometry(0, 0, width(), toolbar_->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == results_ || watched == torrents_) && !retired_) {
        if (e->type() == QEvent::KeyPress &&
            listKeyPressed(static_cast<QTableView*>(watched), static_cast<QKeyEvent*>(e)))
            return true;
        // The X platform turns the Menu key into a context-menu event and then delivers the key
        // itself; the key is handled above, so its menu event is dropped here to show one menu.
        if (e->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard)
            return true;
    }
    if (watched == searchBox_ && !retired_) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // A popup (the box's own context menu) does not take the focus away for good.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                queueSearchBoxRoutine(e->type() == QEvent::FocusIn ? onSearchBoxFocus : onSearchBoxBlur);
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

// The focus and blur routines change the box's text. Run inside the focus event, that change
// would reach a screen reader before the focus does, and it would announce neither; queued, they
// run once the focus has been announced, in the order the focus changes came.
void MainWindow::queueSearchBoxRoutine(void (*routine)(MainWindowControls&)) {
    searchBoxRoutines_.push_back(routine);
    // Posted by the window thread to itself, behind the focus change now under way.
    if (searchBoxRoutines_.size() == 1)
        QMetaObject::invokeMethod(this, &MainWindow::runSearchBoxRoutines, Qt::QueuedConnection);
}

void MainWindow::runSearchBoxRoutines() {
    // A routine may move the focus again; what it queues then runs after the ones taken here.
    const auto routines = std::exchange(searchBoxRoutines_, {});
    for (auto routine : routines) {
        if (retired_) return;
        routine(*controls_);
    }
}

void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Under Wayland, title bars Qt draws itself are drawn with the window's next frame; ask for
    // one so that the caption set last is the caption on the screen.
    if (e->type() == QEvent::WindowTitleChange) update();
}

bool MainWindow::listKeyPressed(QTableView* view, QKeyEvent* key) {
    const bool isResults = view == results_;
    // A key held down acts once: a lookup repeated thirty times a second would stack waits.
    if (key->isAutoRepeat() && (isReturn(key) || isMenuKey(key) || key->matches(QKeySequence::Copy)))
        return true;
    if (isReturn(key)) {
        run(isResults ? events_.resultDoubleClicked : events_.torrentDoubleClicked);
        return true;
    }
    if (!isResults && key->matches(QKeySequence::Copy)) {
        run(events_.torrentDoubleClicked);
        return true;
    }
    if (isResults && isMenuKey(key)) {
        popUpMenuAtSelectedRow();
        return true;
    }
    if (key->key() == Qt::Key_Down && heldModifiers(key) == Qt::NoModifier) {
        // Qt would step from the current row, which focus alone makes row 0, to row 1.
        ListViewControl& list = isResults ? controls_->超级列表框1 : controls_->超级列表框2;
        if (list.selectedRow() < 0 && list.rowCount() > 0) {
            list.selectRow(0);
            return true;
        }
    }
    return false;
}

void MainWindow::describeForAssistiveTechnology() {
    // On Linux Qt names a combo box by its current item, and the name set here never reaches a
    // screen reader there. What the selector is for reaches it as the label the selector is
    // labelled by (a buddy label, hidden: the window shows no such text, but Qt still relates
    // the two) and as its description, for readers that go by descriptions.
    comboBox_->setAccessibleName(ui("搜索方式"));
    comboBox_->setAccessibleDescription(ui("搜索方式"));
    auto* selectorLabel = new QLabel(ui("搜索方式"), this);
    selectorLabel->setBuddy(comboBox_);
    selectorLabel->hide();
    searchBox_->setAccessibleName(ui("搜索内容"));
    searchButton_->setAccessibleName(ui("搜索"));
    // The picture buttons are known to a sighted user by their tooltips.
    for (QAction* entry : toolbar_->actions()) {
        if (QWidget* button = toolbar_->widgetForAction(entry); button && !entry->isSeparator())
            button->setAccessibleName(entry->toolTip());
    }
    for (int i = 0; i < tabs_->count(); ++i) tabs_->widget(i)->setAccessibleName(tabs_->tabText(i));
    // A list is named by its header; the header's bracketed hint says what a double click does.
    for (QTableView* view : {results_, torrents_}) {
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

} // namespace qs
