#pragma once

#include <QList>
#include <QtGui/qwindowdefs.h>

namespace tuvela {

// The native ids (X window ids on X11) of the assistant's own windows now on the screen, which
// capture leaves out of its pictures. Thread-safe: capture reads it from a worker thread.
namespace OwnWindows {

QList<WId> ids();
bool contains(WId id);
void enter(WId id);
void leave(WId id);
// From now on every top-level window of this process is in the list while it is shown (the
// face, the bubble, the settings window, the overlays). Made on the main thread, or queued to
// it; once is enough.
void followAll();

} // namespace OwnWindows

} // namespace tuvela
