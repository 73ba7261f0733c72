#include "Hands/Mac.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QRegularExpression>

using namespace tuvela;
using namespace tuvela::test;

// The body on the real desktop: what it sees of mousepad and its text commands there.
TEST(MacDesktop, ObservesAndWritesInMousepad) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                     clock, MacTiming{}, QStringList());

    StandIn text("mousepad");
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == text.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    return front && front->pid == text.pid();
                }
            return false;
        },
        15000));
    // The window is read once its text field is there (the program builds it in its own time).
    Observation seen;
    ASSERT_TRUE(spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains(" field ");
    }, 20000)) << seen.state.toStdString();
    EXPECT_TRUE(seen.state.startsWith("[front] Mousepad, window \"")) << seen.state.toStdString();
    EXPECT_TRUE(seen.state.contains("[elements]\n")) << seen.state.toStdString();
    EXPECT_TRUE(seen.jpeg.has_value());
    EXPECT_TRUE(seen.state.contains(QRegularExpression("\\n\\[running\\] [^\\n]*Mousepad[^\\n]*$")))
        << seen.state.toStdString();

    Command type = Command::Type{"hello world", std::nullopt};
    EXPECT_EQ(run(mac->perform(type)), "ok, the text is in the field");
    Command replace = Command::Replace{"world", "there"};
    EXPECT_EQ(run(mac->perform(replace)), "ok, replaced");
    QString written = run(mac->writeNow("again"));
    EXPECT_EQ(written, "ok, written");
    Observation after = run(mac->observe(true));
    EXPECT_TRUE(after.state.contains("value=\"hello there again\"")) << after.state.toStdString();
    Command press = Command::Press{"cmd+a"};
    EXPECT_EQ(run(mac->perform(press)), "pressed");
    Command wait = Command::Wait{1000};
    EXPECT_FALSE(run(mac->perform(wait)).startsWith("failed"));
    Command shell = Command::Run{"echo $((6*7))"};
    EXPECT_EQ(run(mac->perform(shell)), "exit 0\n42");
}

// A window that gives the reader no name of its own is observed with the name its title bar
// shows (a Qt window without a title: the title bar shows the program's name).
TEST(MacDesktop, AWindowWithoutItsOwnNameHasItsTitleBarsName) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                     clock, MacTiming{}, QStringList());
    StandIn window(TUVELA_AX_QT_WINDOW, {"--untitled"});
    QString title;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == window.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    title = front ? front->title : QString();
                    return front && front->pid == window.pid();
                }
            return false;
        },
        15000));
    ASSERT_FALSE(title.isEmpty());
    Observation seen;
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains("button \"Sign in\"");
    }, 15000);
    EXPECT_TRUE(seen.state.contains(", window \"" + title + "\"\n")) << title.toStdString() << "\n"
                                                                      << seen.state.toStdString();
}

// A Qt Widgets editor (featherpad) marks its current tab focused as well as its text: the body
// types into the text, sees it there, and shows what is selected in it.
TEST(MacDesktop, TypesAndSelectsInFeatherpad) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                     clock, MacTiming{}, QStringList());
    StandIn editor("featherpad");
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == editor.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    return front && front->pid == editor.pid();
                }
            return false;
        },
        15000));
    Observation seen;
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains(" focused");
    }, 15000);
    Command type = Command::Type{"hello world", std::nullopt};
    EXPECT_EQ(run(mac->perform(type)), "ok, the text is in the field") << seen.state.toStdString();
    Command all = Command::Press{"cmd+a"};
    EXPECT_EQ(run(mac->perform(all)), "pressed");
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains("[selected] \"hello world\"");
    }, 15000);
    EXPECT_TRUE(seen.state.contains("[selected] \"hello world\"")) << seen.state.toStdString();
}
