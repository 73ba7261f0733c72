#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/GeneralTab.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tuvela {
namespace {

TEST(GeneralTab, UpdateButtonFollowsTheUpdater) {
    struct Case {
        std::optional<QString> offered;
        bool updating;
        QString title;
    };
    const QList<Case> cases{{std::nullopt, false, "Перевірити оновлення"},
                            {"1.4.0", false, "Оновити до 1.4.0"},
                            {"1.4.0", true, "Оновити до 1.4.0"},
                            {std::nullopt, true, "Перевірити оновлення"}};
    for (const Case& c : cases) {
        Facts facts;
        facts.version = "1.3.2";
        facts.offered = c.offered;
        facts.updating = c.updating;
        facts.updateNote = c.updating ? "Шукаю оновлення…" : "";
        const GeneralView view = GeneralTab::view(Settings{}, facts);
        EXPECT_EQ(view.version, "Версія 1.3.2");
        EXPECT_EQ(view.update, c.title);
        EXPECT_EQ(view.updateEnabled, !c.updating);
        EXPECT_EQ(view.updateNote, facts.updateNote);
    }
    Facts reporting;
    reporting.reporting = true;
    EXPECT_FALSE(GeneralTab::view(Settings{}, reporting).reportEnabled);
}

TEST(GeneralTab, RecordsPicker) {
    struct Case {
        const char* name;
        QString hosts;
        std::optional<QString> records;
        QStringList titles;
        int selected;
        bool thisComputer;
    };
    const QList<Case> cases{
        {"off", "a b", std::nullopt, {"Ні", "на цьому комп'ютері", "на a", "на b"}, 0, false},
        {"kept here", "a", QString(), {"Ні", "на цьому комп'ютері", "на a"}, 1, true},
        {"sent to a host", "a b", "b", {"Ні", "на цьому комп'ютері", "на a", "на b"}, 3, true},
        {"a destination no longer among the hosts stays listed", "a", "old", {"Ні", "на цьому комп'ютері", "на a", "на old"}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.hosts = c.hosts;
        settings.records = c.records;
        Facts facts;
        facts.computer = "desk";
        facts.model = "ThinkPad X1";
        facts.recordsNote = "Не передано на b. Спробую ще раз";
        const GeneralView view = GeneralTab::view(settings, facts);
        EXPECT_EQ(view.records.titles(), c.titles);
        EXPECT_EQ(view.records.selected, c.selected);
        EXPECT_EQ(view.thisComputer.has_value(), c.thisComputer);
        if (view.thisComputer) {
            EXPECT_EQ(*view.thisComputer, "desk, ThinkPad X1");
        }
        EXPECT_EQ(view.recordsNote, facts.recordsNote);
    }
    // A part the computer does not tell leaves no stray comma.
    Settings kept;
    kept.records = QString();
    for (const auto& [computer, model, shown] : {std::tuple{"vm", "", "vm"}, std::tuple{"", "X1", "X1"},
                                                 std::tuple{"vm", " ", "vm"}}) {
        Facts facts;
        facts.computer = computer;
        facts.model = model;
        EXPECT_EQ(GeneralTab::view(kept, facts).thisComputer, QString(shown));
    }
    EXPECT_EQ(GeneralTab::pickRecords(Settings{}, QString()).records, QString());
    EXPECT_FALSE(GeneralTab::pickRecords(Settings{}, std::nullopt).records);
}

TEST(GeneralTab, HotKeysWithTheirLabels) {
    const GeneralView view = GeneralTab::view(Settings{}, Facts{});
    EXPECT_EQ(view.hotKey.titles(),
              QStringList({"Alt+Пробіл", "Ctrl+Пробіл", "Super+Shift+Пробіл", "Alt+Shift+Пробіл"}));
    EXPECT_EQ(view.hotKey.value(), HotKey::optionShift);
    EXPECT_EQ(view.hotKeyTaken, QString());
    Facts held;
    held.hotKeyHeld = false;
    EXPECT_EQ(GeneralTab::view(Settings{}, held).hotKeyTaken, "Alt+Shift+Пробіл зайняті іншою програмою: обери інші");
    const Settings chosen = GeneralTab::pickHotKey(Settings{}, view.hotKey.options[2].value);
    EXPECT_EQ(chosen.hotKey, HotKey::commandShift);
    EXPECT_EQ(GeneralTab::view(chosen, Facts{}).hotKey.selected, 2);
}

} // namespace
} // namespace tuvela
