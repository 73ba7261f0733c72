#pragma once

#include <QString>

#include <vector>

namespace tuvela {

// Writes mono 16 kHz samples as an MPEG-4 AAC file at 32 kbit/s. Returns the empty text on
// success, otherwise why not (a partly written file is removed).
QString writeAac(const QString& path, const std::vector<float>& samples);
// The length of an audio file in seconds; 0 when it cannot be opened or read.
double audioSeconds(const QString& path);

} // namespace tuvela
