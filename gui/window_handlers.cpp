// SPDX-License-Identifier: MIT
#include "gui/window_handlers.h"

#include "gui/main_window.h"
#include "platform/codepage.h"

namespace qs {

const Text& searchPlaceholder() {
    static const Text placeholder = gbk("请输入搜索内容...");
    return placeholder;
}

// The placeholder is recognised by its text alone: a user who typed it exactly gets it emptied
// on the next focus like the real one.
void onSearchBoxFocus(MainWindowControls& controls) {
    if (controls.编辑框1.text() != searchPlaceholder()) return;
    controls.编辑框1.setText({});
    controls.编辑框1.setTextColor(kTypedColour);
}

// Only ASCII spaces count as nothing typed; a full-width space or a tab is kept as typed.
void onSearchBoxBlur(MainWindowControls& controls) {
    if (!replaceText(controls.编辑框1.text(), " ", {}).empty()) return;
    controls.编辑框1.setText(searchPlaceholder());
    controls.编辑框1.setTextColor(kPlaceholderColour);
}

void onToolbarButton(MainWindowControls& controls, int index) {
    if (index == 1) controls.选择夹1.selectTab(0);
    if (index == 2) controls.选择夹1.selectTab(1);
}

void onResultRightClick(MainWindowControls& controls) {
    int row = controls.超级列表框1.selectedRow();
    if (controls.超级列表框1.text(row, 0).empty()) return;
    if (controls.window) controls.window->popUpMenu();
}

} // namespace qs
