#include "Hands/Reach.h"

#include "Assistant/CommandParser.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// A brain that writes thousandths has its numbers scaled to the 1366 by 768 picture of a
// 1920 by 1080 display, as the agent does; huge numbers become infinite on the way.
TEST(Reach, PlacesFarOutsideEveryDisplayAreRefused) {
    Shot shot;
    shot.display = QRectF(0, 0, 1920, 1080);
    shot.scale = 1366.0 / 1920.0;
    const QList<DisplayInfo> displays = {{1, QRectF(0, 0, 1920, 1080)}, {2, QRectF(1920, 0, 1280, 1024)}};
    struct Case {
        const char* line;
        bool refused;
    } cases[] = {
        {"click 500 500", false},
        {"click 12", false},
        {"click 1e308 1e308", true},
        {"click -1e308 5", true},
        {"click 1100 500", false},   // on the second display
        {"click 3000 500", false},   // past both, but within their extent again
        {"click 20000 500", true},
        {"frame 100 100 1e308 40 \"x\"", true},
        {"frame 900 700 300 200 \"past the edge\"", false},
        {"draw 10 10 20 20 1e308 30 40 40", true},
        {"draw 10 10 20 20 30 30", false},
        {"scroll down 5 1e308 1e308", true},
        {"scroll down 5", false},
        {"bracket 3 7", false},
        {"type \"1e308\"", false},
    };
    for (const Case& c : cases) {
        const auto parsed = CommandParser::parse(QString::fromUtf8(c.line));
        ASSERT_TRUE(parsed) << c.line;
        const Command command = parsed->scaled(1366.0 / 1000, 768.0 / 1000);
        const auto refusal = Reach::refusal(command, shot, displays);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.line;
        if (refusal) {
            EXPECT_TRUE(refusal->startsWith("failed: ")) << c.line;
        }
    }
}

} // namespace
} // namespace tuvela
