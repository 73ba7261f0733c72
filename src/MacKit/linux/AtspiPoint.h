#pragma once

#include "MacKit/linux/AtspiSession.h"

#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>

namespace tuvela::atspi {

// Where a window's origin is on the screen, for a program that places its elements relative to
// their window (GTK 4); none when it cannot be found.
using WindowOrigin = std::function<std::optional<QPoint>(AtspiAccessible* window)>;

// The deepest object under a screen point below `start` (an application: below its shown
// windows, the active one first), with a new reference; null where nothing is. With `origin`, the
// program is asked in its windows' own coordinates. With the lock held.
AtspiAccessible* deepestAt(AtspiAccessible* start, QPointF point, const WindowOrigin& origin = {});

} // namespace tuvela::atspi
