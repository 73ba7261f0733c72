#pragma once

#include <QString>

// Where the application keeps its files. The environment is read at every call, so a test can
// point HOME and the XDG variables at a temporary folder.
namespace tuvela::Places {

// The owner's home folder.
QString home();
// The application's data: $XDG_DATA_HOME/Tuvela (~/.local/share/Tuvela).
QString data();
// The conversation records: the data folder's Records.
QString records();
// The log's folder: $XDG_STATE_HOME/Tuvela (~/.local/state/Tuvela).
QString state();
QString log();
// $XDG_CONFIG_HOME/Tuvela (~/.config/Tuvela) and its defaults.json.
QString config();
QString defaults();
// The owner's notebooks: ~/Tuvela.
QString notebooks();

} // namespace tuvela::Places
