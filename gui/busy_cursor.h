// SPDX-License-Identifier: MIT
#pragma once
// The busy cursor over the main window while the program waits for something on the window
// thread (the window keeps handling events, so it is the arrow with a wait sign, not the
// hourglass alone).

#include "gui/controls.h"

#include <memory>

namespace qs {

// Shows the busy cursor for as long as it lives, however the wait it spans ends. Guards nest:
// the window counts them and goes back to its normal cursor when the last one goes. A guard
// outliving its window does nothing.
//
// The count lives on the window rather than on the application's override-cursor stack: only
// the main window is waiting (the cover window and the popup menu are not), and a count does not
// depend on guards ending in the reverse order of their start.
class BusyCursor {
public:
    explicit BusyCursor(std::shared_ptr<MainWindowControls> controls);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    std::shared_ptr<MainWindowControls> controls_;
};

} // namespace qs
