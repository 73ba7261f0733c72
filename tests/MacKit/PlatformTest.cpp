#include "Kernel/TuvelaError.h"
#include "MacKit/Platform.h"
#include "MacKit/fake/Desktop.h"
#include "MacKit/linux/Ledger.h"

#include <gtest/gtest.h>

using namespace tuvela;

namespace {

WindowInfo window(std::uint64_t id, std::int64_t pid, QString title) {
    WindowInfo w;
    w.id = id;
    w.pid = pid;
    w.title = std::move(title);
    w.frame = QRectF(0, 0, 100, 100);
    return w;
}

} // namespace

TEST(FakeDesktop, windowsComeToTheFrontAndCloseAsScripted) {
    auto desktop = std::make_shared<fake::Desktop>();
    Platform platform = Platform::fake(desktop);
    desktop->setWindows({window(1, 10, "Text"), window(2, 20, "Calc"), window(3, 10, "Text 2")});
    EXPECT_EQ(platform.windows->front()->id, 1u);
    EXPECT_EQ(platform.windows->programs(), QList<std::int64_t>({10, 20}));

    EXPECT_TRUE(platform.windows->activate(2));
    EXPECT_EQ(platform.windows->front()->id, 2u);
    EXPECT_EQ(platform.windows->windows().first().id, 2u);
    EXPECT_FALSE(platform.windows->activate(9));

    // A program that asks before closing keeps its window.
    desktop->onClose = [](std::uint64_t id) { return id != 2; };
    EXPECT_TRUE(platform.windows->close(2));
    EXPECT_TRUE(platform.windows->close(1));
    EXPECT_EQ(platform.windows->windows().size(), 2);
    EXPECT_EQ(desktop->closed(), QList<std::uint64_t>({2, 1}));
    EXPECT_FALSE(platform.windows->close(1));

    desktop->setFront(std::nullopt);
    EXPECT_FALSE(platform.windows->front());
}

TEST(NoDesktop, servesNothingAndSaysWhy) {
    Platform platform = Platform::none("no X display (DISPLAY is not set)");
    EXPECT_EQ(platform.unavailable, "no X display (DISPLAY is not set)");
    EXPECT_FALSE(platform.windows->front());
    EXPECT_TRUE(platform.capture->displays().isEmpty());
    EXPECT_FALSE(platform.events->pointer());
    EXPECT_TRUE(platform.clipboard->read().isEmpty());
    try {
        platform.capture->grab(DisplayInfo{1, QRectF(0, 0, 10, 10)}, QSize(10, 10));
        FAIL();
    } catch (const TuvelaError& error) {
        EXPECT_TRUE(error.message().contains("DISPLAY is not set"));
    }
}

TEST(Ledger, claimsOnlyWhatWePosted) {
    using Kind = x11::Ledger::Kind;
    x11::Ledger ledger;
    ledger.posted(Kind::keyDown, 37);
    ledger.posted(Kind::buttonDown, 1);
    ledger.posted(Kind::motion, 0);

    EXPECT_FALSE(ledger.claim(Kind::keyDown, 38));   // another key: the owner's
    EXPECT_FALSE(ledger.claim(Kind::buttonUp, 1));   // an up we never posted
    EXPECT_TRUE(ledger.claim(Kind::buttonDown, 1));
    EXPECT_FALSE(ledger.claim(Kind::buttonDown, 1)); // each entry once
    EXPECT_TRUE(ledger.claim(Kind::motion, 0));
    EXPECT_TRUE(ledger.claim(Kind::keyDown, 37));
}
