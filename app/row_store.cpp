/*
 * Keeps a grid of text cells and image numbers with a fixed column count, in two flat row-major
 * vectors guarded by one mutex, so writers on any thread can fill it while a reader collects what
 * changed. Each write widens the range of dirty rows and calls the listener only if no call is
 * already pending; takeChanges then hands over the epoch, the row count and that range. clear and
 * close raise the epoch, so a reader can tell a reset from an edit. close also frees the storage
 * and drops the listener, and appending and clearing do nothing after it.
 */
#include "app/row_store.h"

#include <algorithm>

namespace qs {

// At least one column, so a count of zero or less still gives one, and appendRow(column0) adds
// columns_ - 1 >= 0 further cells.
RowStore::RowStore(int columns) : columns_(std::max(columns, 1)) {}

void RowStore::clear() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        cells_.clear();
        images_.clear();
        rows_ = 0;
        ++epoch_;
        dirtyFirst_ = dirtyLast_ = -1;
    }
    notify();
}

int RowStore::appendRow() {
    int row;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return -1;
        cells_.resize(cells_.size() + static_cast<std::size_t>(columns_));
        // A new row's images start at -1, the same value image() returns for a cell out of range.
        images_.resize(images_.size() + static_cast<std::size_t>(columns_), -1);
        row = rows_++;
    }
    notify();
    return row;
}

int RowStore::appendRow(const Text& column0) {
    int row;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return -1;
        cells_.push_back(column0);
        cells_.resize(cells_.size() + static_cast<std::size_t>(columns_ - 1));
        images_.resize(images_.size() + static_cast<std::size_t>(columns_), -1);
        row = rows_++;
    }
    notify();
    return row;
}

void RowStore::setText(int row, int column, const Text& text) {
    {
        std::lock_guard lock(mutex_);
        if (!valid(row, column)) return;
        // Row-major index: with 3 columns, row 2 column 1 is cell 2 * 3 + 1 = 7; the row is
        // widened to size_t before the multiply.
        cells_[static_cast<std::size_t>(row) * columns_ + column] = text;
        markDirty(row);
    }
    notify();
}

void RowStore::setImage(int row, int column, int image) {
    {
        std::lock_guard lock(mutex_);
        if (!valid(row, column)) return;
        images_[static_cast<std::size_t>(row) * columns_ + column] = image;
        markDirty(row);
    }
    notify();
}

Text RowStore::text(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (!valid(row, column)) return {};
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
}

int RowStore::image(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (!valid(row, column)) return -1;
    return images_[static_cast<std::size_t>(row) * columns_ + column];
}

int RowStore::rowCount() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void RowStore::markDirty(int row) {
    // -1 means nothing changed since the last takeChanges, so the first marked row sets both ends.
    dirtyFirst_ = dirtyFirst_ < 0 ? row : std::min(dirtyFirst_, row);
    dirtyLast_ = std::max(dirtyLast_, row);
}

RowStore::Changes RowStore::takeChanges() {
    // Cleared before reading, so a change made after this read raises a new notification.
    notificationPending_.store(false, std::memory_order_seq_cst);
    std::lock_guard lock(mutex_);
    Changes c{epoch_, rows_, dirtyFirst_, dirtyLast_};
    dirtyFirst_ = dirtyLast_ = -1;
    return c;
}

void RowStore::setListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
    // Cleared so the new listener hears the next change even if a call to the old one was still
    // pending.
    notificationPending_.store(false);
}

void RowStore::notify() {
    // Only the first change since the last takeChanges calls the listener; the call holds
    // listenerMutex_, not mutex_, so the listener may read the store.
    if (notificationPending_.exchange(true, std::memory_order_seq_cst)) return;
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_();
}

void RowStore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Swapping with empty vectors releases their memory, which clear() would keep.
        std::vector<Text>().swap(cells_);
        std::vector<int>().swap(images_);
        rows_ = 0;
        ++epoch_;
        dirtyFirst_ = dirtyLast_ = -1;
    }
    setListener(nullptr);
}

} // namespace qs
