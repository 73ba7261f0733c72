#include "Owner.h"
#include "Tuvela/Core/Rig.h"

#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/GeneralPage.h"
#include "Tuvela/SettingsWindow/KnowledgePage.h"
#include "Tuvela/SettingsWindow/Opener.h"
#include "Tuvela/SettingsWindow/WorkPage.h"

#include "Updates/Site.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

ui::Tile* card(SettingsWindow& window, const QString& id) {
    for (ui::Tile* tile : window.work()->brains->tiles())
        if (tile->card().id == id)
            return tile;
    return nullptr;
}

// The one window: made on the first opening, kept and turned to the asked tab while open,
// forgotten when closed, so the next opening starts afresh.
TEST(SettingsOpener, OpensOnTheAskedTabKeepsOneWindowAndStartsAfreshAfterClosing) {
    test::Rig rig;
    rig.make();
    SettingsOpener opener(rig.c());
    EXPECT_EQ(opener.window(), nullptr) << "made only when it is to be shown";

    opener.open(SettingsTab::work);
    SettingsWindow* window = opener.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->tab(), SettingsTab::work);
    opener.open();
    EXPECT_EQ(opener.window(), window);
    EXPECT_EQ(window->tab(), SettingsTab::work) << "no tab asked: the one shown stays";
    opener.open(SettingsTab::access);
    EXPECT_EQ(opener.window(), window);
    EXPECT_EQ(window->tab(), SettingsTab::access);

    window->close();
    ASSERT_TRUE(test::spinUntil([&] { return opener.window() == nullptr; }));
    opener.open();
    ASSERT_NE(opener.window(), nullptr);
    EXPECT_EQ(opener.window()->tab(), SettingsTab::talk) << "a new window on its first tab";
    EXPECT_TRUE(opener.window()->isVisible());

    // An opener that ends between a close and its later call takes its window along, safely.
    auto ending = std::make_unique<SettingsOpener>(rig.c());
    ending->open();
    ending->window()->close();
    ending.reset();
    rig.settle();
}

// The window edits the controller's own settings: a card writes them (saved, and the brain
// dropped), a change made elsewhere shows at once, a key goes to the controller's keychain.
TEST(SettingsOpener, TheWindowWritesTheControllersSettingsAndFollowsItsChanges) {
    test::Rig rig;
    rig.make();
    rig.listen();
    ASSERT_TRUE(test::spinUntil([&] { return rig.conductor().brain() != nullptr; }));
    const auto brain = rig.brains.back();
    SettingsOpener opener(rig.c());
    opener.open(SettingsTab::work);
    SettingsWindow& window = *opener.window();

    ui::Tile* claude = card(window, "claude");
    ASSERT_NE(claude, nullptr);
    QTest::mouseClick(claude, Qt::LeftButton);
    EXPECT_EQ(rig.c().settings().brain, BrainKind::claude);
    EXPECT_EQ(Settings::load(*rig.defaults).brain, BrainKind::claude);
    EXPECT_TRUE(test::spinUntil([&] { return brain->stops > 0; })) << "another brain: the old one ends";
    EXPECT_TRUE(claude->isOn());

    rig.change([](Settings& s) { s.brain = BrainKind::openrouter; });
    EXPECT_TRUE(card(window, "openrouter")->isOn());
    EXPECT_FALSE(claude->isOn());
    ui::KeyField* key = window.work()->key->field();
    ASSERT_TRUE(key->isVisibleTo(&window));

    const int brains = int(rig.brains.size());
    test::type(key->edit(), "sk-or-typed");
    QTest::keyClick(key->edit(), Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([&] { return rig.keychain->keyNow("openrouter") == "sk-or-typed"; }))
        << "saved in its own time";
    EXPECT_FALSE(rig.log->read().contains("sk-or-typed")) << "a key is never logged";
    EXPECT_TRUE(test::spinUntil([&] { return int(rig.brains.size()) > brains; }))
        << "a new key: the brain is made again with it";

    // Another hot key: the controller asks its owner to grab it.
    opener.open(SettingsTab::general);
    QComboBox* hotKey = window.general()->hotKey->box();
    emit hotKey->activated(hotKey->findText("Ctrl+Пробіл"));
    EXPECT_EQ(rig.c().settings().hotKey, HotKey::control);
    EXPECT_EQ(rig.hotKeys, 1);
}

// Each opening asks the release site for news on the side; a site that does not answer is
// nobody's business.
TEST(SettingsOpener, EachOpeningAsksTheUpdaterQuietly) {
    test::Site site;
    test::Rig rig;
    const QString bundle = rig.path("Tuvela.app");
    QDir().mkpath(bundle);
    QFile info(bundle + "/info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"version": "1.4.2"})");
    info.close();
    rig.updater = [&](UpdaterStore store) {
        UpdaterConfig config;
        config.site = site.url();
        return std::make_shared<Updater>(config, std::move(store), rig.clock, bundle);
    };
    rig.make();
    SettingsOpener opener(rig.c());
    opener.open();
    ASSERT_TRUE(test::spinUntil([&] { return site.requests.size() == 1; }));
    EXPECT_TRUE(site.requests[0].target.startsWith("/release/latest.json"));
    opener.open(SettingsTab::general);
    ASSERT_TRUE(test::spinUntil([&] { return site.requests.size() == 2; }));
    rig.settle();
    EXPECT_TRUE(rig.answers.isEmpty());
    EXPECT_EQ(rig.c().updateNote(), "");
}

// "Мої команди" reach the desktop's handler through the body's launcher, as the notebook's file.
TEST(SettingsOpener, TheNotebooksOpenThroughTheBodysLauncher) {
    test::Rig rig;
    rig.make();
    SettingsOpener opener(rig.c());
    opener.open(SettingsTab::knowledge);
    const QString commands = rig.path("notes/Команди.md");
    rig.workspace->files.insert(commands);
    QTest::mouseClick(opener.window()->knowledge()->openCommands, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(commands)) << "made when missing";
    EXPECT_TRUE(test::spinUntil([&] { return rig.workspace->handed == QStringList{commands}; }))
        << rig.workspace->handed.join(", ").toStdString();
}

} // namespace
} // namespace tuvela
