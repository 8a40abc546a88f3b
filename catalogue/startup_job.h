// SPDX-License-Identifier: MIT
#pragma once
// The start-up job: the version gate on the update server, and, when the first catalogue part is
// missing, the archive link through the file-sharing service and the archive download; then the
// catalogue is loaded. Runs once per program run on a thread the job owns.

#include "core/text.h"
#include "platform/cancel_token.h"
#include "platform/hand_off.h"
#include "platform/owned_threads.h"

#include <atomic>
#include <cstddef>

namespace qs {

class ArchiveDownload;
class CatalogueStore;
struct Environment;

// What the program shows when the update server names another version: a message box, then the
// home page in the browser; the program then ends.
struct UpdateNotice {
    Text message;
    Text title;
    Text homeUrl;
};

class StartupJob : public HandOff {
    Q_OBJECT
public:
    // Lives on the thread its signals are for (the window's). The archive download is asked to
    // start when the catalogue is missing.
    StartupJob(const Environment& environment, CatalogueStore& store, ArchiveDownload& archive,
               QObject* parent = nullptr);
    // Cancels a read still under way and waits for the job's thread.
    ~StartupJob() override;

    // Starts the job on its thread; once per job.
    void start();
    // Any thread: whether the job has been started and its work is not over yet (once over,
    // everything it will post has been posted).
    bool running() const { return running_.load(std::memory_order_acquire); }

signals:
    // The update server names another version. The job ends here: no download, no load.
    void updateRequired(const UpdateNotice& notice);
    // A caption for the window: "青梭 初始化..." when the first part is missing.
    void captionChanged(const Text& caption);
    // The catalogue has been loaded (its size in bytes); the last word of the job.
    void catalogueLoaded(std::size_t bytes);

private:
    void run();

    const Environment& environment_;
    CatalogueStore& store_;
    ArchiveDownload& archive_;
    CancelToken cancel_;
    std::atomic<bool> running_{false};
    OwnedThreads thread_;
};

// The catalogue archive's download link from the sharing page of the id on /BC.txt; empty when
// the page lacks the download call.
Text resolveArchiveLink(const Environment& environment, CancelToken* token = nullptr);

} // namespace qs
