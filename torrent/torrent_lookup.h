// SPDX-License-Identifier: MIT
#pragma once
// The torrent lookup by entry code, and the two procedures the result lists run on a double
// click: looking up the selected catalogue row, copying the selected torrent's magnet link.

#include "core/text.h"

namespace qs {

// Fills 超级列表框2 and 列表框2 from the torrent site's page for `code` and selects the tab
// "搜索". Returns whether the site answered with a result page at all. Window thread only.
bool lookupTorrents(const Text& code);

// Double click on 超级列表框1, or the popup command "打开".
void lookupSelectedEntry();
// Double click on 超级列表框2.
void copySelectedMagnet();

} // namespace qs
