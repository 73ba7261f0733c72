#include "MacKit/Eyes.h"

#include "Kernel/TuvelaError.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvela::Eyes {

double scaleFor(QSizeF display) {
    double longer = std::max(display.width(), display.height());
    return longer > 0 ? std::min(double(longEdge) / longer, 1.5) : 1.5;
}

QSize pictureSize(QSizeF display, double scale) {
    return QSize(int(std::floor(display.width() * scale)), int(std::floor(display.height() * scale)));
}

std::uint32_t display(Capture& capture, std::optional<QRectF> containing) {
    auto displays = capture.displays();
    if (displays.isEmpty())
        return 0;
    if (containing) {
        QPointF centre = containing->center();
        for (const auto& one : displays) {
            // Half-open, as display bounds are: a point on the right edge belongs to the next one.
            const QRectF& b = one.bounds;
            if (centre.x() >= b.left() && centre.x() < b.right() && centre.y() >= b.top() && centre.y() < b.bottom())
                return one.id;
        }
    }
    return displays.first().id;
}

Shot capture(Capture& capture, std::uint32_t display) {
    auto displays = capture.displays();
    if (displays.isEmpty())
        throw TuvelaError("Немає екрана, який можна зняти.");
    DisplayInfo chosen = displays.first();
    for (const auto& one : displays)
        if (one.id == display)
            chosen = one;
    double scale = scaleFor(chosen.bounds.size());
    QImage picture = capture.grab(chosen, pictureSize(chosen.bounds.size(), scale));
    return shoot(picture, chosen.bounds, scale);
}

Shot shoot(const QImage& picture, const QRectF& display, double scale) {
    Shot shot;
    shot.display = display;
    shot.scale = scale;
    {
        QBuffer buffer(&shot.jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(jpegQuality);
        if (picture.isNull() || !writer.write(picture))
            shot.jpeg.clear();
    }
    shot.thumb = QByteArray(Calm::columns * Calm::rows, '\0');
    if (!picture.isNull()) {
        QImage small = picture.scaled(Calm::columns, Calm::rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_Grayscale8);
        for (int row = 0; row < Calm::rows; ++row)
            std::memcpy(shot.thumb.data() + row * Calm::columns, small.constScanLine(row), Calm::columns);
    }
    return shot;
}

} // namespace tuvela::Eyes
