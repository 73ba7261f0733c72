#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/AccessTab.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

Settings edited(const AccessTab::Edit& edit) {
    if (const auto* why = std::get_if<QString>(&edit))
        ADD_FAILURE() << "refused: " << why->toStdString();
    const auto* settings = std::get_if<Settings>(&edit);
    return settings ? *settings : Settings{};
}

TEST(AccessTab, RowsWithTheirAnswers) {
    Settings settings;
    settings.hosts = "a, b c";
    Facts facts;
    facts.permissions = {{"Керування комп'ютером", true}, {"Мікрофон", false}};
    const HostAnswer down{false, "Комп'ютер c вимкнений або недосяжний: увімкни його або перевір мережу"};
    facts.answers = {{"a", {true, {}}}, {"c", down}, {"old", {true, {}}}};
    const AccessView view = AccessTab::view(settings, facts);
    EXPECT_EQ(view.permissions, (QList<PermissionRow>{{"Керування комп'ютером", PermissionRow::Shows::granted, {}},
                                                      {"Мікрофон", PermissionRow::Shows::ask, {}}}));
    EXPECT_EQ(view.hosts, (QList<AccessView::Host>{{"a", HostAnswer{true, {}}}, {"b", std::nullopt}, {"c", down}}));
}

// No button that can do nothing: where nothing here can ask, the row says what is missing.
TEST(AccessTab, APermissionShowsItsMarkItsButtonOrWhatIsMissing) {
    using Shows = PermissionRow::Shows;
    const QString noMicrophone = "Мікрофона не знайдено: під'єднай його";
    struct Case {
        PermissionState state;
        PermissionRow row;
    } cases[] = {
        {{"Мікрофон", true, {}}, {"Мікрофон", Shows::granted, {}}},
        {{"Мікрофон", true, noMicrophone}, {"Мікрофон", Shows::granted, {}}},
        {{"Мікрофон", false, {}}, {"Мікрофон", Shows::ask, {}}},
        {{"Мікрофон", false, noMicrophone}, {"Мікрофон", Shows::note, noMicrophone}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessTab::row(c.state), c.row) << c.state.title.toStdString();
}

TEST(AccessTab, AddingAppendsOnlyNewNamesWithSingleSpaces) {
    Settings settings;
    settings.hosts = "a,,  c";
    EXPECT_EQ(edited(AccessTab::add(settings, "a b")).hosts, "a c b");
    EXPECT_EQ(edited(AccessTab::add(settings, "  d   d  ")).hosts, "a c d");
    EXPECT_EQ(edited(AccessTab::add(settings, "e,a")).hosts, "a c e");
}

TEST(AccessTab, RenamingAndRemoving) {
    Settings settings;
    settings.hosts = "a b";
    settings.folders = {"/here", "a:/notes", "b:/x"};
    settings.brainHost = "a";
    settings.records = "a";

    const Settings renamed = edited(AccessTab::rename(settings, "a", " st, udio "));
    EXPECT_EQ(renamed.hosts, "studio b");
    EXPECT_EQ(renamed.folders, QStringList({"/here", "studio:/notes", "b:/x"}));
    EXPECT_EQ(renamed.brainHost, "studio");
    EXPECT_EQ(renamed.records, "studio");

    // A name already listed takes the row away.
    EXPECT_EQ(edited(AccessTab::rename(settings, "a", "b")).hosts, "b");

    const Settings removed = AccessTab::remove(settings, "a");
    EXPECT_EQ(removed.hosts, "b");
    EXPECT_EQ(removed.folders, QStringList({"/here", "b:/x"}));
    EXPECT_EQ(removed.brainHost, "");
    EXPECT_FALSE(removed.records);
    EXPECT_EQ(edited(AccessTab::rename(settings, "a", "")), removed);
}

TEST(AccessTab, NamesSshWouldMisreadAreRefusedEverywhere) {
    Settings settings;
    settings.hosts = "a";
    const QStringList bad{"-oProxyCommand=touch /tmp/x", "-p", "host:22", "user@h:x"};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(HostNames::problem(name).isEmpty());
        const AccessTab::Edit added = AccessTab::add(settings, "ok " + name);
        ASSERT_TRUE(std::holds_alternative<QString>(added));
        EXPECT_TRUE(std::get<QString>(added).contains("не підходить"));
        EXPECT_TRUE(std::holds_alternative<QString>(AccessTab::rename(settings, "a", name)));
    }
    // What the settings would clean away first is judged after cleaning.
    EXPECT_TRUE(std::holds_alternative<QString>(AccessTab::rename(settings, "a", " -x")));
    for (const char* name : {"studio", "me@studio", "10.0.0.2", "box-2", "[::1]x"})
        EXPECT_EQ(HostNames::problem(name).isEmpty(), QString(name) != "[::1]x") << name;
}

} // namespace
} // namespace tuvela
