#pragma once

#include <QByteArray>

#include <vector>

namespace tuvela {

// Listening audio: mono 32-bit float samples at 16 kHz, passed by value.
using Samples = std::vector<float>;

namespace Audio {

inline constexpr int rate = 16000;
inline constexpr int channels = 1;

// The bytes of a 16-bit mono PCM WAV file holding the samples at `sampleRate`.
QByteArray wav(const Samples& samples, int sampleRate);

} // namespace Audio

} // namespace tuvela
