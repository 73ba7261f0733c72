#pragma once

#include <QString>

namespace tuvela::Screen {

// Saves the whole screen as it is now, our own windows included, as a PNG; false when it cannot.
bool photograph(const QString& path);

} // namespace tuvela::Screen
