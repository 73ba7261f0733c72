#pragma once

#include "MacKit/OwnWindowList.h"

#include <QImage>
#include <QList>
#include <QRegion>
#include <QWidget>

namespace tuvela {

// The assistant's own overlay windows (marks, notes, the visible pointer): they are in the list
// of our windows (MacKit/OwnWindowList.h) while shown, so capture leaves them out of the
// assistant's screenshots. Every such window also carries the object name prefix "tuvela-own" and
// the dynamic property "tuvelaOwn" = true.
namespace OwnWindows {

inline constexpr const char* property = "tuvelaOwn";

// Makes `window` a frameless, always-on-top, click-through, never-focused overlay window and
// registers it while it is shown. `name` becomes "tuvela-own-" + name.
void adopt(QWidget* window, const QString& name);

// The shape of a window whose picture is `image`: every pixel that holds any ink. Without a
// compositor an X window shows exactly its shape, so the transparent rest must be left out of it.
QRegion inkShape(const QImage& image);
// Whether a compositor runs on the X display: only then are transparent pixels see-through.
bool composited();
// Shapes the window to its picture where the windowing system shows shapes (X11).
void shapeTo(QWidget* window, const QImage& picture);

} // namespace OwnWindows

} // namespace tuvela
