#include "MacKit/Platform.h"
#include "Tuvela/Core/Rig.h"
#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Opener.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"
#include "Tuvela/SettingsWindow/WorkPage.h"

#include "support/Printers.h"
#include "support/Tasks.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// A real click, through XTest, in the middle of a widget on the screen.
void click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    auto events = Platform::linux().events;
    events->move(at);
    events->button(Button::left, true, at, 1);
    events->button(Button::left, false, at, 1);
}

ui::Tile* card(SettingsWindow& window, const QString& id) {
    for (ui::Tile* tile : window.work()->brains->tiles())
        if (tile->card().id == id)
            return tile;
    return nullptr;
}

// Waits until the window manager has placed the widget: where it is once it stays.
bool placed(QWidget* widget) {
    return test::spinUntil([&] {
        const QPoint before = widget->mapToGlobal(QPoint());
        QTest::qWait(50);
        return widget->mapToGlobal(QPoint()) == before;
    });
}

// The window on the desktop's X server takes a real click on a card: the choice is written.
TEST(ClicksOnTheDesktop, ACardClickedThroughXTestWritesTheChoice) {
    if (qEnvironmentVariableIsEmpty("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    Settings settings;
    SettingsLinks links;
    links.settings = [&] { return settings; };
    links.write = [&](const Settings& s) { settings = s; };
    links.key = [](const QString&) { return QString(); };
    links.keysTrouble = [] { return QString(); };
    links.signIn = [](BrainKind) -> QCoro::Task<bool> { co_return false; };
    SettingsWindow window(links);
    window.select(SettingsTab::work);
    window.show();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ui::Tile* claude = card(window, "claude");
    ASSERT_NE(claude, nullptr);
    ASSERT_TRUE(placed(claude));
    click(claude);
    ASSERT_TRUE(test::spinUntil([&] { return settings.brain == BrainKind::claude; }, 10000));
    EXPECT_TRUE(claude->isOn());
}

// The application's window, opened for the controller on the work tab: a real click on another
// brain's card is saved, and the controller ends the brain that was working.
TEST(ClicksOnTheDesktop, ACardClickedInTheControllersWindowChangesTheBrain) {
    if (qEnvironmentVariableIsEmpty("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    test::Rig rig;
    rig.make();
    rig.listen();
    ASSERT_TRUE(test::spinUntil([&] { return rig.conductor().brain() != nullptr; }));
    const auto brain = rig.brains.back();
    SettingsOpener opener(rig.c());
    opener.open(SettingsTab::work);
    SettingsWindow& window = *opener.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.tab(), SettingsTab::work);
    ui::Tile* claude = card(window, "claude");
    ASSERT_NE(claude, nullptr);
    ASSERT_TRUE(placed(claude));
    click(claude);
    ASSERT_TRUE(test::spinUntil([&] { return rig.c().settings().brain == BrainKind::claude; }, 10000));
    EXPECT_EQ(Settings::load(*rig.defaults).brain, BrainKind::claude);
    EXPECT_TRUE(test::spinUntil([&] { return brain->stops > 0; }));
    EXPECT_TRUE(test::spinUntil([&] { return rig.orders.size() > 1 && rig.orders.back().kind == BrainKind::claude; }))
        << "the next brain is the chosen one";
    EXPECT_TRUE(claude->isOn());
}

} // namespace
} // namespace tuvela
