#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace tuvela {

// The samples of a WAV file (PCM 16-bit or 32-bit float, any rate, channels mixed to mono),
// resampled to `rate`; none when the data is no such file.
std::optional<std::vector<std::int16_t>> wavSamples(const QByteArray& wav, int rate);

// A mono 16-bit WAV file of float samples in [-1, 1].
QByteArray wavFile(const std::vector<float>& samples, int rate);

} // namespace tuvela
