/*
 * Drives the watch through a table of press gaps on a manual clock and counts how often its
 * callback runs. The gap must be shorter than 600 ms: 500 ms stops, exactly 600 ms does not.
 */
#include "Tuvela/App/EscapeWatch.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace tuvela;
using namespace std::chrono_literals;

TEST(EscapeWatch, TwoEscapesWithinSixTenthsOfASecondStop) {
    struct Case {
        const char* name;
        // A press may close one pair and open the next: {300ms, 300ms} is three presses and two
        // stops.
        QList<Duration> gaps; // before each press after the first
        int stops;
    } cases[] = {
        {"one press", {}, 0},
        {"0.5 s apart", {500ms}, 1},
        {"0.7 s apart", {700ms}, 0},
        {"exactly 0.6 s apart", {600ms}, 0},
        {"a third soon after stops again", {300ms, 300ms}, 2},
        {"a slow first pair, then a quick one", {900ms, 200ms}, 1},
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<test::ManualClock>();
        int stops = 0;
        EscapeWatch watch(clock, [&] { ++stops; });
        watch.escaped();
        for (Duration gap : c.gaps) {
            clock->advance(gap);
            watch.escaped();
        }
        EXPECT_EQ(stops, c.stops) << c.name;
    }
}
