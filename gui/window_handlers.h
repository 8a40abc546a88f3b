// SPDX-License-Identifier: MIT
#pragma once
// The small routines that belong to the main window itself: the search box placeholder, the
// toolbar's tab switching and the result list's popup menu. All run on the window thread.

#include "gui/controls.h"

namespace qs {

// The grey text the search box shows while nothing has been typed.
const Text& searchPlaceholder();
inline constexpr Rgb kPlaceholderColour{128, 128, 128};
inline constexpr Rgb kTypedColour{0, 0, 0};

void onSearchBoxFocus(MainWindowControls& controls);
void onSearchBoxBlur(MainWindowControls& controls);
void onToolbarButton(MainWindowControls& controls, int index);
void onResultRightClick(MainWindowControls& controls);

} // namespace qs
