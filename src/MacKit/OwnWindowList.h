#pragma once

#include <QList>
#include <QtGui/qwindowdefs.h>

namespace tuvela {

// The native ids (X window ids on X11) of the assistant's own windows now on the screen, which
// capture leaves out of its pictures. The overlays register theirs (OwnWindows::adopt); any
// other window of ours enters while shown. Thread-safe: capture reads it from a worker thread.
namespace OwnWindows {

QList<WId> ids();
bool contains(WId id);
void enter(WId id);
void leave(WId id);

} // namespace OwnWindows

} // namespace tuvela
