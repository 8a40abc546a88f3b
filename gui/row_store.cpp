// SPDX-License-Identifier: MIT
#include "gui/row_store.h"

#include <algorithm>

namespace qs {

// At least one column, so every row owns a cell and row * columns_ + column indexing works.
RowStore::RowStore(int columns) : columns_(std::max(columns, 1)) {}

void RowStore::clear() {
    {
        std::lock_guard lock(mutex_);
        // After close() a clear changes nothing and notifies no one.
        if (closed_) return;
        cells_.clear();
        images_.clear();
        owned_.clear();
        sources_.clear();
        rows_ = 0;
        // The epoch tells a reader of takeChanges that a reset happened, even if the row count
        // later returns to the same number.
        ++epoch_;
        dirtyFirst_ = dirtyLast_ = -1;
    }
    // notify runs after mutex_ is released, so the listener is never called with the data lock
    // held.
    notify();
}

// Adds a row of empty cells with image -1; the new row is reported through the row count in
// takeChanges, not the dirty range. Returns -1 once closed.
int RowStore::appendRow() {
    int row;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return -1;
        cells_.resize(cells_.size() + static_cast<std::size_t>(columns_));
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
        cells_.resize(cells_.size() + static_cast<std::size_t>(columns_));
        // The last columns_ cells are the new row; the first of them is column 0.
        setCell(cells_[cells_.size() - static_cast<std::size_t>(columns_)], column0);
        images_.resize(images_.size() + static_cast<std::size_t>(columns_), -1);
        row = rows_++;
    }
    notify();
    return row;
}

// Texts beyond the column count are dropped, missing ones stay empty; the image goes on column 0
// only.
int RowStore::appendRow(std::initializer_list<std::string_view> texts, int image,
                        std::shared_ptr<const void> source) {
    int row;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return -1;
        const std::size_t first = cells_.size();
        cells_.resize(first + static_cast<std::size_t>(columns_));
        images_.resize(images_.size() + static_cast<std::size_t>(columns_), -1);
        images_[first] = image;
        std::size_t column = 0;
        for (std::string_view text : texts) {
            if (column == static_cast<std::size_t>(columns_)) break;
            Cell& cell = cells_[first + column++];
            // Without a source, or for text whose size does not fit 32 bits, the bytes are copied
            // into owned_; otherwise the cell points into the source's bytes, which sources_ keeps
            // alive.
            if (!source || text.size() > UINT32_MAX)
                setCell(cell, Text(text)); // nothing keeps the bytes alive: keep a copy
            else
                cell = Cell{text.data(), static_cast<std::uint32_t>(text.size())};
        }
        // Consecutive rows mostly share one source; keep each only once in a row.
        if (source && (sources_.empty() || sources_.back() != source)) sources_.push_back(std::move(source));
        row = rows_++;
    }
    notify();
    return row;
}

// Empty text gives a null cell without a copy. owned_ is a deque, so emplace_back never moves
// earlier copies and older cells keep valid pointers; a replaced copy stays until clear or close.
void RowStore::setCell(Cell& cell, const Text& text) {
    if (text.empty()) {
        cell = Cell{};
        return;
    }
    const Text& kept = owned_.emplace_back(text);
    cell = Cell{kept.data(), static_cast<std::uint32_t>(std::min<std::size_t>(kept.size(), UINT32_MAX))};
}

void RowStore::setText(int row, int column, const Text& text) {
    {
        std::lock_guard lock(mutex_);
        if (!valid(row, column)) return;
        // Row-major: with 3 columns, row 2 column 1 is cell 7.
        setCell(cells_[static_cast<std::size_t>(row) * columns_ + column], text);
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
    const Cell& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
    // A null cell has size 0 and yields an empty Text; the bytes are copied out while the lock is
    // held.
    return Text(cell.data ? cell.data : "", cell.size);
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

// Called with mutex_ held; marks on rows 5 then 2 give the range 2 to 5.
void RowStore::markDirty(int row) {
    dirtyFirst_ = dirtyFirst_ < 0 ? row : std::min(dirtyFirst_, row);
    dirtyLast_ = std::max(dirtyLast_, row);
}

RowStore::Changes RowStore::takeChanges() {
    // Cleared before reading, so a change made after this read raises a new notification.
    notificationPending_.store(false, std::memory_order_seq_cst);
    std::lock_guard lock(mutex_);
    // A caller compares the epoch to spot a clear, and uses the row count and the dirty range (-1
    // when none) to refresh.
    Changes c{epoch_, rows_, dirtyFirst_, dirtyLast_};
    dirtyFirst_ = dirtyLast_ = -1;
    return c;
}

void RowStore::setListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
    // Resetting the flag lets the next change reach the new listener even if an earlier
    // notification was never taken.
    notificationPending_.store(false);
}

void RowStore::notify() {
    // Only the first change after a takeChanges calls the listener; later ones merge into it until
    // takeChanges clears the flag.
    if (notificationPending_.exchange(true, std::memory_order_seq_cst)) return;
    // The listener runs under listenerMutex_, so setListener waits for a running call to finish.
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_();
}

void RowStore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Swapping with empty containers frees their memory as well as their contents.
        std::vector<Cell>().swap(cells_);
        std::vector<int>().swap(images_);
        std::deque<Text>().swap(owned_);
        std::vector<std::shared_ptr<const void>>().swap(sources_);
        rows_ = 0;
        ++epoch_;
        dirtyFirst_ = dirtyLast_ = -1;
    }
    // closed_ stays set, so later appends return -1; dropping the listener waits for any call in
    // progress.
    setListener(nullptr);
}

} // namespace qs
