#include "Tuvela/Presence/Placement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvela;
using namespace tuvela::Placement;

namespace {

// Two screens side by side in desk points (y up): the main one 1440 x 900 with a 25-point menu
// bar and a 70-point dock, and a taller one to its right whose bottom lies lower.
const DeskScreen mainScreen{QRectF(0, 0, 1440, 900), QRectF(0, 70, 1440, 805)};
const DeskScreen rightScreen{QRectF(1440, -200, 1280, 1024), QRectF(1440, -200, 1280, 1024)};
const Desk desk{{mainScreen, rightScreen}, mainScreen};

QRectF face(double x, double y) { return {x, y, 60, 60}; }

} // namespace

TEST(Placement, FlipTurnsQtRectanglesIntoDeskPointsAndBack) {
    const Flip flip{1080};
    // A 60-point face 20 points above the bottom of a 1080-high screen.
    EXPECT_EQ(flip.toDesk(QRectF(100, 1000, 60, 60)), QRectF(100, 20, 60, 60));
    EXPECT_EQ(flip.toQt(QRectF(100, 20, 60, 60)), QRectF(100, 1000, 60, 60));
    EXPECT_EQ(flip.originToQt(QPointF(1840, 20), QSizeF(60, 60)), QPointF(1840, 1000));
    const QRectF any(-300, 250, 77, 13);
    EXPECT_EQ(flip.toQt(flip.toDesk(any)), any);
}

TEST(Placement, FirstLaunchPutsTheFaceTwentyPointsInFromTheBottomRight) {
    EXPECT_EQ(firstPlace(mainScreen), QPointF(1440 - 60 - 20, 70 + 20));
    EXPECT_EQ(firstPlace(std::nullopt), QPointF(0, 0));
}

