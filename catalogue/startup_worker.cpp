// SPDX-License-Identifier: MIT
#include "catalogue/startup_worker.h"

#include "catalogue/archive_download.h"
#include "catalogue/loading.h"
#include "core/extract_between.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/window_access.h"
#include "platform/catalogue_folder.h"
#include "platform/codepage.h"
#include "platform/config.h"
#include "platform/log_categories.h"
#include "platform/url_file.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include <filesystem>
#include <mutex>

namespace qs {
namespace {

// setUrlOpener may run on another thread than the worker that reads the opener, so every access
// goes through openerMutex.
std::mutex openerMutex;
UrlOpener customOpener;

void openUrl(MainWindowControls& controls, const Text& url) {
    UrlOpener opener;
    {
        std::lock_guard lock(openerMutex);
        // The opener is copied under the lock and called outside it. An opener that calls
        // setUrlOpener cannot deadlock, and a replacement during the call leaves the running copy
        // intact.
        opener = customOpener;
    }
    if (opener) {
        opener(url);
        return;
    }
    // With no opener installed, the desktop handler is called on the window thread through the
    // window access.
    controls.access->run([&](MainWindow&) { QDesktopServices::openUrl(QUrl(toQString(url))); });
}

// The update message: OK only, no icon, no owner, blocking the whole program until dismissed.
// Shown by the window thread; the worker waits for it. Nothing is shown once the window is gone.
void showUpdateMessage(MainWindowControls& controls) {
    static const Text text = gbk("已检测到最新版本，请立即前往更新。");
    static const Text title = gbk("更新检查");
    controls.access->run([&](MainWindow&) {
        // With no owner window, application modality is set explicitly so the box blocks every
        // window.
        QMessageBox box(QMessageBox::NoIcon, toQString(title), toQString(text), QMessageBox::Ok, nullptr);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

Text readText(const std::string& url) {
    return bytesToText(readUrlFile(url));
}

} // namespace

void setUrlOpener(UrlOpener opener) {
    std::lock_guard lock(openerMutex);
    customOpener = std::move(opener);
}

Text resolveArchiveLink() {
    // The id goes into the address as it comes, line break and all.
    Text id = readText("http://" + updateHost() + "/BC.txt");
    const Text pageUrl = "https://" + shareHost() + "/fs/" + id;
    Text page = readText(pageUrl);
    // The link is the text after "free_down_action('" up to the next "', '". A page lacking either
    // marker, including an unread empty page, gives an empty link.
    Text link = extractBetween(page, "free_down_action('", "', '");
    // The diagnostic strings are built only when the category is enabled.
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

void startupWorker() {
    std::shared_ptr<MainWindowControls> controls = mainWindowControls();
    // Without window controls there is nowhere to show a gate failure or caption, so the worker
    // does nothing at all, not even a load.
    if (!controls) return;
    // Exactly the one byte "2": a line break after it, or nothing at all, fails the gate.
    const Text marker = readText("http://" + updateHost() + "/i.txt");
    qCDebug(lcStartup) << "version marker" << loggedBytes(marker) << "from" << loggedBytes(updateHost())
                       << (marker == "2" ? "- this version" : "- not \"2\": the program asks for an update");
    // On a failed gate, the message comes first and returns only once dismissed. Then the home
    // page opens and the window is destroyed; no download or load follows.
    if (marker != "2") {
        showUpdateMessage(*controls);
        openUrl(*controls, "http://" + updateHost() + "/");
        controls->destroy();
        return;
    }
    std::error_code ec;
    // This is the same test as hasCatalogue. The error_code overload makes an unreadable folder
    // count as missing instead of throwing.
    if (!std::filesystem::exists(catalogueFolder() + "/" + kCatalogueParts[0], ec)) {
        qCDebug(lcStartup) << kCatalogueParts[0] << "is missing from" << loggedBytes(catalogueFolder())
                           << "- the catalogue archive is fetched";
        static const Text initialising = gbk("青梭 初始化...");
        controls->setCaption(initialising);
        // The link is passed on even when empty.
        startArchiveDownload(resolveArchiveLink());
    }
    // Reached with or without a download started; the load uses whatever parts are present.
    loadCatalogueInTurn();
}

} // namespace qs
