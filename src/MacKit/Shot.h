#pragma once

#include "Ink/Calm.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tuvela {

// One picture of a display as the model sees it, with a tiny grey thumbnail for telling whether
// the screen changed and where it is quiet. An immutable value; any thread.
struct Shot {
    QByteArray jpeg;    // empty when encoding failed
    QByteArray thumb;   // 128 x 80 grey bytes, row by row from the top; 0 black, 255 white
    QRectF display;     // the display's bounds in screen points
    double scale = 1;   // picture pixels per screen point

    // Picture pixels to a screen point, and a screen rectangle to picture pixels.
    QPointF toScreen(double x, double y) const;
    QRectF toPixels(const QRectF& rect) const;

    QRectF quietPlace(QSizeF size, const QList<QRectF>& avoid = {}, std::optional<QRectF> near = std::nullopt) const;
    Calm::Tone tone(const QRectF& rect) const;

    // The share of thumbnail pixels that changed by 7 grey levels or more; 1 for another display,
    // another thumbnail size or an empty thumbnail.
    double difference(const Shot& other) const;
    // At least 6 thumbnail pixels changed.
    bool shows(const Shot& other) const;

    bool operator==(const Shot&) const = default;
};

} // namespace tuvela
