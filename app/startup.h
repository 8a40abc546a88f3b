// SPDX-License-Identifier: MIT
#pragma once
// The program's start and end: the start-up order, the exit clean-up that runs exactly once,
// and onMainWindowCreated. The subsystems attach their routines through these seams.

#include "gui/controls.h"

#include <functional>

namespace qs {

struct StartupHooks {
    std::function<void()> initDownloadState;    // before the window exists
    std::function<void()> releaseDownloadState; // the exit clean-up, run once when the program ends
    std::function<void()> loadCategoryList;     // on the window thread, when the window has been created
    std::function<void()> startupWorker;        // started on a thread of its own, never waited for
};

// Runs the whole program: start-up, message loop until the main window is destroyed, exit
// clean-up. Returns 0. Creates the QApplication when none exists yet, and then destroys it again
// at the end, which hands the clipboard over to the desktop's clipboard manager.
int runApplication(int argc, char** argv, const StartupHooks& hooks, const WindowEvents& events);

} // namespace qs
