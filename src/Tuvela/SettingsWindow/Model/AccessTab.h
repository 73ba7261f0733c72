#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>
#include <variant>

namespace tuvela {

// One permission's row: the green mark, the button that asks, or what is missing when nothing
// here can ask (a button that can do nothing is never shown).
struct PermissionRow {
    enum class Shows { granted, ask, note };
    QString title;
    Shows shows = Shows::ask;
    QString note;
    bool operator==(const PermissionRow&) const = default;
};

// The privacy permissions and the other computers reached over ssh.
struct AccessView {
    QList<PermissionRow> permissions;
    struct Host {
        QString host;
        std::optional<HostAnswer> answer; // none until its check has ended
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
PermissionRow row(const PermissionState& permission);

// Either the changed settings or why the name was refused (the settings then stay as they were).
using Edit = std::variant<Settings, QString>;

// The names typed into "Ще комп'ютер", split at spaces, appended unless already listed.
Edit add(const Settings& settings, const QString& typed);
// A new name for a host (cleaned of blanks and commas by the settings); the empty one removes it.
Edit rename(const Settings& settings, const QString& host, const QString& typed);
Settings remove(Settings settings, const QString& host);

} // namespace AccessTab

} // namespace tuvela
