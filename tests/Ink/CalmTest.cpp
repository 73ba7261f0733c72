#include "Ink/Calm.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tuvela;

namespace {

// 1280 x 800 points: every cell is 10 x 10.
const QRectF display(0, 0, 1280, 800);

QByteArray thumbnail(const std::function<int(int c, int r)>& grey) {
    QByteArray bytes(Calm::columns * Calm::rows, 0);
    for (int r = 0; r < Calm::rows; ++r)
        for (int c = 0; c < Calm::columns; ++c)
            bytes[r * Calm::columns + c] = char(grey(c, r));
    return bytes;
}

const QByteArray grey = thumbnail([](int, int) { return 128; });

} // namespace

TEST(CalmPlace, FallsBackToTheCentreWithoutAThumbnail) {
    for (const QByteArray& bad : {QByteArray(), QByteArray(128 * 79, 'x')})
        EXPECT_EQ(Calm::place({300, 100}, display, bad), QRectF(490, 400, 300, 100));
    const QRectF offset(100, 50, 1000, 600);
    EXPECT_EQ(Calm::place({200, 80}, offset, {}), QRectF(500, 350, 200, 80));
}

TEST(CalmPlace, ClampsTheSizeToTheDisplay) {
    const QRectF placed = Calm::place({5000, 5000}, display, grey);
    EXPECT_EQ(placed.size(), QSizeF(1240, 710));
    EXPECT_EQ(Calm::place({5000, 5000}, display, {}).size(), QSizeF(1240, 710));
}

TEST(CalmPlace, QuietScreenIsDecidedByDistanceAlone) {
    // 200 x 100 is a block of 21 x 11 cells; the block centred nearest (640, 400) starts at
    // column 53 (centre 635) and row 34 (centre 395); the answer is half a cell inside it.
    EXPECT_EQ(Calm::place({200, 100}, display, grey), QRectF(535, 345, 200, 100));
    // The same on a display that does not start at the origin.
    EXPECT_EQ(Calm::place({200, 100}, display.translated(1280, 0), grey), QRectF(1815, 345, 200, 100));
    // Near a rectangle in the top-left area.
    const QRectF near = Calm::place({200, 100}, display, grey, {}, QRectF(0, 0, 200, 100));
    EXPECT_EQ(near, QRectF(15, 45, 200, 100));
}

TEST(CalmPlace, EqualScoresKeepTheFirstCandidate) {
    // A target exactly between the blocks at columns 53 and 55 and rows 34 and 36.
    EXPECT_EQ(Calm::place({200, 100}, display, grey, {}, QRectF(640, 400, 10, 10)), QRectF(535, 345, 200, 100));
}

TEST(CalmPlace, WeighsDistanceAgainstBusyness) {
    // A faint checkerboard (busyness 2 per cell) with a perfectly quiet patch in the top left.
    const QByteArray screen = thumbnail([](int c, int r) { return c < 40 && r < 30 ? 100 : 100 + (c + r) % 2; });
    // Without a near rectangle distance weighs 1.2: the quiet patch far from the centre wins.
    const QRectF quiet = Calm::place({100, 50}, display, screen);
    EXPECT_LT(quiet.right(), 400);
    EXPECT_LT(quiet.bottom(), 300);
    // With one (at the same centre) it weighs 10: the busy place near the centre wins.
    const QRectF near = Calm::place({100, 50}, display, screen, {}, QRectF(600, 380, 80, 40));
    EXPECT_NEAR(near.center().x(), 640, 20);
    EXPECT_NEAR(near.center().y(), 400, 20);
}

TEST(CalmPlace, KeepsAwayFromMarks) {
    const QRectF mark(500, 300, 300, 200);
    const QRectF placed = Calm::place({200, 100}, display, grey, {mark});
    EXPECT_FALSE(placed.intersects(mark.adjusted(-24, -24, 24, 24)));
    // Marks covering every candidate: the first one, column 1 and row 4.
    EXPECT_EQ(Calm::place({200, 100}, display, grey, {display}), QRectF(15, 45, 200, 100));
}

TEST(CalmTone, ReadsLightAndBusyInsideTheRectangle) {
    // Left half black, right half white.
    const QByteArray halves = thumbnail([](int c, int) { return c < 64 ? 0 : 255; });
    struct Case {
        QRectF rect;
        double light;
        double busy;
    };
    const Case cases[] = {
        {{100, 100, 200, 200}, 0, 0},
        {{700, 0, 500, 800}, 1, 0},
        // Two cells across the border: one difference of 255 over two cells.
        {{630, 0, 19, 9}, 0.5, 127.5},
        // Up to the border but not across: the edge itself is not counted.
        {{600, 0, 39, 800}, 0, 0},
        // Far outside: clamped to the nearest edge cell.
        {{-500, 2000, 100, 100}, 0, 0},
        {{5000, -300, 100, 10}, 1, 0},
    };
    for (const Case& c : cases) {
        const Calm::Tone tone = Calm::tone(c.rect, display, halves);
        EXPECT_DOUBLE_EQ(tone.light, c.light) << c.rect.x();
        EXPECT_DOUBLE_EQ(tone.busy, c.busy) << c.rect.x();
    }
    // A checkerboard of 0 and 255 is as busy as it gets inside.
    const QByteArray board = thumbnail([](int c, int r) { return (c + r) % 2 ? 255 : 0; });
    const Calm::Tone tone = Calm::tone({0, 0, 19, 19}, display, board);
    EXPECT_DOUBLE_EQ(tone.light, 0.5);
    EXPECT_DOUBLE_EQ(tone.busy, 255.0 * 4 / 4);
}

TEST(CalmTone, WithoutAThumbnailIsDarkAndBusy) {
    const Calm::Tone tone = Calm::tone({0, 0, 100, 100}, display, {});
    EXPECT_EQ(tone.light, 0);
    EXPECT_EQ(tone.busy, 99);
}

TEST(Calm, DegenerateInputAnswersSomething) {
    const QRectF empty(0, 0, 0, 0);
    const QRectF placed = Calm::place({100, 100}, empty, grey);
    EXPECT_TRUE(std::isfinite(placed.x()) && std::isfinite(placed.width()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QRectF odd = Calm::place({nan, 100}, display, grey, {QRectF(nan, 0, 10, 10)}, QRectF(nan, nan, 1, 1));
    EXPECT_TRUE(std::isfinite(odd.x()) && std::isfinite(odd.y()));
    const Calm::Tone tone = Calm::tone(QRectF(nan, 0, 10, 10), empty, grey);
    EXPECT_TRUE(std::isfinite(tone.light) && std::isfinite(tone.busy));
}
