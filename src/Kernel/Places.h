#pragma once

#include <QString>

#include <optional>

namespace tuvela {

// The user's private temporary folder: $XDG_RUNTIME_DIR/tuvela, or /tmp/tuvela-UID without one.
// Made with mode 0700 when missing; an existing one is used only when it is a real folder (not a
// link) owned by this user, and its mode is then narrowed to 0700. Nothing when that fails: a
// folder another user could have prepared is never used.
std::optional<QString> privateTemp();

} // namespace tuvela

namespace tuvela {

// The install folder ("Tuvela.app") the running program was started from: the folder above bin/
// when it holds info.json; nothing for a program run from its build tree.
std::optional<QString> runningInstall();

} // namespace tuvela
