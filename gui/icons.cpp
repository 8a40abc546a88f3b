// SPDX-License-Identifier: MIT
#include "gui/icons.h"

// The pictures live in a static library, whose resources a program only links in when asked.
static void linkIconResources() {
    Q_INIT_RESOURCE(resources);
}

namespace qs {

QString svgIconFile(const char* name) {
    static const bool linked = (linkIconResources(), true);
    (void)linked;
    return QStringLiteral(":/qingsuo/icons/%1.svg").arg(QLatin1String(name));
}

// A file ending in ".svg" gets the SVG icon engine (Debian's libqt6svg6 ships it), which renders
// each size and device pixel ratio asked for from the vector picture and caches the result.
QIcon svgIcon(const char* name) {
    return QIcon(svgIconFile(name));
}

} // namespace qs
