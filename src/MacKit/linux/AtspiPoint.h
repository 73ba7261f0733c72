#pragma once

#include "MacKit/linux/AtspiSession.h"

#include <QPointF>

namespace tuvela::atspi {

// The deepest object under a screen point below `start` (an application: below its shown
// windows, the active one first), with a new reference; null where nothing is. With the lock held.
AtspiAccessible* deepestAt(AtspiAccessible* start, QPointF point);

} // namespace tuvela::atspi
