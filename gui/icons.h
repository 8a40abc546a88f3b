// SPDX-License-Identifier: MIT
#pragma once
// The pictures drawn for this program, compiled in as SVG and rendered at the size asked for.

#include <QPixmap>

namespace qs {

// `name` is the file name under gui/icons without ".svg", e.g. "green-ball".
QPixmap drawIcon(const char* name, int size);

} // namespace qs
