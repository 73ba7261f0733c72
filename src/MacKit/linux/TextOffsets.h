#pragma once

#include <QString>

namespace tuvela::atspi {

// UTF-16 positions (what AX ranges count) and character positions (what AT-SPI counts).
qint64 toCharacters(const QString& text, qint64 units);
qint64 toUnits(const QString& text, qint64 characters);

} // namespace tuvela::atspi
