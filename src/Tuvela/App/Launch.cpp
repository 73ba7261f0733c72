#include "Tuvela/App/Launch.h"

namespace tuvela::Launch {

std::optional<SettingsTab> settingsTab(bool canTalk, bool permissionMissing) {
    if (!canTalk)
        return SettingsTab::talk;
    if (permissionMissing)
        return SettingsTab::access;
    return std::nullopt;
}

} // namespace tuvela::Launch
