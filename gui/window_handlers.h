// SPDX-License-Identifier: MIT
#pragma once
// The rules of the small handlers that belong to the main window itself: the search box's
// placeholder and the toolbar's tab switching. Kept apart from the widgets so that each rule is
// stated once, in the window's own terms (GBK text, entry indexes).

#include "core/text.h"

#include <QColor>

namespace qs {

// The grey text the search box shows while nothing has been typed.
const Text& searchPlaceholder();
inline const QColor kPlaceholderColour{128, 128, 128};
inline const QColor kTypedColour{0, 0, 0};

// Focus into the box empties it when it holds the placeholder, recognised by its text alone: a
// user who typed the placeholder exactly gets it emptied on the next focus like the real one.
bool focusEmptiesSearchBox(const Text& text);
// Leaving the box brings the placeholder back when only ASCII spaces are left in it; a
// full-width space or a tab is kept as typed.
bool blurRestoresPlaceholder(const Text& text);

// The tab the toolbar entry at `index` shows: "查找" the results, "咨询" the files; -1 for any
// other entry (the separator), which does nothing.
int tabOfToolbarEntry(int index);

} // namespace qs
