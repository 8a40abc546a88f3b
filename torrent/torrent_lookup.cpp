// SPDX-License-Identifier: MIT
#include "torrent/torrent_lookup.h"

#include "gui/busy_cursor.h"
#include "gui/controls.h"
#include "platform/codepage.h"
#include "platform/config.h"
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"
#include "torrent/site_markup.h"
#include "web/web_request.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace qs {
namespace {

Text torrentSiteBase() {
    return "https://" + torrentHost();
}

} // namespace

bool lookupTorrents(const Text& code) {
    auto controls = mainWindowControls();
    if (!controls) return false;
    // The site may take up to the request's time-out to answer while the window stays usable.
    BusyCursor busy(controls);
    controls->列表框2.clear();
    controls->超级列表框2.deleteAllRows();

    Text url = torrentSiteBase() + Text(torrent_site::kSearchPath) + code;
    Text page = bytesToText(webRequest(url));
    if (!isResultPage(page)) return false;

    // A lookup started from inside this one's wait may have filled the lists meanwhile; rows
    // and hashes are appended in step, so the pairs hold either way.
    for (const TorrentRow& row :
         parseResultPage(decodeResultPage(page), torrentSiteBase() + Text(torrent_site::kHashLinkPath))) {
        int k = controls->超级列表框2.insertRow();
        controls->超级列表框2.setText(k, 0, row.title);
        controls->超级列表框2.setImage(k, 0, 1);
        controls->列表框2.addItem(row.hash);
    }
    controls->选择夹1.selectTab(1);
    return true;
}

void lookupSelectedEntry() {
    auto controls = mainWindowControls();
    if (!controls) return;
    ListViewControl& results = controls->超级列表框1;
    if (results.text(results.selectedRow(), 0).empty()) return;
    if (lookupTorrents(results.text(results.selectedRow(), 1))) return;

    // The wait let the user move on: the mark goes to the row selected now.
    static const Text kNoResource = gbk("【无资源】");
    results.setImage(results.selectedRow(), 0, 2);
    Text name = results.text(results.selectedRow(), 0);
    if (indexOf(name, kNoResource) != -1) return;
    results.setText(results.selectedRow(), 0, kNoResource + name);
}

void copySelectedMagnet() {
    auto controls = mainWindowControls();
    if (!controls) return;
    ListViewControl& torrents = controls->超级列表框2;
    Text name = torrents.text(torrents.selectedRow(), 0);
    if (name.empty()) return;
    static const Text kCopied = gbk("【已复制】");
    if (indexOf(name, kCopied) == -1) torrents.setText(torrents.selectedRow(), 0, kCopied + name);
    Text hash = controls->列表框2.itemText(torrents.selectedRow());
    Text magnet = "magnet:?xt=urn:btih:" + hash;
    std::u16string text = gbkToUtf16(magnet);
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
}

} // namespace qs
