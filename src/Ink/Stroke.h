#pragma once

#include "Ink/Random.h"

#include <QList>
#include <QPointF>
#include <QRectF>

namespace tuvela {

// A felt-pen line: points in drawing coordinates (y grows downward) and a pen width. The
// generators make hand-drawn shapes; each call draws its own jitter, so no two marks match.
struct Stroke {
    QList<QPointF> points;
    double width = 6;

    bool operator==(const Stroke&) const = default;

    // An ellipse in the rectangle, once around and 0.55 rad further; 91 points, width 6.
    static Stroke circle(const QRectF& rect, const Random& random = systemRandom());
    // The cubic Bezier curve from a to d with controls b and c; 41 points.
    static Stroke curve(QPointF a, QPointF b, QPointF c, QPointF d, double width);
    // A smooth (Catmull-Rom) line through the points.
    static Stroke free(const QList<QPointF>& points, double width);
    // A curly brace beside the rectangle, on the left (side < 0) or the right; two strokes.
    static QList<Stroke> bracket(const QRectF& rect, double side);
    // A sagging line under the rectangle, width 6.
    static Stroke underline(const QRectF& rect, const Random& random = systemRandom());
    // A rounded rectangle drawn clockwise from the top left, overshooting its start; width 5.5.
    static Stroke frame(const QRectF& rect, const Random& random = systemRandom());
};

// The closed polygon of the stroke as a tapered ribbon, thin at both ends; empty for fewer than
// three points.
QList<QPointF> outline(const Stroke& stroke, const Random& random = systemRandom());

} // namespace tuvela
