// SPDX-License-Identifier: MIT
#pragma once
// The catalogue archive's download: hands the archive task to the download manager, tells the
// top when the progress ticks start and what each tick's caption is, and runs the completion
// step that unpacks Y1.zip into the catalogue folder, deletes it and loads the catalogue again.
// A download that brings no catalogue (the task refused, the transfer failed, the archive
// damaged) says so with the failure caption; the next start tries again.

#include "core/text.h"
#include "platform/download_manager.h"
#include "platform/hand_off.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qs {

class CatalogueStore;
struct Environment;

class ArchiveDownload : public HandOff {
    Q_OBJECT
public:
    // Lives on the thread its signals are for (the window's).
    ArchiveDownload(const Environment& environment, CatalogueStore& store, QObject* parent = nullptr);
    // Stops a running download and waits for its thread; a download stopped so skips its
    // completion step (one already under way finishes first).
    ~ArchiveDownload() override;

    // Any thread. Removes a leftover archive of an earlier run (so the completion step unpacks
    // the new one), announces the ticks, then hands the task over.
    void start(const Text& link);
    // Any thread: the caption for the bytes received so far (see progressCaption below).
    Text progressCaption() const;
    // Any thread: whether a download is under way (its completion step included).
    bool running() const { return download_.busy(); }

signals:
    // The download is on its way: the top ticks progressCaption() into the window's caption.
    void ticksStarted();
    // The archive arrived: the ticks stop and `caption` ("青梭") takes their place.
    void finished(const Text& caption);
    // This run brings no catalogue: the ticks stop and `caption` says so. Comes for a task the
    // download manager refused, a failed transfer, or (after finished) an archive that cannot
    // be unpacked.
    void failed(const Text& caption);
    // The completion step has loaded the catalogue again; its size in bytes.
    void catalogueLoaded(std::size_t bytes);

private:
    int onEvent(DownloadEvent event, int value, int extra);
    void complete(bool transferred);

    const Environment& environment_;
    CatalogueStore& store_;
    std::atomic<double> totalSize_{0.0}; // from the size event, read by the ticks
    std::atomic<bool> stopping_{false};  // set before the download is stopped at the end
    std::mutex startMutex_;
    std::string archivePath_; // set by start(), read by the completion step it leads to
    std::string folder_;
    Download download_;
};

// The caption for `done` bytes of `total` ("青梭 37.5%"); while the total is unknown (0) a
// caption that shows what has arrived.
Text progressCaption(std::int32_t done, double total);
// p rounded to two decimals, halves away from zero after a 1e-12 nudge.
double roundPercent(double p);

} // namespace qs
