// SPDX-License-Identifier: MIT
#pragma once
// Reference drawings of the program's SVG pictures and a pixel comparison, for tests that check
// an icon was drawn from its vector picture at full resolution rather than blown up.

#include "gui/icons.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>

namespace qs::test {

// The picture drawn straight from its SVG at `pixels` square, over `background`.
inline QImage referencePicture(const char* name, int pixels, QColor background = Qt::transparent) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QSvgRenderer(svgIconFile(name)).render(&painter);
    return image;
}

// The picture drawn at `pixels / factor` and blown up `factor` times: what a bitmap icon becomes
// on a screen of that pixel ratio.
inline QImage blownUpPicture(const char* name, int pixels, int factor, QColor background = Qt::transparent) {
    return referencePicture(name, pixels / factor, background)
        .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The mean difference per channel between two pictures of one size, 0 to 255; 255 when the
// sizes differ.
inline double pictureDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    long long total = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    return double(total) / (4.0 * x.width() * x.height());
}

} // namespace qs::test
