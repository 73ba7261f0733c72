#pragma once

namespace tuvela::Easing {

// The cubic Bézier timing curve from (0, 0) to (1, 1) through the controls (x1, y1) and (x2, y2):
// its height at the curve's point whose x is `x` (clamped to 0...1).
double cubic(double x, double x1, double y1, double x2, double y2);

inline double easeIn(double x) { return cubic(x, 0.42, 0, 1, 1); }
inline double easeOut(double x) { return cubic(x, 0, 0, 0.58, 1); }
inline double easeInOut(double x) { return cubic(x, 0.42, 0, 0.58, 1); }

} // namespace tuvela::Easing
