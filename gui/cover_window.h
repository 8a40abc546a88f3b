// SPDX-License-Identifier: MIT
#pragma once
// The cover window "封面": one window owned by the main window, showing the cover picture of a
// result row. It only shows the bytes it is given; fetching them is not its business.

#include "core/text.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace qs {

// Where the picture is drawn in a client area: at its own size when it fits, otherwise shrunk
// uniformly by the smaller ratio (whole pixels, truncated), centred either way.
QRect coverPictureRect(QSize picture, QSize client);

// The picture in `bytes` when they hold one of the kinds the window has always shown (JPEG, BMP,
// GIF, ICO, CUR); a null image for anything else, an empty body or a server's error page included.
QImage decodeCoverPicture(const ByteString& bytes);

class CoverWindow : public QWidget {
    Q_OBJECT
public:
    // 541 by 381, fixed, centred on the owner's screen; deletes itself when closed.
    explicit CoverWindow(QWidget* owner);

    // Decodes `bytes` and shows them, replacing the picture shown so far.
    void setPicture(const ByteString& bytes);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
};

} // namespace qs
