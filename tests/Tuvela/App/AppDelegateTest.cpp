#include "MacKit/fake/FakeHotKey.h"
#include "Tuvela/App/AppDelegate.h"
#include "Tuvela/Core/Rig.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;
using Phase = Conductor::Phase;

namespace {

constexpr unsigned alt = 8, control = 4;

struct Delegated {
    Rig rig;
    std::shared_ptr<fake::FakeHotKey> keys = std::make_shared<fake::FakeHotKey>();
    std::unique_ptr<AppDelegate> app;

    void launch() {
        rig.make();
        app = std::make_unique<AppDelegate>(rig.c(), *rig.log, keys, rig.clock);
        app->launch(false);
    }
    void escape() {
        OwnerEvent event;
        event.kind = OwnerEventKind::keyDown;
        event.key = 0xff1b;
        rig.stage.desktop->owner(event);
    }
};

} // namespace

TEST(AppDelegate, TheHotKeyTogglesListeningAndFollowsItsSetting) {
    Delegated d;
    d.launch();
    EXPECT_EQ(d.keys->grabbed, int(alt));

    ASSERT_TRUE(d.keys->press(alt));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::listening; }));
    ASSERT_TRUE(d.keys->press(alt));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::off; }));

    // A new combination releases the old one at once.
    d.rig.change([](Settings& s) { s.hotKey = HotKey::control; });
    EXPECT_EQ(d.keys->grabbed, int(control));
    EXPECT_FALSE(d.keys->press(alt));
    EXPECT_TRUE(d.keys->press(control));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::listening; }));
}

TEST(AppDelegate, AGrabThatFailsIsToldAndLogged) {
    Delegated d;
    d.keys->taken = {alt};
    d.launch();
    EXPECT_EQ(d.keys->grabbed, -1);
    ASSERT_FALSE(d.rig.answers.isEmpty());
    EXPECT_TRUE(d.rig.answers.last().first.startsWith("Не вдалося зайняти клавіші Alt+Пробіл"))
        << d.rig.answers.last().first.toStdString();
    bool logged = false;
    for (const QString& line : d.rig.logLines())
        logged = logged || line.startsWith("hot key option not grabbed");
    EXPECT_TRUE(logged) << d.rig.logLines().join('\n').toStdString();

    // Another combination that is free makes it work again, silently.
    const int told = d.rig.answers.size();
    d.rig.change([](Settings& s) { s.hotKey = HotKey::control; });
    EXPECT_EQ(d.keys->grabbed, int(control));
    EXPECT_EQ(d.rig.answers.size(), told);
}

TEST(AppDelegate, TwoQuickEscapesStopTheWorkAndListeningStays) {
    Delegated d;
    d.rig.brainAnswers = {QStringLiteral("wait 60000"), QStringLiteral("done \"Друге\"")};
    d.launch();
    d.rig.listen();
    d.rig.conductor().submit(QStringLiteral("зроби щось довге"));
    ASSERT_TRUE(spinUntil([&] { return d.rig.logLines().contains("acting: wait 10000"); }));
    d.escape();
    d.rig.clock->advance(500ms);
    d.escape();
    ASSERT_TRUE(spinUntil([&] { return d.rig.conductor().message() == "Зупинився"; }))
        << d.rig.conductor().message().toStdString();
    EXPECT_FALSE(d.rig.conductor().isWorking());
    EXPECT_NE(d.rig.phase(), Phase::off);

    // The body's wait ended with the work: the next request is not held up behind it.
    d.rig.conductor().submit(QStringLiteral("а тепер друге"));
    EXPECT_TRUE(spinUntil([&] { return d.rig.conductor().message() == "Друге"; }))
        << d.rig.conductor().message().toStdString() << d.rig.logLines().join('\n').toStdString();
}

TEST(AppDelegate, TheMenuIsBuiltFromTheStateAtEachOpening) {
    Delegated d;
    d.launch();
    auto titles = [&] {
        std::unique_ptr<QMenu> menu(d.app->menu());
        QStringList out;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                out << action->text();
        return out;
    };
    EXPECT_EQ(titles().first(), "Увімкнути (Alt+Пробіл)");
    d.rig.listen();
    EXPECT_EQ(titles().first(), "Вимкнути (Alt+Пробіл)");
    d.rig.c().took(Tokens{1000, 0, 500}, QStringLiteral("gpt"));
    EXPECT_TRUE(titles().contains("Сьогодні 1,5 тис токенів")) << titles().join('|').toStdString();

    // Choosing a row does what it says.
    std::unique_ptr<QMenu> menu(d.app->menu());
    menu->actions().first()->trigger();
    EXPECT_EQ(d.rig.phase(), Phase::off);
}
