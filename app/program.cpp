// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "catalogue/archive_download.h"
#include "catalogue/loading.h"
#include "catalogue/startup_worker.h"
#include "search/catalogue_search.h"
#include "search/cover_window.h"
#include "torrent/torrent_lookup.h"

namespace qs {

StartupHooks programStartupHooks() {
    StartupHooks hooks;
    hooks.initDownloadState = initDownloadState;
    hooks.releaseDownloadState = releaseDownloadState;
    hooks.loadCategoryList = loadCategoryList;
    hooks.startupWorker = startupWorker;
    return hooks;
}

WindowEvents programWindowEvents() {
    WindowEvents events;
    events.searchClicked = startSearch;
    events.resultDoubleClicked = lookupSelectedEntry;
    events.openCommand = lookupSelectedEntry;
    events.coverCommand = showCover;
    events.torrentDoubleClicked = copySelectedMagnet;
    events.timerTick = progressTick;
    return events;
}

int runQingsuo(int argc, char** argv) {
    return runApplication(argc, argv, programStartupHooks(), programWindowEvents());
}

} // namespace qs
