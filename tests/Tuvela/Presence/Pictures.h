#pragma once

#include "MacKit/overlays/Pictures.h"

#include <QImage>
#include <QPainter>

namespace tuvela::test {

// A panel's picture over a light backdrop with a few lines and a dark band, as over programs, at
// the picture's own pixel ratio.
inline QImage onDesk(const QImage& picture, int margin = 24) {
    const double ratio = picture.devicePixelRatio();
    const QSizeF size = QSizeF(picture.size()) / ratio + QSizeF(2 * margin, 2 * margin);
    QImage out((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(236, 238, 242));
    QPainter painter(&out);
    painter.fillRect(QRectF(0, size.height() * 0.62, size.width(), size.height()), QColor(44, 48, 58));
    painter.setPen(QColor(150, 155, 165));
    for (double y = 16; y < size.height() * 0.62; y += 22)
        painter.drawLine(QPointF(10, y), QPointF(size.width() - 10, y));
    painter.drawImage(QPointF(margin, margin), picture);
    return out;
}

} // namespace tuvela::test
