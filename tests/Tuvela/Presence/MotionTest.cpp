/*
 * Samples the motion curves at chosen times, in seconds, and checks their shape and their ends.
 * Springs and Bezier eases turn elapsed time into progress from 0 to 1, and a Tween runs such a
 * curve between two values after an optional delay.
 */
#include "Tuvela/Presence/Motion.h"

#include <gtest/gtest.h>

using namespace tuvela;

TEST(Motion, SpringsStartAtRestOvershootWhenLightlyDampedAndSettle) {
    struct Case {
        Spring spring;
        bool overshoots;
    } cases[] = {
        {{0.32, 0.48}, true}, // the petals coming out
        {{0.28, 0.4}, true},  // the face springing back
        {{0.5, 1.0}, false},  // critically damped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spring.progress(0), 0);
        double most = 0, last = 0;
        bool rising = true;
        // Only the first 0.05 s must rise steadily, since a lightly damped spring later swings
        // back. The longer loop below looks for the peak over 3 s.
        for (double t = 0.001; t < 0.05; t += 0.001) {
            const double p = c.spring.progress(t);
            rising = rising && p >= last;
            last = p;
        }
        for (double t = 0; t < 3; t += 0.002)
            most = std::max(most, c.spring.progress(t));
        EXPECT_TRUE(rising) << c.spring.response << ": it leaves gently, from rest";
        // The margin of 0.001 matches the tolerance for being settled, so rounding near 1 is not
        // taken for overshoot.
        EXPECT_EQ(most > 1.001, c.overshoots) << c.spring.response;
        const double end = c.spring.settles();
        EXPECT_GT(end, c.spring.response / 2);
        EXPECT_LT(end, 2.0);
        for (double t = end; t < end + 1; t += 0.01)
            EXPECT_NEAR(c.spring.progress(t), 1, 0.001) << c.spring.response << " at " << t;
    }
}

TEST(Motion, EaseCurvesRunFromZeroToOneInTheirTime) {
    const Bezier in = Bezier::easeIn(0.15), out = Bezier::easeOut(0.1);
    EXPECT_EQ(in.progress(0), 0);
    EXPECT_EQ(in.progress(0.15), 1);
    EXPECT_EQ(out.progress(0.1), 1);
    EXPECT_LT(in.progress(0.075), 0.4) << "ease-in starts slowly";
    EXPECT_GT(out.progress(0.05), 0.6) << "ease-out starts quickly";
    double last = 0;
    for (double t = 0; t <= 0.15; t += 0.005) {
        EXPECT_GE(in.progress(t), last);
        last = in.progress(t);
    }
}

TEST(Motion, ATweenWaitsForItsDelayAndTurnsBackFromWhereItIs) {
    // The spring starts at 10.0 + 0.14 = 10.14, so 10.1 is still in the delay and 10.3 is 0.16 s
    // into the motion.
    const Tween out = Tween::still(0).toward(1, 10.0, Spring{0.32, 0.48}, 0.14);
    EXPECT_EQ(out.at(10.1), 0) << "still in its delay";
    EXPECT_GT(out.at(10.3), 0.3);
    EXPECT_FALSE(out.done(10.3));
    EXPECT_TRUE(out.done(10.14 + Spring{0.32, 0.48}.settles()));
    EXPECT_EQ(out.at(20), 1);
    // Folding half-way out starts from there.
    const double here = out.at(10.2);
    // Turning back at 10.2 takes the value reached by then as the new start, so nothing jumps.
    const Tween in = out.toward(0, 10.2, Bezier::easeIn(0.15));
    EXPECT_DOUBLE_EQ(in.at(10.2), here);
    EXPECT_EQ(in.at(10.35), 0);
}
