/*
 * Converts sound between float samples and 16-bit PCM bytes and measures its loudness. pcm16 and
 * level handle a whole buffer in one go, while PcmReader holds up to one byte between calls, so it
 * serves one stream at a time and needs a reset before another.
 */
#include "Live/LiveAudio.h"

#include <cmath>
#include <cstdint>

namespace tuvela::LiveAudio {

QByteArray pcm16(const float* samples, std::size_t count) {
    QByteArray out(qsizetype(count * 2), Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        std::int16_t value;
        // Written as a negation so that NaN, which fails the comparison, lands here and does not
        // reach the integer cast.
        if (!(sample < 1.0f))
            value = 32767;
        else
            value = std::int16_t(std::trunc(std::max(sample, -1.0f) * 32767.0f));
        const auto bits = std::uint16_t(value);
        bytes[2 * i] = bits & 0xff;
        bytes[2 * i + 1] = bits >> 8;
    }
    return out;
}

float level(const float* samples, std::size_t count) {
    if (count == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(count)));
}

std::vector<float> PcmReader::samples(const QByteArray& pcm) {
    QByteArray bytes = carry_.isEmpty() ? pcm : carry_ + pcm;
    carry_.clear();
    // Chunks of 3 and then 5 bytes give 1 sample with 1 byte kept, then 3 samples.
    if (bytes.size() % 2) {
        carry_ = bytes.right(1);
        bytes.chop(1);
    }
    std::vector<float> out(std::size_t(bytes.size() / 2));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(std::int16_t(std::uint16_t(data[2 * i] | (data[2 * i + 1] << 8)))) / 32768.0f;
    return out;
}

} // namespace tuvela::LiveAudio
