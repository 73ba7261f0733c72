#include "MacKit/linux/AtspiPoint.h"

#include <QRect>

#include <optional>

#include <vector>

namespace tuvela::atspi {

namespace {

bool showing(AtspiAccessible* a) {
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(a));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

bool active(AtspiAccessible* a) {
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(a));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
}

// A point in the coordinates the program is asked in: the screen's, or its window's.
struct Place {
    QPoint at;
    AtspiCoordType type = ATSPI_COORD_TYPE_SCREEN;
};

// The screen point as the window's program places it; none when the window's origin is unknown.
std::optional<Place> placeIn(AtspiAccessible* window, QPoint at, const WindowOrigin& origin) {
    if (!origin)
        return Place{at};
    const std::optional<QPoint> o = origin(window);
    if (!o)
        return std::nullopt;
    return Place{at - *o, ATSPI_COORD_TYPE_WINDOW};
}

// The frame the program gives, in the place's coordinates; none when it gives none.
std::optional<QRect> frameOf(AtspiAccessible* a, AtspiCoordType type) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(a));
    if (!component)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component.get(), type, &error);
    std::optional<QRect> out;
    if (ok(error) && r)
        out = QRect(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

bool holdsPoint(AtspiAccessible* a, Place place) {
    const std::optional<QRect> frame = frameOf(a, place.type);
    return frame && frame->contains(place.at);
}

// Down from `from` (referenced) while the program names a child at the point; a toolkit answers
// with its direct child, so the climb down takes a few requests. The office suite answers in its
// own places, which lie above where it draws (the reader moves them, see AtspiElement's `placed`):
// below a root pane with its holder's size but not its place, the point is asked moved back by
// the difference, until a GTK widget embedded there, which lies at its parent's moved frame.
AtspiAccessible* descend(AtspiAccessible* from, Place place) {
    AtspiAccessible* here = from;
    QPoint shift;
    std::optional<QRect> hereFrame; // as the program gives it, read while it matters
    for (int depth = 0; depth < 64; ++depth) {
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(here));
        if (!component)
            break;
        GError* error = nullptr;
        const QPoint at = place.at - shift;
        AtspiAccessible* child =
            atspi_component_get_accessible_at_point(component.get(), at.x(), at.y(), place.type, &error);
        if (!ok(error) || !child)
            break;
        if (child == here) {
            g_object_unref(child);
            break;
        }
        if (shift.isNull() && roleOf(child) == ATSPI_ROLE_ROOT_PANE) {
            const std::optional<QRect> holder = frameOf(here, place.type);
            hereFrame = frameOf(child, place.type);
            if (holder && hereFrame && holder->size() == hereFrame->size() && holder->topLeft() != hereFrame->topLeft())
                shift = holder->topLeft() - hereFrame->topLeft();
        } else if (!shift.isNull()) {
            const std::optional<QRect> frame = frameOf(child, place.type);
            if (frame && hereFrame && *frame == hereFrame->translated(shift))
                shift = QPoint();
            hereFrame = frame;
        }
        g_object_unref(here);
        here = child;
    }
    return here;
}

} // namespace

AtspiAccessible* deepestAt(AtspiAccessible* start, QPointF point, const WindowOrigin& origin) {
    if (!start)
        return nullptr;
    const QPoint at = point.toPoint();
    GError* error = nullptr;
    if (atspi_accessible_get_role(start, &error) != ATSPI_ROLE_APPLICATION || !ok(error)) {
        const std::optional<Place> place = placeIn(start, at, origin);
        if (!place || !holdsPoint(start, *place))
            return nullptr;
        return descend(static_cast<AtspiAccessible*>(g_object_ref(start)), *place);
    }
    // AT-SPI knows no stacking order: the active window under the point first, then the others.
    std::vector<std::pair<AtspiAccessible*, Place>> windows;
    const gint count = atspi_accessible_get_child_count(start, &error);
    for (gint i = 0; ok(error) && i < count; ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(start, i, &error);
        if (!window)
            continue;
        const std::optional<Place> place = showing(window) ? placeIn(window, at, origin) : std::nullopt;
        if (place && holdsPoint(window, *place))
            windows.insert(active(window) ? windows.begin() : windows.end(), {window, *place});
        else
            g_object_unref(window);
    }
    ok(error);
    if (windows.empty())
        return nullptr;
    AtspiAccessible* found = descend(windows.front().first, windows.front().second);
    for (std::size_t i = 1; i < windows.size(); ++i)
        g_object_unref(windows[i].first);
    return found;
}

} // namespace tuvela::atspi
