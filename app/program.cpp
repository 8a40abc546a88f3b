// SPDX-License-Identifier: MIT
#include "app/program.h"

#include "catalogue/archive_download.h"
#include "catalogue/loading.h"
#include "catalogue/startup_worker.h"
#include "search/catalogue_search.h"
#include "search/cover_window.h"
#include "torrent/torrent_lookup.h"

#include <QGuiApplication>

#include <csignal>

namespace qs {
namespace {

void ignoreSignal(int) {}

// A file that grows past the size this process may write (RLIMIT_FSIZE, as a full quota is often
// set up) fails its write instead of ending the program: the download and the unpacking see the
// failure, say so in the caption and replace nothing. An empty handler rather than ignoring the
// signal, so a program started from here (the browser) gets the default back.
void surviveFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace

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
    surviveFileSizeLimit();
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
