#include "MacKit/FrontWatch.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "support/Tasks.h"

#include <QElapsedTimer>
#include <QThread>

namespace tuvela::test {
namespace {

// Another program coming to the front is told with its process id, on the main thread.
TEST(FrontWatchDesktop, AnotherProgramComingToTheFrontIsTold) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto watch = FrontWatch::x11();
    QList<std::int64_t> told;
    const Qt::HANDLE main = QThread::currentThreadId();
    bool onMain = true;
    watch->start([&](std::int64_t pid) {
        told << pid;
        onMain = onMain && QThread::currentThreadId() == main;
    });
    StandIn editor("mousepad");
    std::optional<WindowInfo> window;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const WindowInfo& w : platform.windows->windows())
                if (w.pid == editor.pid())
                    window = w;
            return window.has_value();
        },
        15000));
    // Asked again until it holds: the window manager turns an activation away while another
    // test's menu holds the pointer on this shared desktop.
    QElapsedTimer asked;
    EXPECT_TRUE(spinUntil(
        [&] {
            if (!told.contains(editor.pid()) && (!asked.isValid() || asked.elapsed() > 250)) {
                platform.windows->activate(window->id);
                asked.start();
            }
            return told.contains(editor.pid());
        },
        10000))
        << told.size();
    EXPECT_TRUE(onMain);
}

} // namespace
} // namespace tuvela::test
