// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "gui/main_window.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <mutex>
#include <thread>

namespace qs {
namespace {

void onMainWindowCreated(const StartupHooks& hooks, MainWindow& window) {
    if (hooks.loadCategoryList) hooks.loadCategoryList();
    // Never joined: the program ends when the window closes, whatever the worker is waiting for.
    // It only reaches the window through controls that turn inert when the window goes.
    if (hooks.startupWorker) std::thread(hooks.startupWorker).detach();
    window.setWindowHeight(520);
    window.setWindowWidth(768);
}

} // namespace

int runApplication(int argc, char** argv, const StartupHooks& hooks, const WindowEvents& events) {
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance()) ownApplication = std::make_unique<QApplication>(argc, argv);
    // The program ends with its main window, not with its last window: the cover window
    // belongs to the main window.
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);

    if (hooks.initDownloadState) hooks.initDownloadState();
    std::once_flag cleanedUp;
    auto exitCleanUp = [&] {
        std::call_once(cleanedUp, [&] {
            if (hooks.releaseDownloadState) hooks.releaseDownloadState();
        });
    };

    WindowEvents windowEvents = events;
    QPointer<MainWindow> window;
    windowEvents.created = [&, extra = events.created] {
        onMainWindowCreated(hooks, *window);
        if (extra) extra();
    };
    window = new MainWindow(windowEvents);
    // Closed by the user or destroyed by the program, the window ends every event loop of this
    // thread, nested waits included, so the program ends promptly.
    QObject::connect(window, &MainWindow::closed, [] { QCoreApplication::exit(0); });
    window->announceCreated();
    if (window && !window->retired()) {
        window->show();
        QApplication::exec();
    }
    if (window) {
        window->retire();
        delete window.data();
    }

    exitCleanUp();
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    // Destroying the application object we made hands the clipboard to the desktop's clipboard
    // manager, so a magnet copied just before closing is still there to paste once the program
    // has ended. Threads still running never touch Qt from here on: the window is gone, so they
    // reach it only through controls that now do nothing, and no request is awaited on this
    // thread any more (a wait gives up as soon as the program quits).
    ownApplication.reset();
    return 0;
}

} // namespace qs
