// SPDX-License-Identifier: MIT
#pragma once
// The search behind the search button, as a job: each search runs on a thread the job owns and
// hands the entries it finds to the window thread in batches. A newer search stops the older
// one, whose results from then on reach nobody.

#include "catalogue/catalogue_store.h"
#include "platform/hand_off.h"
#include "platform/owned_threads.h"
#include "search/entry_search.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qs {

// Entries found since the window last took some, with the catalogue text their views point into.
struct EntryBatch {
    std::vector<CatalogueEntry> entries;
    CatalogueText catalogue;
};

class CatalogueSearch : public HandOff {
    Q_OBJECT
public:
    // Lives on the thread its signals are for (the window's).
    explicit CatalogueSearch(QObject* parent = nullptr);
    // Stops every search and waits for their threads.
    ~CatalogueSearch() override;

    // Searches `catalogue` (held whole until the search ends) with the texts `texts` gives; the
    // mode is the one the first selector text names (searchModeFor). A search still running is
    // stopped at its next record and reports nothing more. `texts` is called on the search's
    // thread only. No thread to be had: the request is lost.
    void start(CatalogueText catalogue, SearchTextSource texts);
    // Whether a search's thread has not ended yet.
    bool running() const { return running_.load(std::memory_order_acquire) > 0; }

signals:
    // The newest search has begun: the results of any older one are void.
    void started();
    // Entries the newest search found since the last batch. However many a search finds between
    // two turns of the window thread, they come as one batch.
    void entriesFound(const EntryBatch& batch);
    // The newest search has ended with `count` entries found.
    void finished(int count);

private:
    struct Run;
    void run(const std::shared_ptr<Run>& run, const SearchTextSource& texts);
    void takeBatch(const std::shared_ptr<Run>& run);
    bool isNewest(const Run& run) const;

    std::atomic<std::uint64_t> newest_{0};
    std::shared_ptr<Run> current_; // window thread only
    std::atomic<int> running_{0};
    OwnedThreads threads_;
};

} // namespace qs
