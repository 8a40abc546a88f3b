// SPDX-License-Identifier: MIT
#include "torrent/torrent_lookups.h"

#include "platform/environment.h"

namespace qs {

TorrentLookups::TorrentLookups(const Environment& environment, QObject* parent)
    : HandOff(parent), environment_(environment), backoff_(environment.sourceStateFile) {}

TorrentLookups::~TorrentLookups() {
    if (cancel_) cancel_->cancel();
    threads_.joinAll();
}

void TorrentLookups::start(const Text& code, EntryId entry) {
    const std::uint64_t number = ++newest_;
    if (cancel_) cancel_->cancel();
    auto cancel = std::make_shared<CancelToken>();
    cancel_ = cancel;
    pending_ = true;
    emit started(entry);
    working_.fetch_add(1, std::memory_order_acq_rel);
    const bool launched = threads_.start([this, code, entry, number, cancel] {
        LookupResult result;
        const std::vector<SourceFile> sources = sourcesToAsk(environment_);
        auto reported = [&](const SourceReport& report) {
            if (report.slot == 0) {
                result.resultPage = report.resultPage;
                result.files = report.files;
                result.verdict = report.verdict;
            }
            post([this, entry, number, report] {
                if (number == newest_) emit sourceReported(entry, report);
            });
        };
        lookupAllSources(code, environment_, sources, &backoff_, reported, cancel.get());
        // Superseded, or the job is going: the answer reaches nobody.
        if (!cancel->cancelled())
            post([this, entry, number, result = std::move(result)] {
                if (number != newest_) return;
                pending_ = false;
                emit finished(entry, result);
            });
        working_.fetch_sub(1, std::memory_order_acq_rel);
    });
    if (!launched) working_.fetch_sub(1, std::memory_order_acq_rel);
    // No thread to be had: the lookup ends at once with nothing found, as an unreachable site's.
    if (!launched)
        post([this, entry, number] {
            if (number != newest_) return;
            pending_ = false;
            emit finished(entry, LookupResult{});
        });
}

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_torrent_lookups.cpp"
