#pragma once

#include "MacKit/linux/AtspiSession.h"

#include "MacKit/AXNode.h"

#include <QPoint>
#include <QSize>

#include <functional>

namespace tuvela::atspi {

// Where a program's window with this title and this size (without the window manager's frame)
// has its origin on the screen; none when it cannot be found.
using WindowPlace = std::function<std::optional<QPoint>(qint32 pid, const QString& title, QSize size)>;
// Where a program's open popup surface of this size (a menu or popover drawn on a surface of its
// own) has its origin on the screen; none when none is open.
using PopupPlace = std::function<std::optional<QPoint>(qint32 pid, QSize size)>;

// The AX node of a program's application object, its reads and writes bounded by `timeout`
// milliseconds; takes over the reference. `windowRelative`: the toolkit places its elements
// relative to their window (see `placesInWindow`), and `place` finds the window on the screen,
// `popup` a popover's surface.
AXNode wrap(AtspiAccessible* application, int timeout, qint32 pid = 0, bool windowRelative = false,
            WindowPlace place = {}, PopupPlace popup = {});

// Whether a program's toolkit marks only its windows showing and places its elements relative to
// their window (GTK 4). Asked once per program; with the lock held.
bool placesInWindow(AtspiAccessible* application);

// A node whose every read is absent: a process with no accessible program.
AXNode silent();

} // namespace tuvela::atspi
