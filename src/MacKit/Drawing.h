#pragma once

#include "Kernel/Clock.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tuvela {

// One mark over the screen, as the body asks for it. Places and points are screen points
// (global display coordinates, top-left origin, y down).
struct Drawing {
    // How a note is backed: dark text with a light glow, light text with a dark glow, or light
    // text on a dark card.
    enum class Ground { light, dark, card };

    int id = 0;
    // "frame", "circle", "arrow", "underline", "highlight", "bracket", "draw" or "note"; any
    // other kind draws a frame.
    QString kind = QStringLiteral("frame");
    QRectF place;
    // The free-hand line of a "draw".
    QList<QPointF> points;
    // A mark's label or a note's text.
    QString text;
    QString colour = QStringLiteral("gold");
    std::optional<double> thickness;
    double font = 20;
    Ground ground = Ground::card;
    Instant at = std::chrono::steady_clock::now();
};

} // namespace tuvela
