// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "catalogue/archive_download.h"
#include "catalogue/loading.h"
#include "catalogue/startup_worker.h"
#include "search/catalogue_search.h"
#include "search/cover_window.h"
#include "torrent/torrent_lookup.h"

#include <QGuiApplication>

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
    // How the desktop knows the window as the installed program, and so which menu entry and
    // icon are its own: on Wayland by the desktop file name (the app id); on X11 by the window
    // class, which Qt takes from the application name and the desktop entry names as its
    // StartupWMClass.
    QCoreApplication::setApplicationName(QStringLiteral("qingsuo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QINGSUO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QINGSUO_APP_ID));
    return runApplication(argc, argv, programStartupHooks(), programWindowEvents());
}

} // namespace qs
