#include "Owner.h"

#include "Tuvela/Core/Notebooks.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/KnowledgePage.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

struct KnowledgePageTest : ::testing::Test {
    void SetUp() override {
        home = qgetenv("HOME");
        ::setenv("HOME", dir.path().toUtf8().constData(), 1);
        owner.settings.hosts = "studio";
        owner.settings.folders = {"/a", "studio:/srv/wiki"};
    }
    void TearDown() override { ::setenv("HOME", home.constData(), 1); }
    void open(SettingsLinks links) {
        window = std::make_unique<SettingsWindow>(links);
        window->select(SettingsTab::knowledge);
        window->show();
        page = window->knowledge();
    }

    QTemporaryDir dir;
    QByteArray home;
    test::Owner owner;
    std::unique_ptr<SettingsWindow> window;
    ui::KnowledgePage* page = nullptr;
};

TEST_F(KnowledgePageTest, FoldersPickedHereAreAddedOncePerFolderInTheirOrder) {
    open(owner.links());
    owner.chosen = {"/c", "/a", "/b", "/d"};
    QTest::mouseClick(page->choose, Qt::LeftButton);
    EXPECT_EQ(owner.writes.size(), 3);
    EXPECT_EQ(owner.settings.folders, QStringList({"/a", "studio:/srv/wiki", "/c", "/b", "/d"}));
    EXPECT_EQ(page->here->keys(), QStringList({"/a", "/c", "/b", "/d"}));
    owner.chosen = {};
    QTest::mouseClick(page->choose, Qt::LeftButton);
    EXPECT_EQ(owner.writes.size(), 3) << "a dismissed dialog changes nothing";
}

TEST_F(KnowledgePageTest, TheFolderDialogAddsWhatWasChosen) {
    SettingsLinks links = owner.links();
    links.chooseFolders = {};
    open(links);
    const QString notes = dir.path() + "/Нотатки";
    QDir().mkpath(notes);
    bool seen = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Додати");
        // Accepted in a folder with nothing selected, the dialog gives that folder.
        dialog->setDirectory(notes);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    watch.start();
    QTest::mouseClick(page->choose, Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(owner.settings.folders, QStringList({"/a", "studio:/srv/wiki", notes}));
}

TEST_F(KnowledgePageTest, FoldersOnAHostAreTypedAndRemovedWhole) {
    open(owner.links());
    ASSERT_EQ(page->hosts->keys(), QStringList({"studio"}));
    auto* studio = static_cast<ui::HostFolders*>(page->hosts->row("studio"));
    auto* wiki = static_cast<ui::FolderLine*>(studio->folders->row("studio:/srv/wiki"));
    ASSERT_NE(wiki, nullptr);
    EXPECT_EQ(wiki->row().name, "wiki");
    EXPECT_EQ(wiki->row().shown, "/srv/wiki");

    test::type(studio->add->edit(), "notes");
    QTest::keyClick(studio->add->edit(), Qt::Key_Return);
    test::type(studio->add->edit(), "/srv/x");
    QTest::mouseClick(studio->add->addButton(), Qt::LeftButton);
    test::type(studio->add->edit(), "/notes");
    QTest::keyClick(studio->add->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.settings.folders, QStringList({"/a", "studio:/srv/wiki", "studio:/notes", "studio:/srv/x"}));
    EXPECT_EQ(studio->add->edit()->text(), "");

    QTest::mouseClick(wiki->removeButton(), Qt::LeftButton);
    EXPECT_EQ(owner.settings.folders, QStringList({"/a", "studio:/notes", "studio:/srv/x"}));
    EXPECT_EQ(studio->folders->keys(), QStringList({"studio:/notes", "studio:/srv/x"}));
    QCoreApplication::processEvents();
}

TEST_F(KnowledgePageTest, TheNotebooksAreMadeWhenMissingAndOpenedInTheEditor) {
    open(owner.links());
    const Playbook commands = Playbook::shared();
    ASSERT_FALSE(QFile::exists(commands.url));
    QTest::mouseClick(page->openCommands, Qt::LeftButton);
    EXPECT_EQ(owner.actions, QStringList({"open " + commands.url}));
    QFile made(commands.url);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(made.readAll()), Playbook::start());
    QTest::mouseClick(page->openWays, Qt::LeftButton);
    EXPECT_EQ(owner.actions.last(), "open " + WaysFile::shared().url);
    EXPECT_TRUE(QFile::exists(WaysFile::shared().url));
}

TEST_F(KnowledgePageTest, EveryEditOfTheRulesIsWritten) {
    open(owner.links());
    EXPECT_EQ(page->rules->placeholderText(), KnowledgeTab::rulesExample);
    page->rules->setFocus();
    QTest::keyClicks(page->rules, "- no");
    EXPECT_EQ(owner.settings.rules, "- no");
    EXPECT_EQ(owner.writes.size(), 4);
    // A rule the assistant added meanwhile shows up.
    owner.settings.rules = "- no\n- так";
    window->refresh();
    EXPECT_EQ(page->rules->toPlainText(), "- no\n- так");
}

} // namespace
} // namespace tuvela
