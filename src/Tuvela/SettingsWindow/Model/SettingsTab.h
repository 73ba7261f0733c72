#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tuvela {

// The settings window's tabs; the raw value is the tab's index in the window.
enum class SettingsTab { talk = 0, work = 1, knowledge = 2, usage = 3, access = 4, general = 5 };

namespace SettingsTabs {

const QList<SettingsTab>& all();
int rawValue(SettingsTab tab);
std::optional<SettingsTab> from(int raw);
QString title(SettingsTab tab);
// The tab's symbol name (see Symbols).
QString symbol(SettingsTab tab);

} // namespace SettingsTabs

} // namespace tuvela
