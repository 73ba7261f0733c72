#include "Tuvela/Presence/Placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuvela {

QRectF Flip::toDesk(const QRectF& qt) const { return QRectF(qt.x(), top - qt.y() - qt.height(), qt.width(), qt.height()); }

QRectF Flip::toQt(const QRectF& desk) const { return toDesk(desk); }

QPointF Flip::originToQt(QPointF deskOrigin, QSizeF size) const { return toQt(QRectF(deskOrigin, size)).topLeft(); }

Flip Desk::flip() {
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return {};
    const QRect geometry = main->geometry();
    return Flip{double(geometry.y() + geometry.height())};
}

Desk Desk::current() {
    Desk desk;
    const Flip turn = flip();
    QScreen* main = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        DeskScreen each{turn.toDesk(screen->geometry()), turn.toDesk(screen->availableGeometry())};
        desk.screens.append(each);
        if (screen == main)
            desk.main = each;
    }
    return desk;
}

namespace Placement {

namespace {
// In desk points QRectF's top() is the smallest y, the lower edge: name the edges as the rules do.
double minX(const QRectF& r) { return r.left(); }
double maxX(const QRectF& r) { return r.right(); }
double minY(const QRectF& r) { return r.top(); }
double maxY(const QRectF& r) { return r.bottom(); }
} // namespace

QPointF firstPlace(const std::optional<DeskScreen>& main) {
    if (!main)
        return {0, 0};
    return {maxX(main->visible) - faceSide - 20, minY(main->visible) + 20};
}

QPointF settle(const QRectF& face, const Desk& desk) {
    const QPointF centre = face.center();
    for (const DeskScreen& screen : desk.screens) {
        // A screen holds the points of its frame up to, not including, its far edges.
        const QRectF& s = screen.frame;
        if (centre.x() >= minX(s) && centre.x() < maxX(s) && centre.y() >= minY(s) && centre.y() < maxY(s)) {
            const double x = std::min(std::max(minX(face), minX(s)), maxX(s) - faceSide);
            const double y = std::min(std::max(minY(face), minY(s)), maxY(s) - faceSide);
            return {x, y};
        }
    }
    if (!desk.main)
        return face.topLeft();
    return {maxX(desk.main->visible) - 80, minY(desk.main->visible) + 20};
}

std::optional<DeskScreen> screenOf(const QRectF& window, const Desk& desk) {
    std::optional<DeskScreen> best;
    double most = 0;
    for (const DeskScreen& screen : desk.screens) {
        const QRectF shared = screen.frame.intersected(window);
        const double area = shared.width() * shared.height();
        if (area > most) {
            most = area;
            best = screen;
        }
    }
    return best;
}

QRectF bounds(const QRectF& face, const Desk& desk) {
    if (auto screen = screenOf(face, desk))
        return screen->visible;
    if (desk.main)
        return desk.main->visible;
    return face;
}

QRectF bubbleFrame(const QRectF& face, QSizeF size, const QRectF& bounds, double gap) {
    const double x = face.center().x() > bounds.center().x() ? minX(face) - gap - size.width() : maxX(face) + gap;
    double y = face.center().y() - size.height() / 2;
    y = std::max(y, minY(bounds) + 6);
    y = std::min(y, std::max(maxY(bounds) - size.height() - 6, minY(bounds) + 6));
    return {QPointF(x, y), size};
}

Side petalsSide(const QRectF& face, const QRectF& bounds) {
    return {face.center().x() - minX(bounds) > 90 ? -1 : 1, maxY(bounds) - face.center().y() > 90 ? -1 : 1};
}

QPointF petalsOrigin(const QRectF& face) {
    return face.center() - QPointF(petalsSideLength / 2, petalsSideLength / 2);
}

QPointF petalOffset(int index, Side side) {
    const double theta = (74 + 40.5 * index) * std::numbers::pi / 180;
    return {-52 * side.x * std::cos(theta), 52 * side.y * std::sin(theta)};
}

} // namespace Placement

} // namespace tuvela
