// SPDX-License-Identifier: MIT
#include "gui/icons.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures live in a static library, whose resources a program only links in when asked.
static void linkIconResources() {
    Q_INIT_RESOURCE(resources);
}

namespace qs {

QPixmap drawIcon(const char* name, int size) {
    static const bool linked = (linkIconResources(), true);
    (void)linked;
    QSvgRenderer renderer(QStringLiteral(":/qingsuo/icons/%1.svg").arg(QLatin1String(name)));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace qs
