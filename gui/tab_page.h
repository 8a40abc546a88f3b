// SPDX-License-Identifier: MIT
#pragma once
// A page of the main window's tab control as assistive technology sees it: only the controls a
// sighted user can ever see on it. The list boxes that hold one value per row of their list are
// hidden for good; Qt would still present them, as invisible children, to a screen reader.

#include <QWidget>

namespace qs {

class TabPage : public QWidget {
    Q_OBJECT
public:
    explicit TabPage(QWidget* parent = nullptr);
};

} // namespace qs
