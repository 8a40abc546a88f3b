// SPDX-License-Identifier: MIT
#pragma once
// Fetching a result's cover picture for the cover window, on threads the job owns: a slow cover
// host never holds the window up. The window decodes and draws the bytes (gui/cover_window.h).

#include "core/text.h"
#include "platform/cancel_token.h"
#include "platform/hand_off.h"
#include "platform/owned_threads.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qs {

struct Environment;

class CoverFetch : public HandOff {
    Q_OBJECT
public:
    // Lives on the thread its signals are for (the window's).
    explicit CoverFetch(const Environment& environment, QObject* parent = nullptr);
    // Cancels every fetch and waits for their threads.
    ~CoverFetch() override;

    // Window thread. Fetches the picture at `url` (an empty or unusable URL fetches nothing and
    // answers with no bytes) and returns the fetch's ticket. A newer fetch wins: an older one
    // still running is cancelled and never answers.
    std::uint64_t fetch(const Text& url);

    // Any thread: whether a thread of the job is still at work (for waiting until all is said).
    bool busy() const { return working_.load(std::memory_order_acquire) > 0; }

signals:
    // The newest fetch's bytes (nothing when the picture could not be read).
    void fetched(std::uint64_t ticket, const ByteString& picture);

private:
    const Environment& environment_;
    std::uint64_t newest_ = 0;            // window thread only
    std::shared_ptr<CancelToken> cancel_; // the newest fetch's
    std::atomic<int> working_{0};
    OwnedThreads threads_;
};

} // namespace qs
