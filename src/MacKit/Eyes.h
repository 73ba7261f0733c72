#pragma once

#include "MacKit/Capture.h"
#include "MacKit/Shot.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace tuvela {

// The picture of one display for the model. Stateless; any thread. `capture` blocks while the
// picture is taken and encoded, so it belongs on the body's worker thread.
namespace Eyes {

inline constexpr int longEdge = 1366;
inline constexpr int jpegQuality = 65;

// Picture pixels per screen point for a display of this size, and the picture's size.
double scaleFor(QSizeF display);
QSize pictureSize(QSizeF display, double scale);

// The display holding the rectangle's centre; the main display with no rectangle or when no
// display holds the centre.
std::uint32_t display(Capture& capture, std::optional<QRectF> containing = std::nullopt);

// Takes the picture. Throws TuvelaError when there is no display or the grab fails; a failed
// JPEG encoding gives an empty `jpeg`.
Shot capture(Capture& capture, std::uint32_t display);

// The shot made of an already taken picture.
Shot shoot(const QImage& picture, const QRectF& display, double scale);

} // namespace Eyes

} // namespace tuvela
