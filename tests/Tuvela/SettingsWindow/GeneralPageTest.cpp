#include "Owner.h"

#include "Tuvela/SettingsWindow/GeneralPage.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

struct GeneralPageTest : ::testing::Test {
    void open() {
        window = std::make_unique<SettingsWindow>(owner.links());
        window->select(SettingsTab::general);
        window->show();
        page = window->general();
    }
    test::Owner owner;
    std::unique_ptr<SettingsWindow> window;
    ui::GeneralPage* page = nullptr;
};

TEST_F(GeneralPageTest, TheUpdateButtonAndNotesFollowTheUpdater) {
    owner.facts.version = "1.3.2";
    open();
    EXPECT_EQ(page->version->label()->text(), "Версія 1.3.2");
    EXPECT_EQ(page->update->text(), "Перевірити оновлення");
    EXPECT_FALSE(page->updateNote->isVisibleTo(page));
    QTest::mouseClick(page->update, Qt::LeftButton);
    EXPECT_EQ(owner.actions, QStringList({"update"}));

    owner.facts.offered = "1.4.0";
    owner.facts.updating = true;
    owner.facts.updateNote = "Завантажую 1.4.0…";
    window->refresh();
    EXPECT_EQ(page->update->text(), "Оновити до 1.4.0");
    EXPECT_FALSE(page->update->isEnabled());
    EXPECT_EQ(page->updateNote->text(), "Завантажую 1.4.0…");
    EXPECT_TRUE(page->updateNote->isVisibleTo(page));

    QTest::mouseClick(page->report, Qt::LeftButton);
    EXPECT_EQ(owner.actions.last(), "sendReport");
    owner.facts.reporting = true;
    window->refresh();
    EXPECT_FALSE(page->report->isEnabled());
}

TEST_F(GeneralPageTest, RecordsAndTheHotKey) {
    owner.settings.hosts = "studio";
    owner.facts.computer = "desk";
    owner.facts.model = "X1";
    open();
    EXPECT_FALSE(page->thisComputer->isVisibleTo(page));
    EXPECT_EQ(page->records->box()->currentText(), "Ні");
    emit page->records->box()->activated(1);
    EXPECT_EQ(owner.settings.records, QString());
    EXPECT_TRUE(page->thisComputer->isVisibleTo(page));
    EXPECT_EQ(page->computer->text(), "desk, X1");
    emit page->records->box()->activated(2);
    EXPECT_EQ(owner.settings.records, "studio");

    QStringList keys;
    for (int i = 0; i < page->hotKey->box()->count(); ++i)
        keys << page->hotKey->box()->itemText(i);
    EXPECT_EQ(keys, QStringList({"Alt+Пробіл", "Ctrl+Пробіл", "Super+Shift+Пробіл", "Alt+Shift+Пробіл"}));
    emit page->hotKey->box()->activated(keys.indexOf("Super+Shift+Пробіл"));
    EXPECT_EQ(owner.settings.hotKey, HotKey::commandShift);
}

TEST_F(GeneralPageTest, TheLoginSwitchWritesAndRemovesTheEntryAndShowsWhatIsThere) {
    open();
    EXPECT_FALSE(page->atLogin->toggle()->isChecked());
    QTest::mouseClick(page->atLogin->toggle(), Qt::LeftButton);
    EXPECT_TRUE(page->atLogin->toggle()->isChecked());
    QFile entry(owner.autostartFile);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=/opt/Tuvela.app/bin/tuvela\n"));
    QTest::mouseClick(page->atLogin->toggle(), Qt::LeftButton);
    EXPECT_FALSE(page->atLogin->toggle()->isChecked());
    EXPECT_FALSE(QFile::exists(owner.autostartFile));

    // An entry written by someone else is read when the tab is shown.
    Autostart(QStringLiteral("/x/tuvela"), owner.autostartFile).enable();
    window->select(SettingsTab::talk);
    window->select(SettingsTab::general);
    EXPECT_TRUE(page->atLogin->toggle()->isChecked());
}

TEST_F(GeneralPageTest, AProgramRunFromItsBuildTreeSaysSoAndWritesNoEntry) {
    owner.autostartProgram = std::nullopt;
    open();
    EXPECT_FALSE(page->atLogin->toggle()->isEnabled());
    EXPECT_TRUE(page->atLoginNote->isVisibleTo(page));
    EXPECT_TRUE(page->atLoginNote->text().contains("встановлена Тувела")) << page->atLoginNote->text().toStdString();
    QTest::mouseClick(page->atLogin->toggle(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(owner.autostartFile));

    // The installed program's entry can still be taken away from here.
    Autostart(QStringLiteral("/opt/Tuvela.app/bin/tuvela"), owner.autostartFile).enable();
    window->select(SettingsTab::talk);
    window->select(SettingsTab::general);
    EXPECT_TRUE(page->atLogin->toggle()->isEnabled());
    QTest::mouseClick(page->atLogin->toggle(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(owner.autostartFile));
    EXPECT_FALSE(page->atLogin->toggle()->isEnabled());
}

TEST_F(GeneralPageTest, AnEntryThatCannotBeWrittenLeavesTheSwitchOff) {
    // The autostart folder's place is taken by a file.
    QFile blocker(owner.folder->path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QTest::mouseClick(page->atLogin->toggle(), Qt::LeftButton);
    EXPECT_FALSE(page->atLogin->toggle()->isChecked());
}

} // namespace
} // namespace tuvela
