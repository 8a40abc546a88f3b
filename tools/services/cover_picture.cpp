// SPDX-License-Identifier: MIT
#include "tools/services/cover_picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <functional>

namespace qs::services {

std::string coverJpeg(const std::string& key) {
    // The key's hash supplies every colour and position, so equal keys draw equal pictures under
    // the same standard library.
    std::size_t h = std::hash<std::string>{}(key);
    // Indices past the hash's eight bytes wrap round; shifting by 64 bits would be undefined.
    auto byte = [&](int i) { return static_cast<int>((h >> (8 * (i % 8))) & 0xff); };
    QImage image(300, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 300, 400);
    gradient.setColorAt(0, QColor(byte(0), byte(1), byte(2)));
    gradient.setColorAt(1, QColor(255 - byte(0), 255 - byte(2), byte(3)));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor(byte(i + 4), 255 - byte(i + 2), byte(i + 1), 160));
        // Circles are 60 to 179 pixels across, with left edges at 0–239 and tops at 40–339, drawn
        // in colours with alpha 160.
        int size = 60 + byte(i + 3) % 120;
        painter.drawEllipse(byte(i) % 240, 40 + byte(i + 5) % 300, size, size);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes to JPEG at quality 85 in memory; if encoding fails, an empty string is returned.
    if (!image.save(&buffer, "JPEG", 85)) return {};
    return bytes.toStdString();
}

} // namespace qs::services
