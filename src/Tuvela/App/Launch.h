#pragma once

#include "Tuvela/SettingsWindow/Model/SettingsTab.h"

#include <optional>

namespace tuvela::Launch {

// The tab the settings window opens on at launch: the talk tab while no way of talking is ready
// (nothing else works before one is), else the access tab while a permission is missing, else
// none (the window stays closed).
std::optional<SettingsTab> settingsTab(bool canTalk, bool permissionMissing);

} // namespace tuvela::Launch
