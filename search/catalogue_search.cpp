// SPDX-License-Identifier: MIT
#include "search/catalogue_search.h"

#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace qs {

struct CatalogueSearch::Run {
    std::uint64_t number = 0;
    CatalogueText catalogue;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<CatalogueEntry> pending; // found, not yet taken by the window thread
    bool takePosted = false;             // a take of `pending` is on its way to the window thread
    bool launched = false;               // window thread only
};

CatalogueSearch::CatalogueSearch(QObject* parent) : HandOff(parent) {}

CatalogueSearch::~CatalogueSearch() {
    if (current_) current_->stop = true;
    threads_.joinAll();
}

bool CatalogueSearch::isNewest(const Run& run) const {
    return run.number == newest_.load(std::memory_order_acquire);
}

void CatalogueSearch::start(CatalogueText catalogue, SearchTextSource texts) {
    auto run = std::make_shared<Run>();
    run->number = newest_.fetch_add(1, std::memory_order_acq_rel) + 1;
    run->catalogue = std::move(catalogue);
    if (current_) current_->stop = true;
    current_ = run;
    // Posted before the thread can post its first rows, and told only when the thread was had: a
    // search that never ran leaves the window as it was rather than clearing it for good. The post
    // runs on this thread after start() has returned, so `launched` is set by then.
    post([this, run] {
        if (run->launched && isNewest(*run)) emit started();
    });
    running_.fetch_add(1, std::memory_order_acq_rel);
    const bool launched = threads_.start([this, run, texts = std::move(texts)] {
        // Below the window thread, so on a busy machine the window keeps its turns.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
        this->run(run, texts);
        running_.fetch_sub(1, std::memory_order_acq_rel);
    });
    run->launched = launched;
    if (!launched) running_.fetch_sub(1, std::memory_order_acq_rel);
}

void CatalogueSearch::run(const std::shared_ptr<Run>& run, const SearchTextSource& texts) {
    // The texts are asked for before every record, so the first answer names the mode.
    const SearchMode mode = searchModeFor(texts().selector);
    const int found = searchCatalogue(
        *run->catalogue, mode, texts,
        [&](const CatalogueEntry& entry) {
            std::lock_guard lock(run->mutex);
            run->pending.push_back(entry);
            if (run->takePosted) return;
            run->takePosted = true;
            post([this, run] { takeBatch(run); });
        },
        &run->stop);
    // Posted after every take its entries caused, so the count comes after the last batch.
    if (found >= 0)
        post([this, run, found] {
            if (isNewest(*run)) emit finished(found);
        });
}

void CatalogueSearch::takeBatch(const std::shared_ptr<Run>& run) {
    EntryBatch batch;
    {
        std::lock_guard lock(run->mutex);
        batch.entries.swap(run->pending);
        run->takePosted = false;
    }
    if (!isNewest(*run) || batch.entries.empty()) return;
    batch.catalogue = run->catalogue;
    emit entriesFound(batch);
}

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_catalogue_search.cpp"
