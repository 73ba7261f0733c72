#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace tuvela::LiveAudio {

// 16-bit little-endian PCM of float samples: 1 and above (and NaN) give 32767, the rest is raised
// to at least -1, scaled by 32767 and cut towards zero.
QByteArray pcm16(const float* samples, std::size_t count);
inline QByteArray pcm16(const std::vector<float>& samples) { return pcm16(samples.data(), samples.size()); }
// The root mean square of the samples (0 for none).
float level(const float* samples, std::size_t count);
inline float level(const std::vector<float>& samples) { return level(samples.data(), samples.size()); }

// Turns a stream of 16-bit PCM chunks into float samples (each divided by 32768). A chunk that
// ends in the middle of a sample keeps its last byte for the next one instead of dropping it.
class PcmReader {
public:
    std::vector<float> samples(const QByteArray& pcm);
    void reset() { carry_.clear(); }
    bool carrying() const { return !carry_.isEmpty(); }

private:
    QByteArray carry_;
};

} // namespace tuvela::LiveAudio