TEST(Placement, SettleKeepsTheFaceWholeOnTheScreenThatHoldsItsCentre) {
    struct Case {
        const char* what;
        QRectF face;
        QPointF origin;
    } cases[] = {
        {"already inside keeps its place", face(700, 400), {700, 400}},
        {"half off the right edge: right edge on the screen's", face(1400, 400), {1380, 400}},
        {"half off the left edge", face(-25, 400), {0, 400}},
        {"below the bottom, into the dock area (full frame, not visible)", face(300, -20), {300, 0}},
        {"half off the top", face(300, 860), {300, 840}},
        {"on the right screen, below the main one's bottom", face(2000, -150), {2000, -150}},
        {"off the right screen's right edge", face(2680, 100), {2660, 100}},
        {"centre on the far edge belongs to no screen", face(2690, 100), {1360, 90}},
        {"centre on no screen (below the main, beside the right one): main visible corner",
         face(1000, -190), {1440 - 80, 70 + 20}},
        {"far away", face(9000, 9000), {1360, 90}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settle(c.face, desk), c.origin) << c.what;
    EXPECT_EQ(settle(face(9000, 9000), Desk{{}, std::nullopt}), QPointF(9000, 9000)) << "no screen: it stays";
}

TEST(Placement, BoundsAreTheVisibleFrameOfTheFacesScreen) {
    EXPECT_EQ(bounds(face(700, 400), desk), mainScreen.visible);
    EXPECT_EQ(bounds(face(2000, 100), desk), rightScreen.visible);
    // Overlapping both: the one it overlaps most.
    EXPECT_EQ(bounds(face(1400, 100), desk), mainScreen.visible);
    EXPECT_EQ(bounds(face(1420, 100), desk), rightScreen.visible);
    EXPECT_EQ(bounds(face(9000, 9000), desk), mainScreen.visible) << "off every screen: the main one";
    EXPECT_EQ(bounds(face(5, 5), Desk{}), face(5, 5)) << "no screen: the face itself";
}

TEST(Placement, TheBubbleOpensTowardsTheMiddleAndStaysInsideTheBounds) {
    const QRectF b = mainScreen.visible; // x 0 ... 1440, y 70 ... 875
    struct Case {
        const char* what;
        QRectF face;
        QSizeF size;
        QRectF frame;
    } cases[] = {
        {"right half: to the left, 6 away, centred", face(1300, 400), {200, 50}, {1094, 405, 200, 50}},
        {"left half: to the right", face(100, 400), {200, 50}, {166, 405, 200, 50}},
        {"centre exactly in the middle counts as left", face(690, 400), {200, 50}, {756, 405, 200, 50}},
        {"low: kept 6 above the bounds' bottom", face(1300, 72), {440, 300}, {854, 76, 440, 300}},
        {"high: kept 6 below the bounds' top", face(1300, 810), {440, 300}, {854, 569, 440, 300}},
        {"taller than the bounds: bottom 6 above the bounds' bottom", face(1300, 400), {440, 900}, {854, 76, 440, 900}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bubbleFrame(c.face, c.size, b), c.frame) << c.what;
}

// While the petals are out the bubble stands past their discs: no petal lies under it, wherever
// the face is and whichever way they fan.
TEST(Placement, TheBubbleBesideThePetalsHidesNone) {
    const QRectF b = mainScreen.visible;
    for (const QRectF& at : {face(1300, 400), face(100, 400), face(1300, 72), face(1300, 810), face(40, 810)}) {
        const QRectF bubble = bubbleFrame(at, {288, 60}, b, bubbleGapBesidePetals);
        const Side side = petalsSide(at, b);
        for (int i = 0; i < 4; ++i) {
            // The offset is in view points (y down); desk y runs up.
            const QPointF offset = petalOffset(i, side);
            const QPointF centre(at.center().x() + offset.x(), at.center().y() - offset.y());
            const QRectF disc(centre - QPointF(17, 17), QSizeF(34, 34));
            EXPECT_FALSE(bubble.intersects(disc)) << "petal " << i << " at " << at.x() << "," << at.y();
        }
        EXPECT_FALSE(bubble.intersects(at)) << "nor the face";
    }
    // Without the petals it stays 6 points from the face.
    EXPECT_EQ(bubbleFrame(face(1300, 400), {200, 50}, b).right(), face(1300, 400).left() - 6);
}

TEST(Placement, PetalsFanAwayFromNearEdges) {
    const QRectF b = mainScreen.visible; // left 0, top 875
    struct Case {
        const char* what;
        QRectF face;
        Side side;
    } cases[] = {
        {"in the open: left and up", face(700, 400), {-1, -1}},
        {"centre 80 from the left edge: to the right", face(50, 400), {1, -1}},
        {"centre exactly 90 from the left: to the right", face(60, 400), {1, -1}},
        {"centre 80 below the top: downwards", face(700, 765), {-1, 1}},
        {"the top-left corner: right and down", face(10, 800), {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(petalsSide(c.face, b), c.side) << c.what;
    EXPECT_EQ(petalsOrigin(face(700, 400)), QPointF(730 - 88, 430 - 88));
}

TEST(Placement, PetalOffsetsAtTheDefaultSideAreThoseListed) {
    // From the face's centre, x to the right and y downwards: from straight above, turning left.
    const QPointF listed[] = {{14.3, -50.0}, {-21.6, -47.3}, {-47.1, -22.0}, {-50.1, 13.9}};
    for (int t = 0; t < 4; ++t) {
        const QPointF at = petalOffset(t, {-1, -1});
        EXPECT_NEAR(at.x(), listed[t].x(), 0.05) << t;
        EXPECT_NEAR(at.y(), listed[t].y(), 0.05) << t;
        EXPECT_NEAR(std::hypot(at.x(), at.y()), 52, 1e-9) << t;
        // The other sides mirror the arc.
        EXPECT_NEAR(petalOffset(t, {1, -1}).x(), -listed[t].x(), 0.05) << t;
        EXPECT_NEAR(petalOffset(t, {-1, 1}).y(), -listed[t].y(), 0.05) << t;
    }
}
