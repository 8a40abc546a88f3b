// SPDX-License-Identifier: MIT
#pragma once
// Torrent lookups as a job: each runs on a thread the job owns while the window stays usable, and
// its outcome names the entry it was for. A lookup asks every source (source_lookup.h) and
// reports each one as it ends, then the lookup as a whole. A newer lookup supersedes the older
// one: the older transfers are cancelled and their answers never reach anyone.

#include "core/text.h"
#include "platform/cancel_token.h"
#include "platform/hand_off.h"
#include "platform/owned_threads.h"
#include "torrent/source_backoff.h"
#include "torrent/source_lookup.h"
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
    // Lives on the thread its signals are for (the window's). The back-off state is read from
    // the environment's state file once, here, and written there after every verdict.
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
    // One source of the newest lookup has ended: its verdict and its files.
    void sourceReported(EntryId entry, const SourceReport& report);
    // The newest lookup has ended, every source reported: the built-in site's outcome.
    void finished(EntryId entry, const LookupResult& result);

private:
    const Environment& environment_;
    SourceBackoff backoff_;
    std::uint64_t newest_ = 0;            // window thread only
    bool pending_ = false;                // window thread only
    std::shared_ptr<CancelToken> cancel_; // the newest lookup's
    std::atomic<int> working_{0};
    OwnedThreads threads_;
};

} // namespace qs
