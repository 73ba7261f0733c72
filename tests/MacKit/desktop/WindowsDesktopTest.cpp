/*
 * Drives the platform's window backend against two running programs, then checks what it reports
 * when no display is set. The first test waits for both windows, raises one, then raises the other
 * and closes it, so each step starts from the state the last one left.
 */
#include "MacKit/desktop/Desktop.h"

#include "MacKit/Platform.h"
#include "support/Tasks.h"

#include <QGuiApplication>

using namespace tuvela;
using namespace tuvela::test;

namespace {

// Gives a copy of the first listed window of the process, from a fresh listing on each call;
// nullopt means not shown yet or already gone.
std::optional<WindowInfo> windowOf(Windows& windows, qint64 pid) {
    for (const auto& window : windows.windows())
        if (window.pid == pid)
            return window;
    return std::nullopt;
}

} // namespace

TEST(WindowsDesktop, listsActivatesAndClosesTheStandIns) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto& windows = *platform.windows;

    StandIn text("mousepad");
    StandIn calculator("galculator");
    ASSERT_TRUE(spinUntil([&] { return windowOf(windows, text.pid()) && windowOf(windows, calculator.pid()); }, 15000));

    // Dereferencing is sound because the wait above has already found both windows.
    auto mousepad = *windowOf(windows, text.pid());
    EXPECT_EQ(mousepad.instance, "mousepad");
    EXPECT_GT(mousepad.frame.width(), 100);
    EXPECT_TRUE(windows.programs().contains(text.pid()));
    EXPECT_TRUE(windows.programs().contains(calculator.pid()));

    ASSERT_TRUE(windows.activate(mousepad.id));
    ASSERT_TRUE(spinUntil([&] { auto f = windows.front(); return f && f->id == mousepad.id; }, 5000));
    // Front first among the programs (the tray host's panel stays above them all).
    for (const WindowInfo& window : windows.windows())
        if (window.pid == text.pid() || window.pid == calculator.pid()) {
            // Only the first of the two programs' windows met in the list is compared, then the
            // loop ends.
            EXPECT_EQ(window.id, mousepad.id);
            break;
        }

    auto calc = *windowOf(windows, calculator.pid());
    ASSERT_TRUE(windows.activate(calc.id));
    ASSERT_TRUE(spinUntil([&] { auto f = windows.front(); return f && f->pid == calculator.pid(); }, 5000));

    // A polite close of a program with nothing to save ends it.
    ASSERT_TRUE(windows.close(calc.id));
    EXPECT_TRUE(calculator.process().waitForFinished(5000));
    // Checked after the process has ended, so its id and window id are both stale here.
    EXPECT_FALSE(windowOf(windows, calculator.pid()));
    EXPECT_FALSE(windows.activate(calc.id));
}

TEST(WindowsDesktop, withoutADisplayTheBackendSaysWhy) {
    QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    Platform platform = Platform::linux();
    // The environment is shared by the whole process, so DISPLAY is put back before the checks,
    // once the platform has been built without it.
    qputenv("DISPLAY", saved);
    EXPECT_EQ(platform.unavailable, "no X display (DISPLAY is not set)");
    EXPECT_FALSE(platform.windows->front());
    EXPECT_THROW(platform.capture->grab(DisplayInfo{}, QSize(10, 10)), std::exception);
}
