// SPDX-License-Identifier: MIT
#include "gui/window_handlers.h"

#include "platform/codepage.h"

namespace qs {

const Text& searchPlaceholder() {
    // Converted to GBK once, on the first call; later calls return the same object.
    static const Text placeholder = gbk("请输入搜索内容...");
    return placeholder;
}

bool focusEmptiesSearchBox(const Text& text) {
    return text == searchPlaceholder();
}

bool blurRestoresPlaceholder(const Text& text) {
    // Only ASCII spaces are removed, so "  " and "" both restore the placeholder, while a tab
    // remains and keeps the text.
    return replaceText(text, " ", {}).empty();
}

// Toolbar entry 1 gives tab 0 and entry 2 gives tab 1; any other index gives -1.
int tabOfToolbarEntry(int index) {
    if (index == 1) return 0;
    if (index == 2) return 1;
    return -1;
}

} // namespace qs
