#include "Kernel/Easing.h"

#include <algorithm>

namespace tuvela::Easing {

double cubic(double x, double x1, double y1, double x2, double y2) {
    x = std::clamp(x, 0.0, 1.0);
    auto along = [](double s, double a, double b) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    // The curve's parameter for this x, by bisection: x grows with it on every timing curve.
    double low = 0, high = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (along(s, x1, x2) < x)
            low = s;
        else
            high = s;
    }
    return along(s, y1, y2);
}

} // namespace tuvela::Easing
