#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace tuvela {

// The samples of a WAV file (PCM 16-bit or 32-bit float, any rate, channels mixed to mono),
// resampled to `rate`; none when the data is no such file.
std::optional<std::vector<std::int16_t>> wavSamples(const QByteArray& wav, int rate);

} // namespace tuvela
