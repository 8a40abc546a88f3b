// SPDX-License-Identifier: MIT
#include "catalogue/archive_download.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/log_categories.h"
#include "platform/zip_extract.h"

#include <cmath>
#include <filesystem>

namespace qs {
namespace {

const Text& failureCaption() {
    static const Text failed = gbk("青梭 下载失败，请检查网络后重新启动。");
    return failed;
}

} // namespace

ArchiveDownload::ArchiveDownload(const Environment& environment, CatalogueStore& store, QObject* parent)
    : HandOff(parent), environment_(environment), store_(store), download_(environment.web) {}

ArchiveDownload::~ArchiveDownload() {
    stopping_ = true;
    // Stops the transfer at once and joins its thread; a completion step under way ends first.
    download_.destroy();
}

void ArchiveDownload::start(const Text& link) {
    // The ticks are announced before the task is handed over: a download quick enough to end
    // before this call returns has its end announced after them, and so stops them for good.
    post([this] { emit ticksStarted(); });
    bool refused = false;
    {
        std::lock_guard lock(startMutex_);
        TaskParam record;
        record.mode = TransferMode::Download;
        record.sourceUrl = link;
        if (!download_.busy()) {
            folder_ = environment_.catalogueFolder();
            archivePath_ = folder_ + "/Y1.zip";
            // A leftover archive would otherwise make the manager save under a numbered name
            // while the completion step unpacks the old file.
            std::error_code ec;
            std::filesystem::remove(archivePath_, ec);
        }
        record.savePath = archivePath_;
        record.eventCallback = [this](DownloadEvent event, std::intptr_t, int value, int extra,
                                      DownloadTaskId) { return onEvent(event, value, extra); };
        record.receiveBlock = 10240;
        refused = !download_.addTask(record) && !download_.busy();
    }
    // The download will not bring a catalogue this run. Saying so beats a caption that waits
    // for ever; the next start tries again, since the first part is still missing.
    if (refused) post([this] { emit failed(failureCaption()); });
}

int ArchiveDownload::onEvent(DownloadEvent event, int value, int extra) {
    if (event == DownloadEvent::SizeKnown)
        totalSize_ = static_cast<double>(value);
    else if (event == DownloadEvent::TaskEnded)
        complete(extra == 1);
    return 0;
}

// On the download's thread, once the transfer has ended.
void ArchiveDownload::complete(bool transferred) {
    if (stopping_.load()) return;
    static const Text displayName = gbk("青梭");
    if (transferred)
        post([this] { emit finished(displayName); });
    else
        post([this] { emit failed(failureCaption()); });
    // A failed transfer leaves at most part of an archive: nothing of it is unpacked. A damaged
    // archive, or one the disk has no room for, unpacks nothing either, so no part is ever
    // replaced by a broken one. The first part goes in last: the next start downloads again
    // unless it is there, so a program killed while the parts take their places fetches them anew.
    if (transferred) {
        const ZipExtraction result = extractZip(archivePath_, folder_ + "/", kCatalogueParts[0]);
        if (result.unpacked)
            qCDebug(lcDownload) << "archive unpacked into" << loggedBytes(folder_) << "-" << result.skipped
                                << "entries left out";
        else
            qCDebug(lcDownload) << "archive cannot be unpacked, nothing replaced in" << loggedBytes(folder_);
        // Entries no folder may hold are left out, and the rest serves: that is no failure.
        if (!result.unpacked) post([this] { emit failed(failureCaption()); });
    }
    std::error_code ec;
    std::filesystem::remove(archivePath_, ec);
    const std::size_t bytes = loadCatalogue(folder_, store_);
    post([this, bytes] { emit catalogueLoaded(bytes); });
}

Text ArchiveDownload::progressCaption() const {
    return qs::progressCaption(download_.doneLength(), totalSize_.load());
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

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_archive_download.cpp"
