// SPDX-License-Identifier: MIT
#pragma once
// Reference drawings of SVG pictures and pixel comparisons, for tests that check an icon was
// drawn from its vector picture at full resolution rather than blown up.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qs::test {

// The picture drawn straight from its SVG file at `pixels` square.
inline QImage referencePicture(const QString& svgFile, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(svgFile).render(&painter);
    return image;
}

// The picture drawn at `pixels / factor` and blown up `factor` times: what a bitmap icon becomes
// on a screen of that pixel ratio.
inline QImage blownUpPicture(const QString& svgFile, int pixels, int factor) {
    return referencePicture(svgFile, pixels / factor)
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

// How far the best placement of `picture` inside `area` of `shot` is from what the screen shows,
// as the mean difference per channel. The picture is laid over the background of each line as
// the pixel just left of it shows it, so flat and vertically shaded backgrounds both compare
// exactly.
inline double bestMatch(const QImage& shot, QRect area, const QImage& picture) {
    const QImage screen = shot.convertToFormat(QImage::Format_ARGB32);
    const QImage art = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double best = std::numeric_limits<double>::max();
    for (int top = area.top(); top + art.height() <= area.bottom() + 1; ++top)
        for (int left = area.left() + 1; left + art.width() <= area.right() + 1; ++left) {
            long long total = 0;
            for (int y = 0; y < art.height(); ++y) {
                const QRgb background = screen.pixel(left - 1, top + y);
                for (int x = 0; x < art.width(); ++x) {
                    const QRgb a = art.pixel(x, y), s = screen.pixel(left + x, top + y);
                    const int keep = 255 - qAlpha(a);
                    auto over = [&](int p, int b) { return p + (b * keep + 127) / 255; };
                    total += std::abs(over(qRed(a), qRed(background)) - qRed(s)) +
                             std::abs(over(qGreen(a), qGreen(background)) - qGreen(s)) +
                             std::abs(over(qBlue(a), qBlue(background)) - qBlue(s));
                }
            }
            best = std::min(best, double(total) / (3.0 * art.width() * art.height()));
        }
    return best;
}

} // namespace qs::test
