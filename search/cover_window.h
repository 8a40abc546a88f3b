// SPDX-License-Identifier: MIT
#pragma once
// The cover window "封面": one window owned by the main window, showing the cover picture of the
// selected result row.

#include "core/text.h"

#include <QImage>
#include <QRect>
#include <QSize>

class QWidget;

namespace qs {

// Where the picture is drawn in a client area: at its own size when it fits, otherwise shrunk
// uniformly by the smaller ratio (whole pixels, truncated), centred either way.
QRect coverPictureRect(QSize picture, QSize client);

// The handler of the popup command "查看封面". Opens (or raises) the cover window at once and
// fetches the picture in the background; a later call wins over an earlier fetch still running.
void showCover();

// The cover window when it is open, else null, and the picture it shows (null when none).
QWidget* coverWindow();
QImage coverPicture();

} // namespace qs
