#pragma once

// libatspi before Qt: its GLib headers use names that Qt defines as keywords.
#include <atspi/atspi.h>

#include <QString>

#include <optional>

namespace tuvela::atspi {

bool isMenuRole(AtspiRole role);
// What a menu holds: its items (a submenu's title too) and separators.
bool isMenuEntry(AtspiRole role);

// What decides an element's AX role beside its AT-SPI role; read only where the role needs it.
struct RoleFacts {
    bool editable = false;
    bool singleLine = false;
    bool placed = false;             // the element has a place on the screen
    std::optional<AtspiRole> parent; // the parent's role, when it could be read
    bool holds = false;              // the element has children
    bool expandable = false;         // it shows and hides what it holds (GTK 3's expander)
};

// Which of the facts the translation of a role reads.
enum class RoleNeeds { nothing, states, place, parent, children };
RoleNeeds roleNeeds(AtspiRole role);

// The AX role that an AT-SPI role stands for; empty for an element that is gone.
QString axRoleOf(AtspiRole role, const RoleFacts& facts);

// The AT-SPI state that an AX flag reads (AXFocused, AXSelected, AXExpanded, AXEnabled).
std::optional<AtspiStateType> stateOf(const QString& attribute);

} // namespace tuvela::atspi
