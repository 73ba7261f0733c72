#pragma once

#include <QImage>

namespace tuvela {

// A soft shadow of a picture's coverage: black at `alpha`, blurred by about `radius` points (three
// box blurs come close to a Gaussian) and moved `down` points down; the size of the picture.
QImage shadowOf(const QImage& layer, double alpha, double radius, double down);

} // namespace tuvela
