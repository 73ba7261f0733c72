/*
 * Gives each settings tab its place in the window, its title and its symbol name, and turns an
 * index back into a tab. The list in `all` sets both the order and the range of valid indexes.
 */
#include "Tuvela/SettingsWindow/Model/SettingsTab.h"

namespace tuvela::SettingsTabs {

const QList<SettingsTab>& all() {
    static const QList<SettingsTab> tabs{SettingsTab::talk,  SettingsTab::work,   SettingsTab::knowledge,
                                         SettingsTab::usage, SettingsTab::access, SettingsTab::general};
    return tabs;
}

int rawValue(SettingsTab tab) { return static_cast<int>(tab); }

std::optional<SettingsTab> from(int raw) {
    // The raw value is used as a position in `all`, so that list has to stay in the order of the
    // enum's numbers. With six tabs, 5 gives the last one, while -1 and 6 give nullopt.
    if (raw < 0 || raw >= all().size())
        return std::nullopt;
    return all()[raw];
}

QString title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::talk: return QStringLiteral("Розмова");
    case SettingsTab::work: return QStringLiteral("Робота");
    case SettingsTab::knowledge: return QStringLiteral("Знання");
    case SettingsTab::usage: return QStringLiteral("Витрати");
    case SettingsTab::access: return QStringLiteral("Доступи");
    case SettingsTab::general: return QStringLiteral("Загальні");
    }
    return {};
}

QString symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::talk: return QStringLiteral("waveform");
    case SettingsTab::work: return QStringLiteral("wand.and.stars");
    case SettingsTab::knowledge: return QStringLiteral("folder");
    case SettingsTab::usage: return QStringLiteral("chart.bar");
    case SettingsTab::access: return QStringLiteral("lock.shield");
    case SettingsTab::general: return QStringLiteral("gearshape");
    }
    return {};
}

} // namespace tuvela::SettingsTabs
