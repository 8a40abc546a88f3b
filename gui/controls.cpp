// SPDX-License-Identifier: MIT
#include "gui/controls.h"

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/row_store.h"
#include "gui/row_store_model.h"
#include "gui/window_access.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace qs {

// ---- list views: the store is authoritative; the widget follows it on the window thread.

ListViewControl::ListViewControl(int columns) : store_(std::make_unique<RowStore>(columns)) {}
ListViewControl::~ListViewControl() = default;

void ListViewControl::deleteAllRows() {
    store_->clear();
}
int ListViewControl::insertRow() {
    return store_->appendRow();
}
int ListViewControl::appendRow(std::initializer_list<std::string_view> texts, int image,
                               std::shared_ptr<const void> source) {
    return store_->appendRow(texts, image, std::move(source));
}
void ListViewControl::setText(int row, int column, const Text& text) {
    store_->setText(row, column, text);
}
void ListViewControl::setImage(int row, int column, int image) {
    store_->setImage(row, column, image);
}
Text ListViewControl::text(int row, int column) const {
    return store_->text(row, column);
}
int ListViewControl::image(int row, int column) const {
    return store_->image(row, column);
}
int ListViewControl::rowCount() const {
    return store_->rowCount();
}

int ListViewControl::selectedRow() const {
    int selected = -1;
    access_->run([&](MainWindow& w) {
        // Catch the widget up first: rows deleted a moment ago must not still count as selected.
        w.model(*this)->sync();
        const QModelIndexList rows = w.listView(*this)->selectionModel()->selectedRows();
        for (const QModelIndex& index : rows) {
            if (selected < 0 || index.row() < selected) selected = index.row();
        }
    });
    return selected;
}

void ListViewControl::selectRow(int row) {
    access_->run([&](MainWindow& w) {
        w.model(*this)->sync();
        QTableView* view = w.listView(*this);
        if (row < 0 || row >= view->model()->rowCount()) {
            view->clearSelection();
            return;
        }
        // Exactly this row, whatever modifier keys are held (QTableView::selectRow would extend
        // the selection under Shift) and with the keyboard's current row on it. A screen reader
        // hears of a row as it becomes the current one, and a row that already is (a list makes
        // its first row current when it takes the focus) would be selected in silence: the
        // current row is let go first.
        QItemSelectionModel* selection = view->selectionModel();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        selection->setCurrentIndex(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

// ---- hidden list boxes

ListBoxControl::ListBoxControl() : store_(std::make_unique<RowStore>(1)) {}
ListBoxControl::~ListBoxControl() = default;

void ListBoxControl::clear() {
    store_->clear();
}
void ListBoxControl::addItem(const Text& text) {
    store_->appendRow(text);
}
void ListBoxControl::addItem(std::string_view text, std::shared_ptr<const void> source) {
    store_->appendRow({text}, -1, std::move(source));
}
Text ListBoxControl::itemText(int index) const {
    return store_->text(index, 0);
}
int ListBoxControl::count() const {
    return store_->rowCount();
}

// ---- combo box

void ComboBoxControl::clear() {
    access_->run([](MainWindow& w) { w.comboBox()->clear(); });
}

void ComboBoxControl::addItem(const Text& text) {
    access_->run([&](MainWindow& w) { w.comboBox()->addItem(toQString(text)); });
}

void ComboBoxControl::selectItem(int index) {
    access_->run([&](MainWindow& w) { w.comboBox()->setCurrentIndex(index); });
}

Text ComboBoxControl::text() const {
    return text_.get();
}

int ComboBoxControl::count() const {
    int n = 0;
    access_->run([&](MainWindow& w) { n = w.comboBox()->count(); });
    return n;
}

int ComboBoxControl::currentIndex() const {
    int index = -1;
    access_->run([&](MainWindow& w) { index = w.comboBox()->currentIndex(); });
    return index;
}

// ---- search box

Text EditBoxControl::text() const {
    return text_.get();
}

// A change made after a focus change comes after that change's routine.
void EditBoxControl::setText(const Text& text) {
    access_->run([&](MainWindow& w) {
        w.runSearchBoxRoutines();
        w.searchBox()->setText(toQString(text));
    });
}

void EditBoxControl::setTextColor(Rgb colour) {
    access_->run([&](MainWindow& w) {
        w.runSearchBoxRoutines();
        QPalette palette = w.searchBox()->palette();
        palette.setColor(QPalette::Text, QColor(colour.r, colour.g, colour.b));
        w.searchBox()->setPalette(palette);
        rememberColour(colour);
    });
}

void EditBoxControl::rememberColour(Rgb colour) {
    std::lock_guard lock(colourMutex_);
    colour_ = colour;
}

Rgb EditBoxControl::textColor() const {
    std::lock_guard lock(colourMutex_);
    return colour_;
}

// ---- tab control and timer

void TabControl::selectTab(int index) {
    access_->run([&](MainWindow& w) { w.tabs()->setCurrentIndex(index); });
}

int TabControl::currentTab() const {
    int index = -1;
    access_->run([&](MainWindow& w) { index = w.tabs()->currentIndex(); });
    return index;
}

void TimerControl::setPeriod(int milliseconds) {
    access_->run([&](MainWindow& w) {
        if (milliseconds > 0) {
            w.timer()->start(milliseconds);
            period_.store(milliseconds);
        } else {
            w.timer()->stop();
            period_.store(0);
        }
    });
}

int TimerControl::period() const {
    return period_.load();
}

// ---- the window as a whole

MainWindowControls::MainWindowControls() : access(std::make_unique<WindowAccess>()) {
    超级列表框1.access_ = access.get();
    超级列表框2.access_ = access.get();
    组合框1.access_ = access.get();
    编辑框1.access_ = access.get();
    选择夹1.access_ = access.get();
    时钟1.access_ = access.get();
}

MainWindowControls::~MainWindowControls() = default;

void MainWindowControls::setCaption(const Text& caption) {
    access->run([&](MainWindow& w) { w.setWindowTitle(toQString(caption)); });
}

Text MainWindowControls::caption() const {
    Text caption;
    access->run([&](MainWindow& w) { caption = fromQString(w.windowTitle()); });
    return caption;
}

void MainWindowControls::destroy() {
    access->run([](MainWindow& w) {
        w.retire();
        w.deleteLater();
    });
}

namespace {
std::mutex currentMutex;
std::shared_ptr<MainWindowControls> current;
} // namespace

void publishControls(const std::shared_ptr<MainWindowControls>& controls) {
    std::lock_guard lock(currentMutex);
    current = controls;
}

std::shared_ptr<MainWindowControls> mainWindowControls() {
    std::lock_guard lock(currentMutex);
    return current;
}

} // namespace qs
