#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tuvela {

// Where a block can sit on the screen covering the least busy content, and how light and busy
// the screen is under a rectangle, read from the small grey thumbnail of a screenshot: 128 x 80
// bytes, row by row from the top, 0 dark ... 255 light. Pure; any thread.
namespace Calm {

inline constexpr int columns = 128;
inline constexpr int rows = 80;

struct Tone {
    double light = 0; // 0 ... 1
    double busy = 0;  // mean busyness, 0 ... 510
};

// A rectangle of the (clamped) size, away from `avoid` and near `near` (or the display's centre).
QRectF place(QSizeF size, const QRectF& display, const QByteArray& thumbnail, const QList<QRectF>& avoid = {},
             std::optional<QRectF> near = std::nullopt);

Tone tone(const QRectF& rect, const QRectF& display, const QByteArray& thumbnail);

} // namespace Calm

} // namespace tuvela
