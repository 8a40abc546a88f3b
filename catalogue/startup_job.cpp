// SPDX-License-Identifier: MIT
#include "catalogue/startup_job.h"

#include "catalogue/archive_download.h"
#include "catalogue/loading.h"
#include "core/extract_between.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/http_get.h"
#include "platform/log_categories.h"

#include <filesystem>

namespace qs {
namespace {

Text readText(const std::string& url, const Environment& environment, CancelToken* token) {
    return bytesToText(readUrlFile(url, environment, token));
}

} // namespace

Text resolveArchiveLink(const Environment& environment, CancelToken* token) {
    // The id goes into the address as it comes, line break and all.
    const Text id = readText("http://" + environment.hosts.update + "/BC.txt", environment, token);
    const Text pageUrl = "https://" + environment.hosts.share + "/fs/" + id;
    const Text page = readText(pageUrl, environment, token);
    const Text link = extractBetween(page, "free_down_action('", "', '");
    if (lcStartup().isDebugEnabled()) {
        qCDebug(lcStartup) << "archive file id" << loggedBytes(id) << "- sharing page" << loggedBytes(pageUrl)
                           << "of" << page.size() << "bytes";
        if (!link.empty())
            qCDebug(lcStartup) << "archive link" << loggedBytes(link);
        else
            qCDebug(lcStartup) << "no archive link:"
                               << (page.empty() ? "the sharing page could not be read or is empty"
                                                : "the page holds no free_down_action('...', '...' call");
    }
    return link;
}

StartupJob::StartupJob(const Environment& environment, CatalogueStore& store, ArchiveDownload& archive,
                       QObject* parent)
    : HandOff(parent), environment_(environment), store_(store), archive_(archive) {}

StartupJob::~StartupJob() {
    cancel_.cancel();
    thread_.joinAll();
}

void StartupJob::start() {
    // No thread to be had: the program runs without its start-up, as with the server down.
    running_ = true;
    if (!thread_.start([this] {
            run();
            running_ = false;
        }))
        running_ = false;
}

void StartupJob::run() {
    const std::string update = environment_.hosts.update;
    // Exactly the one byte "2": a line break after it, or nothing at all, fails the gate.
    const Text marker = readText("http://" + update + "/i.txt", environment_, &cancel_);
    if (cancel_.cancelled()) return;
    qCDebug(lcStartup) << "version marker" << loggedBytes(marker) << "from" << loggedBytes(update)
                       << (marker == "2" ? "- this version" : "- not \"2\": the program asks for an update");
    if (marker != "2") {
        UpdateNotice notice{gbk("已检测到最新版本，请立即前往更新。"), gbk("更新检查"),
                            "http://" + update + "/"};
        post([this, notice] { emit updateRequired(notice); });
        return;
    }
    const std::string folder = environment_.catalogueFolder();
    if (!hasCatalogue(folder)) {
        qCDebug(lcStartup) << kCatalogueParts[0] << "is missing from" << loggedBytes(folder)
                           << "- the catalogue archive is fetched";
        static const Text initialising = gbk("青梭 初始化...");
        post([this] { emit captionChanged(initialising); });
        const Text link = resolveArchiveLink(environment_, &cancel_);
        if (cancel_.cancelled()) return;
        archive_.start(link);
    }
    const std::size_t bytes = loadCatalogue(folder, store_);
    post([this, bytes] { emit catalogueLoaded(bytes); });
}

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_startup_job.cpp"
