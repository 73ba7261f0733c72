#include "SpeechInput/Audio.h"

#include <algorithm>
#include <cstdint>

namespace tuvela::Audio {

namespace {

void put32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

void put16(char* at, std::uint16_t value) {
    at[0] = char(value & 0xff);
    at[1] = char((value >> 8) & 0xff);
}

} // namespace

QByteArray wav(const Samples& samples, int sampleRate) {
    const auto dataSize = std::uint32_t(samples.size() * 2);
    QByteArray out(44 + qsizetype(dataSize), Qt::Uninitialized);
    char* head = out.data();
    std::copy_n("RIFF", 4, head);
    put32(head + 4, 36 + dataSize);
    std::copy_n("WAVEfmt ", 8, head + 8);
    put32(head + 16, 16);
    put16(head + 20, 1);
    put16(head + 22, 1);
    put32(head + 24, std::uint32_t(sampleRate));
    put32(head + 28, std::uint32_t(sampleRate) * 2);
    put16(head + 32, 2);
    put16(head + 34, 16);
    std::copy_n("data", 4, head + 36);
    put32(head + 40, dataSize);
    char* data = head + 44;
    for (const float x : samples) {
        // NaN fails `x < 1` and so counts as full scale; -1 and below give -32767, never -32768.
        const float clamped = (x < 1.0f) ? std::max(x, -1.0f) : 1.0f;
        const auto value = std::int16_t(clamped * 32767.0f);
        put16(data, std::uint16_t(value));
        data += 2;
    }
    return out;
}

} // namespace tuvela::Audio
