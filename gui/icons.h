// SPDX-License-Identifier: MIT
#pragma once
// The pictures drawn for this program, compiled in as SVG. Each icon is drawn from its vector
// picture at the size and device pixel ratio it is painted at (Qt's SVG icon engine), so it
// stays sharp on a high-density screen instead of being a 16-pixel bitmap blown up.

#include <QIcon>
#include <QString>

namespace qs {

// `name` is the file name under gui/icons without ".svg", e.g. "green-ball".
QIcon svgIcon(const char* name);

// The resource path of that picture, for code that draws it itself.
QString svgIconFile(const char* name);

} // namespace qs
