// SPDX-License-Identifier: MIT
#pragma once
// Torrent lookups as a job: each runs on a thread the job owns while the window stays usable, and
// its outcome names the entry it was for. A newer lookup supersedes the older one: the older
// transfer is cancelled and its answer never reaches anyone.

#include "core/text.h"
#include "platform/cancel_token.h"
#include "platform/hand_off.h"
#include "platform/owned_threads.h"
#include "torrent/torrent_lookup.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qs {

struct Environment;

// Whatever the caller names the entry a lookup is for by; handed back with its outcome.
using EntryId = std::uint64_t;

class TorrentLookups : public HandOff {
    Q_OBJECT
public:
    // Lives on the thread its signals are for (the window's).
    explicit TorrentLookups(const Environment& environment, QObject* parent = nullptr);
    // Cancels every lookup and waits for their threads.
    ~TorrentLookups() override;

    // Window thread. Looks up `code` for `entry`; a lookup still waiting is superseded.
    void start(const Text& code, EntryId entry);
    // Window thread: whether a lookup waits for its answer (a superseded one no longer counts,
    // the one that superseded it does).
    bool pending() const { return pending_; }

    // Any thread: whether a thread of the job is still at work (for waiting until all is said).
    bool busy() const { return working_.load(std::memory_order_acquire) > 0; }

signals:
    void started(EntryId entry);
    // The newest lookup's outcome.
    void finished(EntryId entry, const LookupResult& result);

private:
    const Environment& environment_;
    std::uint64_t newest_ = 0;            // window thread only
    bool pending_ = false;                // window thread only
    std::shared_ptr<CancelToken> cancel_; // the newest lookup's
    std::atomic<int> working_{0};
    OwnedThreads threads_;
};

} // namespace qs
