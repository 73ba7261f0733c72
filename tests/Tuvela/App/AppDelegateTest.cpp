/*
 * Runs the whole application object against fakes for the hot key, the panels, the clock and the
 * desktop. A test sets up the rig, calls launch(), then acts as the owner would, by key presses,
 * menu rows or setting changes, and reads the result from the conductor's phase and message, the
 * log and the windows. Preparation has to come before launch(), because the key grab and the
 * choice of opening the settings happen there. One test checks that choice alone, as a plain
 * function.
 */
#include "MacKit/fake/FakeHotKey.h"
#include "Tuvela/App/AppDelegate.h"
#include "Tuvela/App/Launch.h"
#include "Tuvela/Core/Rig.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;
using Phase = Conductor::Phase;

namespace {

// Modifier bits as the fake key reports them in `grabbed`: altShift is 8 | 1 = 9.
constexpr unsigned alt = 8, control = 4, shift = 1, altShift = alt | shift;

// Constructing it starts nothing, which leaves room to change the rig, the answers or the taken
// keys before launch().
struct Delegated {
    Rig rig;
    std::shared_ptr<fake::FakeHotKey> keys = std::make_shared<fake::FakeHotKey>();
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::unique_ptr<AppDelegate> app;

    // rig.make() goes first: the delegate is built from the conductor and log the rig then hands
    // out.
    void launch(bool update = false) {
        rig.make();
        app = std::make_unique<AppDelegate>(rig.c(), *rig.log, keys, rig.clock, panels);
        app->launch(update);
    }
    // The delegate is given the rig's objects, so it has to be gone before the rig is.
    ~Delegated() { app.reset(); }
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
    EXPECT_EQ(d.keys->grabbed, int(altShift)) << "Alt+Space is the window manager's";

    // press() is true only for the combination held at that moment, which is how the test tells
    // below that the old one was let go.
    ASSERT_TRUE(d.keys->press(altShift));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::listening; }));
    ASSERT_TRUE(d.keys->press(altShift));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::off; }));

    // A new combination releases the old one at once.
    d.rig.change([](Settings& s) { s.hotKey = HotKey::control; });
    // Checked without spinning: the change of keys is complete when the setting's change returns.
    EXPECT_EQ(d.keys->grabbed, int(control));
    EXPECT_FALSE(d.keys->press(altShift));
    EXPECT_TRUE(d.keys->press(control));
    ASSERT_TRUE(spinUntil([&] { return d.rig.phase() == Phase::listening; }));
}

TEST(AppDelegate, AGrabThatFailsIsToldAndLoggedAndTheMenuSaysSoUntilAKeyIsHeld) {
    Delegated d;
    // The fake refuses this combination, as if another program held it. It must be set before
    // launch(), which makes the first attempt.
    d.keys->taken = {altShift};
    d.launch();
    // -1 stands for no combination held.
    EXPECT_EQ(d.keys->grabbed, -1);
    // Told under the face and in the bubble, in the program's one tone.
    EXPECT_EQ(d.rig.conductor().message(), "Не вдалося зайняти клавіші Alt+Shift+Пробіл: їх тримає інша програма. "
                                           "Обери інші в налаштуваннях, у «Загальних».");
    EXPECT_NE(d.app->presence()->bubble().look(), Bubble::Look::hidden);
    bool logged = false;
    for (const QString& line : d.rig.logLines())
        logged = logged || line.startsWith("hot key optionShift not grabbed");
    EXPECT_TRUE(logged) << d.rig.logLines().join('\n').toStdString();
    // Builds a new menu on each call and owns it, so each reading shows the state of that moment.
    auto first = [&] {
        std::unique_ptr<QMenu> menu(d.app->menu());
        return menu->actions().first()->text();
    };
    EXPECT_EQ(first(), "Увімкнути (Alt+Shift+Пробіл зайняті іншою програмою)");
    EXPECT_FALSE(d.rig.c().hotKeyHeld());

    // Another combination that is free makes it work again, silently.
    d.rig.conductor().setMessage(QStringLiteral("Тувела"));
    d.rig.change([](Settings& s) { s.hotKey = HotKey::control; });
    EXPECT_EQ(d.keys->grabbed, int(control));
    EXPECT_EQ(d.rig.conductor().message(), "Тувела");
    EXPECT_TRUE(d.rig.c().hotKeyHeld());
    EXPECT_EQ(first(), "Увімкнути (Ctrl+Пробіл)");
}

TEST(AppDelegate, TwoQuickEscapesStopTheWorkAndListeningStays) {
    Delegated d;
    // Answers are used in order, one for each request: the long wait for the first, the closing
    // word for the second.
    d.rig.brainAnswers = {QStringLiteral("wait 60000"), QStringLiteral("done \"Друге\"")};
    d.launch();
    d.rig.listen();
    d.rig.conductor().submit(QStringLiteral("зроби щось довге"));
    // The wait of 60000 asked for is carried out as 10000, so the log line carries the shortened
    // number. Waiting for it makes sure the escapes arrive during the work.
    ASSERT_TRUE(spinUntil([&] { return d.rig.logLines().contains("acting: wait 10000"); }));
    d.escape();
    // The rig's clock moves only when told to, so this is the whole gap between the two presses:
    // 500 ms, which still counts as quick.
    d.rig.clock->advance(500ms);
    d.escape();
    ASSERT_TRUE(spinUntil([&] { return d.rig.conductor().message() == "Зупинився"; }))
        << d.rig.conductor().message().toStdString();
    EXPECT_NE(d.app->presence()->bubble().look(), Bubble::Look::hidden) << "told in the bubble too";
    EXPECT_TRUE(d.app->presence()->face().isVisible());
    EXPECT_FALSE(d.rig.conductor().isWorking());
    // Only the work was stopped; the phase must not have fallen back to off.
    EXPECT_NE(d.rig.phase(), Phase::off);

    // The body's wait ended with the work: the next request is not held up behind it.
    d.rig.conductor().submit(QStringLiteral("а тепер друге"));
    EXPECT_TRUE(spinUntil([&] { return d.rig.conductor().message() == "Друге"; }))
        << d.rig.conductor().message().toStdString() << d.rig.logLines().join('\n').toStdString();
}

