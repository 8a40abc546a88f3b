// SPDX-License-Identifier: MIT
#include "catalogue/archive_download.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "gui/controls.h"
#include "platform/catalogue_folder.h"
#include "platform/codepage.h"
#include "platform/log_categories.h"
#include "platform/zip_extract.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

namespace qs {
namespace {

// The record and the object of the program's one download. The pointer is guarded because the
// worker hands the task over while the window thread may already be releasing them.
struct DownloadGlobals {
    TaskParam record;
    Download download;
};
std::mutex globalsMutex;
std::unique_ptr<DownloadGlobals> globals;

// Written by event 3 on the manager's thread, read by the ticks on the window thread.
std::atomic<double> totalSize{0.0};

// Set by the exit clean-up: from then on an ending download changes nothing. The completion
// step runs under completionMutex, so the clean-up can wait for one that is already under way.
std::atomic<bool> exiting{false};
std::mutex completionMutex;

std::mutex loadMutex;

std::string archivePath() {
    return catalogueFolder() + "/Y1.zip";
}

// Stops the ticks and puts `caption` in their place. The ticks stop first: a tick between the
// two would put a percentage back for good.
void endTicks(const Text& caption) {
    if (auto controls = mainWindowControls()) {
        controls->时钟1.setPeriod(0);
        controls->setCaption(caption);
    }
}

// The download will not bring a catalogue this run. Saying so beats a caption that waits for
// ever; the next start tries again, since the first part is still missing.
void showDownloadFailure() {
    static const Text failed = gbk("青梭 下载失败，请检查网络后重新启动。");
    endTicks(failed);
}

void completionStep(bool transferred) {
    std::lock_guard lock(completionMutex);
    if (exiting.load()) return;
    static const Text displayName = gbk("青梭");
    if (transferred)
        endTicks(displayName);
    else
        showDownloadFailure();
    // A failed transfer leaves at most part of an archive: nothing of it is unpacked. A damaged
    // archive, or one the disk has no room for, unpacks nothing either, so no part is ever
    // replaced by a broken one. The first part goes in last: the next start downloads again
    // unless it is there, so a program killed while the parts take their places fetches them anew.
    if (transferred) {
        const ZipExtraction result = extractZip(archivePath(), catalogueFolder() + "/", kCatalogueParts[0]);
        if (result.unpacked)
            qCDebug(lcDownload) << "archive unpacked into" << loggedBytes(catalogueFolder()) << "-"
                                << result.skipped << "entries left out";
        else
            qCDebug(lcDownload) << "archive cannot be unpacked, nothing replaced in"
                                << loggedBytes(catalogueFolder());
        // Entries no folder may hold are left out, and the rest serves: that is no failure.
        if (!result.unpacked) showDownloadFailure();
    }
    std::error_code ec;
    std::filesystem::remove(archivePath(), ec);
    loadCatalogueInTurn();
}

} // namespace

void loadCatalogueInTurn() {
    std::lock_guard lock(loadMutex);
    loadCatalogue();
}

void initDownloadState() {
    std::lock_guard lock(globalsMutex);
    globals = std::make_unique<DownloadGlobals>();
    totalSize = 0.0;
    exiting = false;
}

void releaseDownloadState() {
    exiting = true;
    std::unique_ptr<DownloadGlobals> released;
    {
        std::lock_guard lock(globalsMutex);
        released = std::move(globals);
    }
    // Stops a running task, waiting up to its stopWait; its end now skips the completion step.
    if (released) released->download.destroy();
    // A completion step that began before the exit finishes first (the window is gone by now,
    // so its window changes do not wait for anything).
    { std::lock_guard wait(completionMutex); }
    released.reset();
    releaseCatalogue();
}

void startArchiveDownload(const Text& link) {
    // The ticks start before the task is handed over: a download quick enough to end before
    // this call returns has stopped them for good by then.
    if (auto controls = mainWindowControls()) controls->时钟1.setPeriod(200);
    bool refused = false;
    {
        std::lock_guard lock(globalsMutex);
        if (!globals) return;
        TaskParam& record = globals->record;
        record.mode = kTransferDownload;
        record.sourceUrl = link;
        record.savePath = archivePath();
        record.eventCallback = onDownloadEvent;
        record.receiveBlock = 10240;
        // A leftover archive would otherwise make the manager save under a numbered name while
        // the completion step unpacks the old file.
        if (!globals->download.busy()) {
            std::error_code ec;
            std::filesystem::remove(record.savePath, ec);
        }
        refused = !globals->download.addTask(record) && !globals->download.busy();
    }
    // Outside the lock: the window call waits for the window thread, whose ticks take the lock.
    if (refused) showDownloadFailure();
}

int onDownloadEvent(int event, std::intptr_t, int value, int extra, DownloadTaskId) {
    if (event == kEventSizeKnown)
        totalSize = static_cast<double>(value);
    else if (event == kEventTaskEnded)
        completionStep(extra == 1);
    return 0;
}

double roundPercent(double p) {
    if (p == 0 || std::isnan(p)) return 0;
    if (p < 0) return -roundPercent(-p);
    // Each step rounded to a double on its own: the nudge lifts 100.49999999999999 (from the
    // double nearest 1.005) over one half.
    volatile double scaled = p * 100;
    volatile double nudged = scaled + 1e-12;
    double whole = 0;
    double fraction = std::modf(nudged, &whole);
    return fraction >= 0.5 ? (whole + 1) / 100 : whole / 100;
}

Text progressCaption(std::int32_t done, double total) {
    static const Text prefix = gbk("青梭 ");
    if (!(total > 0)) {
        // The size is not known yet (or never will be): show what has arrived instead.
        static const Text connecting = gbk("青梭 正在连接...");
        static const Text received = gbk("青梭 已下载 ");
        if (done <= 0) return connecting;
        return received + formatNumber(static_cast<int>(done / 1024)) + " KB";
    }
    double p = static_cast<double>(done) / total * 100;
    return prefix + formatNumber(roundPercent(p)) + "%";
}

void progressTick() {
    std::int32_t done = 0;
    {
        std::lock_guard lock(globalsMutex);
        if (globals) done = globals->download.doneLength();
    }
    if (auto controls = mainWindowControls()) controls->setCaption(progressCaption(done, totalSize.load()));
}

} // namespace qs
