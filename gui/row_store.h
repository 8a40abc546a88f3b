// SPDX-License-Identifier: MIT
#pragma once
// The rows of a list control, held apart from its widget. Any thread reads and writes the store
// directly under its lock; the widget on the window thread catches up in batches, told by one
// coalesced notification however many changes were made since it last looked.

#include "core/text.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace qs {

class RowStore {
public:
    explicit RowStore(int columns);

    int columns() const { return columns_; }

    void clear();
    int appendRow();                    // an empty row; its index, or -1 once the store is closed
    int appendRow(const Text& column0); // a row with its first cell set
    // A row whose cells (from column 0) are views into `source`, which the store keeps alive
    // until it is cleared; column 0 gets `image` (-1 for none).
    int appendRow(std::initializer_list<std::string_view> texts, int image,
                  std::shared_ptr<const void> source);
    void setText(int row, int column, const Text& text);
    void setImage(int row, int column, int image);

    Text text(int row, int column) const; // empty for a cell that does not exist
    int image(int row, int column) const; // -1 when none or the cell does not exist
    int rowCount() const;

    // What changed since the mirror last looked. A new epoch means the rows were cleared, so the
    // mirror starts again from `rows`; otherwise rows [dirtyFirst, dirtyLast] changed in place and
    // any rows beyond the mirror's count are new.
    struct Changes {
        std::uint64_t epoch = 0;
        int rows = 0;
        int dirtyFirst = -1;
        int dirtyLast = -1;
    };
    Changes takeChanges();

    // Called (from the writing thread) after a change when no notification is outstanding; the
    // next takeChanges() makes the next change notify again.
    void setListener(std::function<void()> listener);

    // Once closed the store is empty for good: writes are ignored, reads give empty values.
    void close();

private:
    bool valid(int row, int column) const {
        return row >= 0 && row < rows_ && column >= 0 && column < columns_;
    }
    void markDirty(int row);
    void notify();

    // A cell is a view: into a text the store owns, or into a source it keeps alive. Long lists
    // drawn from the catalogue then cost 16 bytes a cell instead of a copy of every text.
    struct Cell {
        const char* data = nullptr;
        std::uint32_t size = 0;
    };
    void setCell(Cell& cell, const Text& text);

    const int columns_;
    mutable std::mutex mutex_;
    std::vector<Cell> cells_;                          // row-major, columns_ per row
    std::deque<Text> owned_;                           // texts set by copy; a deque never moves them
    std::vector<std::shared_ptr<const void>> sources_; // what view cells point into
    std::vector<int> images_;
    int rows_ = 0;
    std::uint64_t epoch_ = 0;
    int dirtyFirst_ = -1, dirtyLast_ = -1;
    bool closed_ = false;

    std::atomic<bool> notificationPending_{false};
    std::mutex listenerMutex_; // held while notifying, so the listener's target cannot go away under it
    std::function<void()> listener_;
};

} // namespace qs
