#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tuvela {

// What the tray menu's rows do.
enum class MenuAction {
    none, toggle, stopWork, write, markWrong, showSettings, showLog, sendLog, toggleFace, update, quit
};

// One row of the tray menu: a separator, or a title with its action (`none` cannot be chosen).
struct MenuRow {
    QString title;
    MenuAction action = MenuAction::none;
    bool separator = false;
    bool operator==(const MenuRow&) const = default;
};

// What the menu shows, read afresh each time it opens.
struct MenuState {
    bool on = false;
    QString hotKeyLabel;
    QString hotKeyTaken; // what it says while another program holds the combination; empty when ours
    bool working = false;
    bool records = false;
    bool faceVisible = true;
    std::optional<QString> offer;  // the offered release's version
    std::int64_t tokensToday = 0;
    QString version;               // empty when unknown
};

namespace TrayMenu {
QList<MenuRow> rows(const MenuState& state);
} // namespace TrayMenu

} // namespace tuvela
