#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/KnowledgeTab.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(KnowledgeTab, RowsHereAndOnEachHost) {
    Settings settings;
    settings.hosts = "studio box";
    settings.folders = {"/home/me/Notes", "studio:/srv/wiki/", "/data/Архів", "box:/home/me/x", "studio:/notes",
                        "gone:/old"};
    Facts facts;
    facts.home = "/home/me";
    const KnowledgeView view = KnowledgeTab::view(settings, facts);
    EXPECT_EQ(view.here, (QList<FolderRow>{{"Notes", "~/Notes", "/home/me/Notes"}, {"Архів", "/data/Архів", "/data/Архів"}}));
    ASSERT_EQ(view.hosts.size(), 2);
    EXPECT_EQ(view.hosts[0].title, "На studio");
    EXPECT_EQ(view.hosts[0].folders,
              (QList<FolderRow>{{"wiki", "/srv/wiki/", "studio:/srv/wiki/"}, {"notes", "/notes", "studio:/notes"}}));
    // A host's home is not this computer's.
    EXPECT_EQ(view.hosts[1].folders, (QList<FolderRow>{{"x", "/home/me/x", "box:/home/me/x"}}));
    EXPECT_TRUE(view.rulesHint);
}

TEST(KnowledgeTab, AddingFolders) {
    Settings settings;
    settings.folders = {"/a"};
    // Picked in the dialog: the listed one adds nothing, the new ones come in the dialog's order.
    EXPECT_EQ(KnowledgeTab::add(settings, {"/c", "/a", "/b", "/d"}).folders, QStringList({"/a", "/c", "/b", "/d"}));

    const QList<std::pair<QString, std::optional<QString>>> typed{
        {"notes", "h:/notes"}, {"/notes", "h:/notes"}, {"  /srv/x \t", "h:/srv/x"}, {"   ", std::nullopt},
        // Kept as the data it is, whatever a shell would make of it.
        {"/srv/$(touch x); 'a b'", "h:/srv/$(touch x); 'a b'"}};
    for (const auto& [text, entry] : typed)
        EXPECT_EQ(KnowledgeTab::remote("h", text), entry) << text.toStdString();

    Settings twice = KnowledgeTab::add(settings, {*KnowledgeTab::remote("h", "notes")});
    twice = KnowledgeTab::add(twice, {*KnowledgeTab::remote("h", "/notes")});
    EXPECT_EQ(twice.folders, QStringList({"/a", "h:/notes"}));
}

TEST(KnowledgeTab, RemovingTakesTheWholeEntryAndEveryCopy) {
    Settings settings;
    settings.folders = {"h:/notes", "/a", "h:/notes"};
    EXPECT_EQ(KnowledgeTab::remove(settings, "h:/notes").folders, QStringList({"/a"}));
    EXPECT_EQ(KnowledgeTab::remove(settings, "/gone").folders, settings.folders);
}

TEST(KnowledgeTab, RulesHintOnlyWhileTheRulesAreEmpty) {
    Settings settings;
    settings = KnowledgeTab::setRules(settings, "- н");
    EXPECT_FALSE(KnowledgeTab::view(settings, Facts{}).rulesHint);
    EXPECT_EQ(KnowledgeTab::view(settings, Facts{}).rules, "- н");
    settings = KnowledgeTab::setRules(settings, "");
    EXPECT_TRUE(KnowledgeTab::view(settings, Facts{}).rulesHint);
}

} // namespace
} // namespace tuvela
