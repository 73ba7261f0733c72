/*
 * Checks that colour names map to their inks and that a name it does not know falls back to gold.
 */
#include "MacKit/Brand.h"

#include <gtest/gtest.h>

using namespace tuvela;

TEST(Brand, NamesItsInkColours) {
    struct Case {
        const char* name;
        QColor colour;
    };
    // Names are case-sensitive: "Red" gives gold, not red, and "Gold" is right only through the
    // fallback.
    const Case cases[] = {
        {"red", QColor::fromRgbF(1, 0.27f, 0.24f)},  {"green", QColor::fromRgbF(0.24f, 0.8f, 0.4f)},
        {"blue", QColor::fromRgbF(0.25f, 0.6f, 1)},  {"purple", QColor::fromRgbF(0.75f, 0.45f, 1)},
        {"orange", QColor::fromRgbF(1, 0.55f, 0.1f)}, {"white", Qt::white},
        {"black", Qt::black},                         {"gold", Brand::gold()},
        {"Gold", Brand::gold()},                      {"Red", Brand::gold()},
        {"teal", Brand::gold()},                      {"", Brand::gold()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Brand::colour(QString::fromUtf8(c.name)), c.colour) << c.name;
        EXPECT_EQ(Brand::colour(QString::fromUtf8(c.name)).alphaF(), 1) << c.name;
    }
    // QColor keeps channels as 16-bit integers, so 0.72 comes back slightly rounded.
    EXPECT_NEAR(Brand::gold().greenF(), 0.72, 1e-3);
    EXPECT_NEAR(Brand::dark().alphaF(), 0.96, 1e-3);
}
