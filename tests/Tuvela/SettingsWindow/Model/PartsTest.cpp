#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"
#include "Tuvela/SettingsWindow/Model/SettingsTab.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(SettingsTabs, RawValuesTitlesAndSymbolsInTabOrder) {
    const QStringList titles{"Розмова", "Робота", "Знання", "Витрати", "Доступи", "Загальні"};
    const QStringList symbols{"waveform", "wand.and.stars", "folder", "chart.bar", "lock.shield", "gearshape"};
    ASSERT_EQ(SettingsTabs::all().size(), 6);
    for (int i = 0; i < 6; ++i) {
        const SettingsTab tab = SettingsTabs::all()[i];
        EXPECT_EQ(SettingsTabs::rawValue(tab), i);
        EXPECT_EQ(SettingsTabs::from(i), tab);
        EXPECT_EQ(SettingsTabs::title(tab), titles[i]);
        EXPECT_EQ(SettingsTabs::symbol(tab), symbols[i]);
    }
    EXPECT_FALSE(SettingsTabs::from(6));
    EXPECT_FALSE(SettingsTabs::from(-1));
}

TEST(CardStates, EqualOnlyInCaseAndText) {
    EXPECT_EQ(CardState::ready(), CardState::ready());
    EXPECT_NE(CardState::ready(), CardState::unknown());
    EXPECT_NE(CardState::needs("потрібен ключ"), CardState::needs("потрібна адреса"));
    EXPECT_EQ(CardState::needs("потрібен ключ"), CardState::needs("потрібен ключ"));
    EXPECT_NE(CardState::needs(""), CardState::ready());
}

TEST(InstallRows, ProgressInstalledOrOffer) {
    struct Case {
        std::optional<double> part;
        bool isHere, removable;
        InstallRow::Shows shows;
        QString percent;
    };
    const QList<Case> cases{
        {0.0, false, false, InstallRow::Shows::progress, "0 %"},
        {0.42, false, false, InstallRow::Shows::progress, "42 %"},
        {0.999, false, false, InstallRow::Shows::progress, "99 %"},
        {1.0, false, false, InstallRow::Shows::progress, "100 %"},
        // A running install shows its progress even when the thing is already here.
        {0.5, true, true, InstallRow::Shows::progress, "50 %"},
        {std::nullopt, true, false, InstallRow::Shows::installed, ""},
        {std::nullopt, true, true, InstallRow::Shows::installed, ""},
        {std::nullopt, false, true, InstallRow::Shows::offer, ""},
    };
    for (const Case& c : cases) {
        const InstallRow row = installRow("Голоси Supertonic", 215, c.part, c.isHere, c.removable);
        EXPECT_EQ(row.shows, c.shows) << c.part.value_or(-1);
        EXPECT_EQ(row.percent, c.percent);
        EXPECT_EQ(row.removable, c.removable);
        EXPECT_EQ(row.title, "Голоси Supertonic");
        if (c.shows == InstallRow::Shows::offer) {
            EXPECT_EQ(row.offer, "Завантажити та встановити, 215 МБ");
        }
    }
}

// A failed download is told beside the button that tries again, never over a running one.
TEST(InstallRows, AFailureShowsBesideTheOfferOnly) {
    const QString failed = "Не завантажилось: сервер моделі відповів 404, спробуй пізніше";
    EXPECT_EQ(installRow("Розпізнавання мови", 640, std::nullopt, false, false, failed).failure, failed);
    EXPECT_EQ(installRow("Розпізнавання мови", 640, 0.1, false, false, failed).failure, QString());
    EXPECT_EQ(installRow("Розпізнавання мови", 640, std::nullopt, true, false, failed).failure, QString());
}

TEST(KeyFields, SaveButtonSavedMarkOrNothing) {
    using T = KeyField::Trailer;
    struct Case {
        QString stored;
        std::optional<QString> draft;
        QString shown;
        T trailer;
    };
    const QList<Case> cases{
        {"", std::nullopt, "", T::none},
        {"", "sk-1", "sk-1", T::save},
        {"sk-1", std::nullopt, "sk-1", T::saved},
        {"sk-1", "sk-2", "sk-2", T::save},
        // Blanks around the same key: no button; Return still saves.
        {"sk-1", "  sk-1\n", "  sk-1\n", T::saved},
        // Blanks only over a stored key: saving them deletes it.
        {"sk-1", "   ", "   ", T::save},
        {"", "   ", "   ", T::none},
    };
    for (const Case& c : cases) {
        const KeyField field = keyField(c.stored, c.draft, {});
        EXPECT_EQ(field.shown, c.shown);
        EXPECT_EQ(field.trailer, c.trailer) << c.stored.toStdString() << " / " << c.draft.value_or("-").toStdString();
    }
    EXPECT_EQ(keyField("", std::nullopt, "немає сховища").trouble, "немає сховища");
}

TEST(Fields, LazyOffersSaveOnExactDifferenceAndAddTrimsBlanksAndTabsOnly) {
    EXPECT_FALSE(Fields::offersSave("abc", "abc"));
    EXPECT_TRUE(Fields::offersSave("abc ", "abc"));
    EXPECT_TRUE(Fields::offersSave("", "abc"));

    const QList<std::pair<QString, QString>> entries{
        {"  notes \t", "notes"}, {"   ", ""}, {"\t", ""}, {"a b", "a b"}, {"\nx\n", "\nx\n"}};
    for (const auto& [draft, entry] : entries)
        EXPECT_EQ(Fields::entry(draft), entry) << draft.toStdString();
}

TEST(Unique, DropsEmptiesAndRepeatsKeepingFirstOrder) {
    EXPECT_EQ(unique({"a", "", "b", "a"}), QStringList({"a", "b"}));
    EXPECT_EQ(unique({}), QStringList());
    EXPECT_EQ(unique({"B", "b", "B"}), QStringList({"B", "b"}));
}

} // namespace
} // namespace tuvela
