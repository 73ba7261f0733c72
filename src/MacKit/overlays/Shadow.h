#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <optional>

class QPainter;

namespace tuvela {

// A shape's shadow as a layer casts it: the shape's coverage blurred with a Gaussian of the
// radius, in one colour at one opacity, moved by an offset (screen points, y downwards).
struct Shadow {
    QColor colour;
    double opacity = 1;
    double radius = 0;
    QPointF offset;
    // Without a compositor a half-transparent pixel shows dark whatever lies below: the shadow
    // is then the part of the blur that is at least half strong, drawn at full strength, so it
    // reads as the same soft edge would and leaves no dark halo.
    bool hard = false;

    // The shadow of `shape` (clipped to `clip` when given), as drawn by `painter` under its
    // transform: a picture in device pixels and where its top-left corner goes.
    struct Picture {
        QImage image;
        QPoint at;
    };
    std::optional<Picture> of(const QPainterPath& shape, const QTransform& transform,
                              const QPainterPath* clip = nullptr) const;
    // Draws a picture made by `of` under the shape.
    static void draw(QPainter& painter, const Picture& picture);
};

} // namespace tuvela
