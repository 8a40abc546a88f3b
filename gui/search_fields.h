// SPDX-License-Identifier: MIT
#pragma once
// What the search reads of the window while it runs: the mode selector's and the search box's
// texts. The window thread keeps these copies up to date at every change, so a search thread
// reads them without a round trip to the window; each text's change count lets a reader keep its
// last read for as long as the count stands still.

#include "core/text.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qs {

// One remembered text and the number of times it was changed.
class RememberedText {
public:
    Text get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }
    // The text first, then the count: a reader that sees the new count reads the new text.
    void remember(const Text& text) {
        {
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        changes_.fetch_add(1, std::memory_order_acq_rel);
    }

private:
    mutable std::mutex mutex_;
    Text text_;
    std::atomic<std::uint64_t> changes_{0};
};

// Readable from any thread; written by the window thread only.
struct SearchFields {
    RememberedText mode;   // the selected mode or category, empty when the selector is empty
    RememberedText search; // the search box's text, placeholder included
};

} // namespace qs
