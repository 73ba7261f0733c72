/*
 * Turns away a command whose places in the picture land far from the displays. The places are
 * first converted to screen points through the shot, then tested one by one, and the first that
 * fails decides. A command that names no place passes.
 */
#include "Hands/Reach.h"

#include "Kernel/Overloaded.h"

#include <cmath>

namespace tuvela::Reach {

namespace {

void add(QList<QPointF>& points, const Target& target, const Shot& shot) {
    if (auto p = target.as<Target::Point>()) {
        points.append(shot.toScreen(p->x, p->y));
    } else if (auto b = target.as<Target::Box>()) {
        points.append(shot.toScreen(b->x, b->y));
        points.append(shot.toScreen(b->x + b->width, b->y + b->height));
    }
}

} // namespace

QList<QPointF> points(const Command& command, const Shot& shot) {
    QList<QPointF> points;
    std::visit(Overloaded{
                   [&](const Command::Click& c) { add(points, c.target, shot); },
                   [&](const Command::Scroll& s) {
                       if (s.at)
                           add(points, *s.at, shot);
                   },
                   [&](const Command::MarkAt& m) { add(points, m.target, shot); },
                   [&](const Command::Draw& d) {
                       // Coordinates come in x, y pairs; a last value without a partner is
                       // skipped, so five values give two points.
                       for (qsizetype i = 0; i + 1 < d.points.size(); i += 2)
                           points.append(shot.toScreen(d.points[i], d.points[i + 1]));
                   },
                   [](const auto&) {},
               },
               command.value);
    return points;
}

bool near(const QPointF& point, const QList<DisplayInfo>& displays) {
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    // One rectangle around all displays, so gaps between them count as inside.
    QRectF all;
    for (const DisplayInfo& display : displays)
        all = all.united(display.bounds);
    if (all.isEmpty())
        return true; // nothing known to measure by: a finite point is let through
    // For a single 1000 by 800 display at the origin, x may run from -1000 to 2000 and y from -800
    // to 1600.
    const QRectF reach = all.adjusted(-all.width(), -all.height(), all.width(), all.height());
    return reach.contains(point);
}

std::optional<QString> refusal(const Command& command, const Shot& shot, const QList<DisplayInfo>& displays) {
    for (const QPointF& point : points(command, shot))
        if (!near(point, displays))
            return QStringLiteral("failed: that place is far outside the screen");
    return std::nullopt;
}

} // namespace tuvela::Reach
