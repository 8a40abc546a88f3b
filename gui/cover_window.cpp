// SPDX-License-Identifier: MIT
#include "gui/cover_window.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace qs {

// Worked example: an 800 by 600 picture in the 541 by 381 window gives ratios 0.676 and 0.635; the
// smaller one yields 508 by 381, placed at (16, 0). An empty picture returns an empty rectangle
// before any division by its width or height.
QRect coverPictureRect(QSize picture, QSize client) {
    if (picture.isEmpty()) return {};
    int w = picture.width(), h = picture.height();
    if (w > client.width() || h > client.height()) {
        double ratio = std::min(double(client.width()) / w, double(client.height()) / h);
        w = static_cast<int>(w * ratio);
        h = static_cast<int>(h * ratio);
    }
    return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

// The bytes are copied into a QByteArray that outlives the reader within this call. When the
// format check passes but decoding fails, read() yields a null image as well.
QImage decodeCoverPicture(const ByteString& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt tells the kind by the bytes themselves; only the kinds the window has always shown.
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "bmp" && format != "gif" && format != "ico" && format != "cur")
        return {};
    return reader.read();
}

// Qt::Window makes it a top-level window although it has an owner. Without an owner the primary
// screen is used; it is centred on the screen's whole geometry, not the available area.
CoverWindow::CoverWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QString::fromUtf8("封面"));
    setWindowTitle(QString::fromUtf8("封面"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(541, 381);
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Bytes that do not decode replace the current picture with a null one, so the window goes blank
// instead of keeping the previous cover.
void CoverWindow::setPicture(const ByteString& bytes) {
    picture_ = decodeCoverPicture(bytes);
    update();
}

// A null picture paints nothing. The rectangle is worked out again on each paint.
void CoverWindow::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(coverPictureRect(picture_.size(), size()), picture_);
}

} // namespace qs
