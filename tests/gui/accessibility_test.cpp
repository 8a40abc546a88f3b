// SPDX-License-Identifier: MIT
// What a screen reader is told about the main window: each control it can reach by its Chinese
// name, as a sighted user knows it, and nothing of the list boxes no one ever sees.

#include "tests/gui/window_fixture.h"

#include <QAccessible>
#include <QListView>
#include <QToolBar>

#include <map>
#include <set>
#include <string>

using namespace qs;

namespace {

using test::ui;
using test::WindowTest;

struct Told {
    QAccessible::Role role;
    QString name, description;
};

// Every interface reachable from `root` by walking children, as assistive technology walks the
// tree. The cells of tables are not walked into: they are rows of data, not controls.
void walk(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& out, int depth = 0) {
    ASSERT_LT(depth, 20);
    out.push_back(iface);
    if (iface->role() == QAccessible::Table) return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(iface->indexOfChild(child), i);
        walk(child, out, depth + 1);
    }
}

TEST_F(WindowTest, AssistiveTechnologyReadsChineseNamesAndNoHiddenListBox) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr);
    std::vector<QAccessibleInterface*> reached;
    walk(root, reached);

    auto* toolbar = child<QToolBar>("工具条1");
    const std::map<QObject*, Told> expected = {
        {child<QWidget>("组合框1"), {QAccessible::ComboBox, ui("搜索方式"), ui("搜索方式")}},
        {child<QWidget>("编辑框1"), {QAccessible::EditableText, ui("搜索内容"), ""}},
        {child<QWidget>("图形按钮1"), {QAccessible::Button, ui("搜索"), ""}},
        // Qt describes a widget by its tooltip.
        {toolbar->widgetForAction(toolbar->actions()[1]), {QAccessible::Button, ui("查找"), ui("查找")}},
        {toolbar->widgetForAction(toolbar->actions()[2]), {QAccessible::Button, ui("咨询"), ui("咨询")}},
        {child<QWidget>("超级列表框1"), {QAccessible::Table, ui("搜索结果"), ui("双击查看更多信息")}},
        {child<QWidget>("超级列表框2"), {QAccessible::Table, ui("文件列表"), ui("双击复制磁链")}},
    };
    std::set<QObject*> found;
    std::set<QString> tabs;
    for (QAccessibleInterface* iface : reached) {
        if (iface->role() == QAccessible::PageTab) tabs.insert(iface->text(QAccessible::Name));
        auto it = expected.find(iface->object());
        if (it == expected.end()) continue;
        // A control's own interface; a tool button's action shows up as the button too.
        if (!found.insert(iface->object()).second) continue;
        SCOPED_TRACE(iface->object()->objectName().toStdString() + " " + it->second.name.toStdString());
        EXPECT_EQ(iface->role(), it->second.role);
        EXPECT_EQ(iface->text(QAccessible::Name), it->second.name);
        EXPECT_EQ(iface->text(QAccessible::Description), it->second.description);
    }
    EXPECT_EQ(found.size(), expected.size());

    // On Linux a combo box is named by its current item; its purpose goes with its label.
    QAccessibleInterface* selector = QAccessible::queryAccessibleInterface(child<QWidget>("组合框1"));
    std::vector<QString> labels;
    for (const auto& [label, relation] : selector->relations(QAccessible::Label))
        labels.push_back(label->text(QAccessible::Name));
    EXPECT_EQ(labels, std::vector<QString>{ui("搜索方式")});
    EXPECT_EQ(tabs, (std::set<QString>{ui("结果"), ui("搜索")}));

    // The list boxes exist and hold their values, but nothing leads a screen reader to them.
    for (const char* name : {"列表框1", "列表框2"}) {
        QObject* box = child<QListView>(name);
        ASSERT_NE(box, nullptr);
        for (QAccessibleInterface* iface : reached) EXPECT_NE(iface->object(), box) << name;
    }
    // Both pages are reached with what they show: the list of the page not on show included.
    for (const char* name : {"超级列表框1", "超级列表框2"})
        EXPECT_TRUE(found.count(child<QWidget>(name))) << name;
}

} // namespace
