#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>

namespace tuvela {

// The application as a whole: its version and update, the report, the records, the hot key and
// starting at login.
struct GeneralView {
    QString version; // the version row's label
    QString update;  // the update button's title
    bool updateEnabled = true;
    QString updateNote;
    bool reportEnabled = true;
    Picker<std::optional<QString>> records;
    std::optional<QString> thisComputer; // only while records are kept
    QString recordsNote;
    Picker<HotKey> hotKey;
    QString hotKeyTaken; // shown under the picker while another program holds the chosen keys
    bool atLogin = false;
    bool atLoginEnabled = true; // the switch can be flipped
    QString atLoginNote;        // why it cannot be turned on, below it
    bool operator==(const GeneralView&) const = default;
};

namespace GeneralTab {

GeneralView view(const Settings& settings, const Facts& facts);

Settings pickRecords(Settings settings, const std::optional<QString>& records);
Settings pickHotKey(Settings settings, HotKey key);

} // namespace GeneralTab

} // namespace tuvela
