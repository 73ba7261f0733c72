#include "Owner.h"
#include "Tuvela/SettingsWindow/Model/StandIns.h"

#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/WorkPage.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

CardState stateOf(ui::WorkPage* page, const QString& id) {
    for (ui::Tile* tile : page->brains->tiles())
        if (tile->card().id == id)
            return tile->card().state;
    return CardState::needs("no such card");
}

using WorkPageStandIns = test::StandIns;

// The real probes against stand-in programs on the search path: codex signed in but slow to
// say so, claude installed and not signed in, agy missing. Each card shows its state as it comes.
TEST_F(WorkPageStandIns, TheCardsShowEachSignInAsItArrives) {
    install("codex", "[ \"$1 $2\" = \"login status\" ] || exit 3\n"
                     "while [ ! -f \"$DIR/go\" ]; do /bin/sleep 0.02; done\nexit 0\n");
    install("claude", "[ \"$1 $2\" = \"auth status\" ] || exit 3\n/usr/bin/touch \"$DIR/claude-asked\"\nexit 1\n");
    test::Owner owner;
    SettingsLinks links = owner.links();
    links.installed = {};
    links.signIn = {};
    SettingsWindow window(links);
    window.select(SettingsTab::work);
    ui::WorkPage* page = window.work();
    EXPECT_EQ(stateOf(page, "codex"), CardState::unknown()) << "nothing known before the tab is shown";
    window.show();
    EXPECT_EQ(stateOf(page, "gemini"), CardState::needs("не знайдено на цьому комп'ютері"));
    ASSERT_TRUE(test::spinUntil([&] { return stateOf(page, "claude") != CardState::unknown(); }, 15000));
    EXPECT_EQ(stateOf(page, "claude"), CardState::needs("знайдено, але вхід не виконано"));
    EXPECT_EQ(stateOf(page, "codex"), CardState::unknown()) << "still asking";
    QFile(dir.path() + "/go").open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::spinUntil([&] { return stateOf(page, "codex") == CardState::ready(); }, 15000));
    EXPECT_EQ(stateOf(page, "openrouter"), CardState::needs("потрібен ключ"));
}

TEST(WorkPage, ChoosingTheBrainModelEffortAndComputer) {
    test::Owner owner;
    owner.settings.brain = BrainKind::claude;
    owner.settings.hosts = "a b";
    SettingsWindow window(owner.links());
    window.select(SettingsTab::work);
    window.show();
    ui::WorkPage* page = window.work();
    EXPECT_FALSE(page->key->isVisibleTo(page));
    EXPECT_FALSE(page->otherModel->isVisibleTo(page));
    ASSERT_TRUE(page->host->isVisibleTo(page));
    EXPECT_EQ(page->host->box()->count(), 3);
    EXPECT_EQ(page->host->box()->currentText(), "на цьому комп'ютері");
    emit page->host->box()->activated(2);
    EXPECT_EQ(owner.settings.brainHost, "b");
    emit page->effort->box()->activated(2);
    EXPECT_EQ(owner.settings.effort(), Effort::high);
    const QString second = models(BrainKind::claude)[1].id;
    emit page->model->box()->activated(1);
    EXPECT_EQ(owner.settings.model(), second);

    for (ui::Tile* tile : page->brains->tiles())
        if (tile->card().id == "openrouter")
            QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(owner.settings.brain, BrainKind::openrouter);
    EXPECT_TRUE(page->key->isVisibleTo(page));
    EXPECT_FALSE(page->host->isVisibleTo(page));
    ASSERT_TRUE(page->otherModel->isVisibleTo(page));
    const int writes = owner.writes.size();
    test::type(page->otherModel->edit(), "  no-slash ");
    QTest::keyClick(page->otherModel->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.writes.size(), writes) << "ignored";
    page->otherModel->edit()->setText(" maker/model-x\t");
    QTest::mouseClick(page->otherModel->addButton(), Qt::LeftButton);
    EXPECT_EQ(owner.settings.model(), "maker/model-x");
    EXPECT_EQ(page->model->box()->currentText(), "maker/model-x");
    EXPECT_EQ(page->model->box()->itemText(page->model->box()->count() - 1), "maker/model-x");
    EXPECT_EQ(page->otherModel->edit()->text(), "");

    // A key saved in the row turns the card ready.
    test::type(page->key->field()->edit(), "sk-or-key");
    QTest::keyClick(page->key->field()->edit(), Qt::Key_Return);
    EXPECT_EQ(stateOf(page, "openrouter"), CardState::ready());
    EXPECT_EQ(owner.actions.count("keyChanged"), 1);
}

TEST(WorkPage, AddFieldsIgnoreBlanksAndKeepThem) {
    test::Owner owner;
    owner.settings.brain = BrainKind::openrouter;
    SettingsWindow window(owner.links());
    window.select(SettingsTab::work);
    window.show();
    ui::AddField* field = window.work()->otherModel;
    field->edit()->setText("  \t ");
    EXPECT_FALSE(field->addButton()->isVisibleTo(window.work()));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(field->edit()->text(), "  \t ");
    EXPECT_TRUE(owner.writes.isEmpty());
}

} // namespace
} // namespace tuvela
