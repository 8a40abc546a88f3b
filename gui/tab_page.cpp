// SPDX-License-Identifier: MIT
#include "gui/tab_page.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace qs {
namespace {

// The page's accessible children: its child widgets as Qt presents them, less those explicitly
// hidden. A widget hidden only because its page is not on show stays (Qt marks it invisible).
QWidgetList presentedChildren(const QWidget* page) {
    QWidgetList children;
    for (QObject* object : page->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && !w->isWindow() && !qobject_cast<QMenu*>(w) && !w->isHidden()) children.append(w);
    }
    return children;
}

class TabPageAccessible : public QAccessibleWidget {
public:
    explicit TabPageAccessible(QWidget* page) : QAccessibleWidget(page) {}

    int childCount() const override { return static_cast<int>(presentedChildren(widget()).size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = presentedChildren(widget());
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return static_cast<int>(presentedChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

QAccessibleInterface* tabPageInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TabPage::staticMetaObject.className()) && object && object->isWidgetType())
        return new TabPageAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

TabPage::TabPage(QWidget* parent) : QWidget(parent) {
    static const bool installed = (QAccessible::installFactory(tabPageInterface), true);
    (void)installed;
}

} // namespace qs