TEST(AppDelegate, TheMenuIsBuiltFromTheStateAtEachOpening) {
    Delegated d;
    d.launch();
    // Row titles without the separators, from a menu built for this call and deleted on return.
    auto titles = [&] {
        std::unique_ptr<QMenu> menu(d.app->menu());
        QStringList out;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                out << action->text();
        return out;
    };
    EXPECT_EQ(titles().first(), "Увімкнути (Alt+Shift+Пробіл)");
    d.rig.listen();
    EXPECT_EQ(titles().first(), "Вимкнути (Alt+Shift+Пробіл)");
    // 1000 + 0 + 500 = 1500 tokens, shown in thousands with a decimal comma: 1,5.
    d.rig.c().took(Tokens{1000, 0, 500}, QStringLiteral("gpt"));
    EXPECT_TRUE(titles().contains("Сьогодні 1,5 тис токенів")) << titles().join('|').toStdString();

    // Choosing a row does what it says.
    std::unique_ptr<QMenu> menu(d.app->menu());
    // The menu was built while listening, so its first row is the one that turns listening off.
    menu->actions().first()->trigger();
    EXPECT_EQ(d.rig.phase(), Phase::off);
}

TEST(AppDelegate, TheLaunchShowsTheFaceAndTheSettingsOnTheAccessTabOnlyWhenAPermissionIsMissing) {
    // In the third case the permission is missing too, but the update start keeps the settings
    // closed: the flag outweighs the missing permission.
    struct Case {
        const char* name;
        bool screenAllowed;
        bool update;
        bool settingsShown;
    } cases[] = {
        {"a permission missing", false, false, true},
        {"every permission given", true, false, false},
        {"an update start asks nothing", false, true, false},
    };
    for (const Case& c : cases) {
        Delegated d;
        d.rig.screenAllowed = c.screenAllowed;
        d.launch(c.update);
        EXPECT_TRUE(d.app->presence()->face().isVisible()) << c.name;
        // ASSERT, because the tab is read through this pointer next. The window is not made until
        // it is needed, so null means it was never opened.
        ASSERT_EQ(d.app->settingsWindow() != nullptr, c.settingsShown) << c.name;
        if (c.settingsShown) {
            EXPECT_EQ(d.app->settingsWindow()->tab(), SettingsTab::access) << c.name;
        }
    }
}

TEST(AppDelegate, NoWayOfTalkingOpensTheTalkTab) {
    Delegated d;
    d.rig.modelHere = false;
    // The permission is given, so the missing way of talking is the only reason left for the
    // window to open.
    d.rig.screenAllowed = true;
    d.launch();
    ASSERT_NE(d.app->settingsWindow(), nullptr) << "the first step is choosing a way of talking";
    EXPECT_EQ(d.app->settingsWindow()->tab(), SettingsTab::talk);
    // Moves off the talk tab, so that finding it selected again proves the key press led there.
    d.app->settingsWindow()->select(SettingsTab::general);
    ASSERT_TRUE(d.keys->press(altShift));
    ASSERT_TRUE(spinUntil([&] { return d.app->settingsWindow()->tab() == SettingsTab::talk; }));
    // Without a way of talking the key must not start listening, only show what to choose.
    EXPECT_EQ(d.rig.phase(), Phase::off);
}

// With both things missing, the talk tab wins over the access tab; with nothing missing there is
// no tab and the settings stay closed.
TEST(Launch, TheSettingsOpenOnTheFirstThingMissing) {
    struct Case {
        bool canTalk;
        bool permissionMissing;
        std::optional<SettingsTab> tab;
    } cases[] = {
        {false, false, SettingsTab::talk},
        {false, true, SettingsTab::talk},
        {true, true, SettingsTab::access},
        {true, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Launch::settingsTab(c.canTalk, c.permissionMissing), c.tab) << c.canTalk << c.permissionMissing;
}

TEST(AppDelegate, TheMenuHidesAndShowsTheFaceAndASecondStartBringsItBackWithTheSettings) {
    Delegated d;
    // Keeps launch() from opening the settings itself; the null check before reopen() depends on
    // it.
    d.rig.screenAllowed = true;
    d.launch();
    // Triggers the row whose title matches exactly and tells whether there was one. As the hide
    // and show rows are looked up by title, a menu that failed to follow the face's state would
    // fail the ASSERT.
    auto choose = [&](const QString& title) {
        std::unique_ptr<QMenu> menu(d.app->menu());
        for (QAction* action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose("Сховати обличчя"));
    EXPECT_FALSE(d.app->presence()->face().isVisible());
    ASSERT_TRUE(choose("Показати обличчя"));
    EXPECT_TRUE(d.app->presence()->face().isVisible());

    ASSERT_TRUE(choose("Сховати обличчя"));
    EXPECT_EQ(d.app->settingsWindow(), nullptr);
    // A second start does two things: it brings back the face hidden just above and opens the
    // settings window, which did not exist until now.
    d.app->reopen();
    EXPECT_TRUE(d.app->presence()->face().isVisible());
    EXPECT_NE(d.app->settingsWindow(), nullptr);

    // "Написати…" opens the bubble's typing field.
    ASSERT_TRUE(choose("Написати…"));
    EXPECT_TRUE(spinUntil([&] { return d.app->presence()->bubble().typing(); }));
}
