#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>
#include <variant>

namespace tuvela {

// The privacy permissions and the other computers reached over ssh.
struct AccessView {
    QList<PermissionState> permissions;
    struct Host {
        QString host;
        std::optional<bool> answers; // none until its check has ended
        bool operator==(const Host&) const = default;
    };
    QList<Host> hosts;
    bool operator==(const AccessView&) const = default;
};

// Names of other computers as ssh takes them. A name beginning with "-" would be read as an
// option (some run local programs), and a ":" would break the "host:path" form of folders.
namespace HostNames {

// Why the name cannot be a computer's; empty when it can.
QString problem(const QString& name);

} // namespace HostNames

namespace AccessTab {

AccessView view(const Settings& settings, const Facts& facts);

// Either the changed settings or why the name was refused (the settings then stay as they were).
using Edit = std::variant<Settings, QString>;

// The names typed into "Ще комп'ютер", split at spaces, appended unless already listed.
Edit add(const Settings& settings, const QString& typed);
// A new name for a host (cleaned of blanks and commas by the settings); the empty one removes it.
Edit rename(const Settings& settings, const QString& host, const QString& typed);
Settings remove(Settings settings, const QString& host);

} // namespace AccessTab

} // namespace tuvela
