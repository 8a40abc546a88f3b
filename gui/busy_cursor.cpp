// SPDX-License-Identifier: MIT
#include "gui/busy_cursor.h"

#include "gui/main_window.h"
#include "gui/window_access.h"

namespace qs {

BusyCursor::BusyCursor(std::shared_ptr<MainWindowControls> controls) : controls_(std::move(controls)) {
    // Null controls show nothing; otherwise the window counts this hold and shows the busy cursor
    // on its own thread.
    if (controls_) controls_->access->run([](MainWindow& w) { w.holdBusyCursor(); });
}

BusyCursor::~BusyCursor() {
    // Pairs with the constructor's hold under the same null check, so the window's count stays
    // balanced.
    if (controls_) controls_->access->run([](MainWindow& w) { w.releaseBusyCursor(); });
}

} // namespace qs
