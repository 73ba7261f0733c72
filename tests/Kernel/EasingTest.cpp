#include "Kernel/Easing.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The one timing curve of the overlays and the presence: it starts at 0, ends at 1, never turns
// back, and the standard curves keep their shapes (ease-in-out symmetric, ease-out ahead of the
// straight line, ease-in behind it).
TEST(Easing, TheStandardCurvesKeepTheirShapes) {
    for (auto curve : {&Easing::easeIn, &Easing::easeOut, &Easing::easeInOut}) {
        EXPECT_NEAR(curve(0), 0, 1e-9);
        EXPECT_NEAR(curve(1), 1, 1e-9);
        EXPECT_DOUBLE_EQ(curve(-3), curve(0));
        EXPECT_DOUBLE_EQ(curve(7), curve(1));
        double before = 0;
        for (int i = 1; i <= 100; ++i) {
            const double now = curve(i / 100.0);
            EXPECT_GE(now, before - 1e-12) << i;
            before = now;
        }
    }
    for (double x : {0.1, 0.25, 0.5, 0.8}) {
        EXPECT_NEAR(Easing::easeInOut(x) + Easing::easeInOut(1 - x), 1, 1e-9) << x;
        EXPECT_GT(Easing::easeOut(x), x) << x;
        EXPECT_LT(Easing::easeIn(x), x) << x;
    }
    // The straight line is its own curve.
    EXPECT_NEAR(Easing::cubic(0.3, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3), 0.3, 1e-9);
}

} // namespace
} // namespace tuvela
