#include "Ink/Stroke.h"

#include "Jitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tuvela;
using tuvela::test::Scripted;
using tuvela::test::seeded;

namespace {

constexpr double pi = std::numbers::pi;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

TEST(Outline, NeedsThreePointsAndTapersToTheEnds) {
    EXPECT_TRUE(outline(Stroke{{{0, 0}, {10, 0}}, 6}, seeded(1)).isEmpty());

    // Phase 0: no wobble at the first point.
    const auto polygon = outline(Stroke{{{0, 0}, {10, 0}, {20, 0}}, 6}, Scripted{0});
    ASSERT_EQ(polygon.size(), 6);
    // Left points in order, then right points backwards.
    const double endWidth = distance(polygon[0], polygon[5]);
    const double middleWidth = distance(polygon[1], polygon[4]);
    EXPECT_GT(middleWidth, endWidth);
    // The ends keep about 0.54 of the pen: the taper never drops below its value at 0.02.
    const double taper = std::pow(std::sin(0.02 * pi), 0.45);
    EXPECT_NEAR(endWidth, 6 * (0.35 + 0.65 * taper), 1e-9);
    EXPECT_NEAR(endWidth / 6, 0.537, 0.002);
    // The normal is (-dy, dx): for a rightward line the left points lie below (y down).
    EXPECT_NEAR(polygon[0].y(), endWidth / 2, 1e-9);
    EXPECT_NEAR(polygon[0].x(), 0, 1e-9);
    // The middle: sin(9 * 0.5) wobble of 8 %, full taper.
    EXPECT_NEAR(middleWidth, 6 * (0.08 * std::sin(4.5) + 0.35 + 0.65), 1e-9);
}

TEST(Outline, PointWithCoincidingNeighboursStaysOnItself) {
    const auto polygon = outline(Stroke{{{5, 5}, {5, 5}, {30, 5}}, 8}, seeded(2));
    ASSERT_EQ(polygon.size(), 6);
    EXPECT_EQ(polygon[0], QPointF(5, 5));
    EXPECT_EQ(polygon[5], QPointF(5, 5));
    EXPECT_TRUE(std::isfinite(polygon[1].y()));
}

TEST(Stroke, EachGeneratorDrawsItsOwnJitter) {
    struct Case {
        const char* name;
        std::function<void(const Random&)> call;
        std::vector<std::pair<double, double>> draws;
    };
    const QRectF rect(100, 100, 200, 60);
    const std::vector<Case> cases = {
        {"outline", [&](const Random& r) { outline(Stroke::curve({0, 0}, {1, 1}, {2, 2}, {3, 3}, 6), r); }, {{0, 6}}},
        {"circle", [&](const Random& r) { Stroke::circle(rect, r); }, {{-2.5, -1.9}, {0, 6}}},
        {"underline", [&](const Random& r) { Stroke::underline(rect, r); }, {{0, 3}}},
        {"frame", [&](const Random& r) { Stroke::frame(rect, r); }, {{0, 6}}},
    };
    for (const auto& c : cases) {
        Scripted script{};
        c.call(script);
        EXPECT_EQ(*script.asked, c.draws) << c.name;
    }
}

TEST(Stroke, CircleRingsTheRectangleWithItsWobble) {
    struct Case {
        QRectF rect;
        double amplitude;
    };
    for (const Case& c : {Case{{10, 10, 2, 2}, 0.035}, Case{{50, 80, 400, 100}, 0.025}, Case{{0, 0, 100, 100}, 0.035}}) {
        const double start = -2.2, phase = 1.0;
        const Stroke stroke = Stroke::circle(c.rect, Scripted{start, phase});
        ASSERT_EQ(stroke.points.size(), 91);
        EXPECT_EQ(stroke.width, 6);
        const double rx = c.rect.width() / 2;
        // Read the wobble back from a point where the cosine and the sine are not small.
        for (int i : {10, 37, 70}) {
            const double t = i / 90.0;
            const double theta = start + t * (2 * pi + 0.55);
            const double k = (stroke.points[i].x() - c.rect.center().x()) / (std::cos(theta) * rx);
            const double amplitude = (k - 1 - 0.07 * (t - 0.5)) / std::sin(phase + 2 * theta);
            EXPECT_NEAR(amplitude, c.amplitude, 1e-9) << i;
            const double y = c.rect.center().y() + std::sin(theta) * c.rect.height() / 2 * k + 0.02 * rx * std::cos(theta);
            EXPECT_NEAR(stroke.points[i].y(), y, 1e-9);
        }
    }
    // Starts at the upper left and runs clockwise on the screen (y down): next point further right.
    const Stroke ring = Stroke::circle({0, 0, 200, 100}, Scripted{-2.2, 0});
    EXPECT_LT(ring.points[0].x(), 100);
    EXPECT_LT(ring.points[0].y(), 50);
    EXPECT_GT(ring.points[1].x(), ring.points[0].x());

    const QRectF rect(0, 0, 300, 200);
    EXPECT_NE(Stroke::circle(rect), Stroke::circle(rect));
    EXPECT_EQ(Stroke::circle(rect, seeded(7)), Stroke::circle(rect, seeded(7)));
}

TEST(Stroke, CurveIsTheCubicThroughItsControls) {
    const QPointF a(0, 0), b(30, 90), c(60, -30), d(100, 40);
    const Stroke stroke = Stroke::curve(a, b, c, d, 4.5);
    ASSERT_EQ(stroke.points.size(), 41);
    EXPECT_EQ(stroke.width, 4.5);
    EXPECT_EQ(stroke.points.first(), a);
    EXPECT_EQ(stroke.points.last(), d);
    const QPointF half = (a + b * 3 + c * 3 + d) / 8;
    EXPECT_NEAR(stroke.points[20].x(), half.x(), 1e-9);
    EXPECT_NEAR(stroke.points[20].y(), half.y(), 1e-9);
    EXPECT_EQ(Stroke::curve(a, b, c, d, 4.5), stroke);
}

TEST(Stroke, FreeLinePassesThroughItsPoints) {
    EXPECT_EQ(Stroke::free({{3, 4}}, 7).points, QList<QPointF>({{3, 4}}));
    EXPECT_EQ(Stroke::free({{0, 0}, {16, 0}}, 7).points.size(), 8 + 1);
    EXPECT_EQ(Stroke::free({{0, 0}, {800, 0}}, 7).points.size(), 40 + 1);
    EXPECT_EQ(Stroke::free({{0, 0}, {100, 0}}, 7).points.size(), 12 + 1);

    const QList<QPointF> through = {{0, 0}, {100, 50}, {180, -20}, {300, 10}};
    const Stroke stroke = Stroke::free(through, 7);
    EXPECT_EQ(stroke.width, 7);
    // Each segment begins at its own point: 13 + 13 + 15 steps and the last point.
    ASSERT_EQ(stroke.points.size(), 13 + 13 + 15 + 1);
    EXPECT_EQ(stroke.points[0], through[0]);
    EXPECT_EQ(stroke.points[13], through[1]);
    EXPECT_EQ(stroke.points[26], through[2]);
    EXPECT_EQ(stroke.points.last(), through[3]);
}

TEST(Stroke, BracketStandsBesideTheRectangleOpeningTowardsIt) {
    const QRectF rect(200, 100, 120, 40);
    struct Case {
        double side;
        double x0;
        double tipX;
    };
    // Height 40: depth 0.06 * 40 + 12 = 14.4, curl 10.
    for (const Case& c : {Case{-1, 192, 192 - 14.4}, Case{1, 328, 328 + 14.4}}) {
        const auto strokes = Stroke::bracket(rect, c.side);
        ASSERT_EQ(strokes.size(), 2);
        const Stroke& upper = strokes[0];
        const Stroke& lower = strokes[1];
        ASSERT_EQ(upper.points.size(), 81);
        ASSERT_EQ(lower.points.size(), 81);
        EXPECT_EQ(upper.width, 6);
        EXPECT_EQ(upper.points.first(), QPointF(c.x0, 100));
        EXPECT_EQ(lower.points.first(), QPointF(c.x0, 140));
        EXPECT_NEAR(upper.points.last().x(), c.tipX, 1e-9);
        EXPECT_NEAR(upper.points.last().y(), 120, 1e-9);
        EXPECT_NEAR(lower.points.last().x(), c.tipX, 1e-9);
        // The curl ends where the two curves join.
        EXPECT_NEAR(upper.points[40].x(), c.x0 + c.side * 7.2, 1e-9);
        EXPECT_NEAR(upper.points[40].y(), 110, 1e-9);
        EXPECT_NEAR(lower.points[40].y(), 130, 1e-9);
    }
    // The depth is capped at 26.
    EXPECT_NEAR(Stroke::bracket({0, 0, 10, 500}, 1)[0].points.last().x(), 10 + 8 + 26, 1e-9);
}

TEST(Stroke, UnderlineSagsUnderTheRectangle) {
    EXPECT_EQ(Stroke::underline({0, 0, 80, 20}, seeded(3)).points.size(), 21);
    const QRectF rect(100, 200, 400, 30);
    const double phase = 1.5;
    const Stroke stroke = Stroke::underline(rect, Scripted{phase});
    ASSERT_EQ(stroke.points.size(), 51);
    EXPECT_EQ(stroke.width, 6);
    EXPECT_NEAR(stroke.points.first().x(), 96, 1e-9);
    EXPECT_NEAR(stroke.points.first().y(), 235 + 1.3 * std::sin(phase), 1e-9);
    EXPECT_NEAR(stroke.points.last().x(), 504, 1e-9);
    EXPECT_NEAR(stroke.points.last().y(), 235 + 1.3 * std::sin(phase + 7) - 2, 1e-9);
    // The sag is capped at 5 for a wide line.
    EXPECT_NEAR(stroke.points[25].y(), 235 + 5 + 1.3 * std::sin(phase + 3.5) - 1, 1e-9);
    // A narrow one sags by 0.012 * width + 2.
    const Stroke narrow = Stroke::underline({0, 0, 100, 10}, Scripted{0});
    EXPECT_NEAR(narrow.points[10].y(), 15 + 3.2 + 1.3 * std::sin(3.5) - 1, 1e-9);
}

TEST(Stroke, FrameRoundsItsCornersAndOvershoots) {
    struct Case {
        QRectF rect;
        double radius;
    };
    for (const Case& c : {Case{{10, 20, 30, 300}, 10}, Case{{0, 0, 300, 300}, 14}, Case{{0, 0, 12, 12}, 4}}) {
        const Stroke stroke = Stroke::frame(c.rect, seeded(5));
        EXPECT_EQ(stroke.width, 5.5);
        EXPECT_EQ(stroke.points.first(), QPointF(c.rect.left() + c.radius, c.rect.top()));
        EXPECT_EQ(stroke.points.last(), QPointF(c.rect.left() + c.radius + 16, c.rect.top() - 2));
    }
    // 300 x 300: each side 272 long in 19 steps (20 points), seven points per corner, one end point.
    const double phase = pi / 2 - 0.45;
    const Stroke stroke = Stroke::frame({0, 0, 300, 300}, Scripted{phase});
    ASSERT_EQ(stroke.points.size(), 4 * 20 + 4 * 7 + 1);
    // Point 9 of the top side: pushed along y by 1.6 sin(9/19 pi) sin(phase + 0.05 * 9).
    EXPECT_NEAR(stroke.points[9].y(), 1.6 * std::sin(9 * pi / 19), 1e-9);
    EXPECT_NEAR(stroke.points[9].x(), 14 + 272.0 * 9 / 19, 1e-9);
    // The first corner, clockwise around (286, 14).
    EXPECT_NEAR(stroke.points[20].x(), 286 + 14 * std::sin(pi / 16), 1e-9);
    EXPECT_NEAR(stroke.points[20].y(), 14 - 14 * std::cos(pi / 16), 1e-9);
    // The right side runs down and is pushed along x.
    EXPECT_NEAR(stroke.points[27].y(), 14, 1e-9);
    EXPECT_NEAR(stroke.points[27].x(), 300, 1e-9);
    EXPECT_NEAR(stroke.points[28].y(), 14 + 272.0 / 19, 1e-9);
    EXPECT_NE(stroke.points[28].x(), 300);
    EXPECT_NEAR(stroke.points[28].x(), 300, 1.6);
}
