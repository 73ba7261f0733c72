#include "SpeechInput/speaking/Wav.h"

#include "Kernel/Resampler.h"
#include "SpeechInput/speaking/SoundOut.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvela {

std::optional<std::vector<std::int16_t>> wavSamples(const QByteArray& wav, int rate) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(wav.constData());
    int format = 0, channels = 0, sampleRate = 0, bits = 0;
    qsizetype offset = 12;
    const uchar* data = nullptr;
    qsizetype dataSize = 0;
    while (offset + 8 <= wav.size()) {
        const QByteArray id = wav.mid(offset, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes + offset + 4);
        const qsizetype body = offset + 8;
        const qsizetype available = std::min<qsizetype>(size, wav.size() - body);
        if (id == "fmt " && available >= 16) {
            format = qFromLittleEndian<quint16>(bytes + body);
            channels = qFromLittleEndian<quint16>(bytes + body + 2);
            sampleRate = int(qFromLittleEndian<quint32>(bytes + body + 4));
            bits = qFromLittleEndian<quint16>(bytes + body + 14);
            if (format == 0xFFFE && available >= 26)
                format = qFromLittleEndian<quint16>(bytes + body + 24); // the extensible form's sub-format
        } else if (id == "data") {
            data = bytes + body;
            dataSize = available;
            break;
        }
        offset = body + qsizetype(size) + (size & 1);
    }
    const bool pcm16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (!data || channels < 1 || channels > 8 || sampleRate < 1000 || sampleRate > 384000 || !(pcm16 || float32))
        return std::nullopt;
    const int width = bits / 8;
    const qsizetype frames = dataSize / (width * channels);
    std::vector<std::int16_t> mono(std::size_t(frames), 0);
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const uchar* at = data + (f * channels + c) * width;
            if (pcm16) {
                sum += qFromLittleEndian<qint16>(at);
            } else {
                float value;
                const quint32 raw = qFromLittleEndian<quint32>(at);
                std::memcpy(&value, &raw, sizeof value);
                sum += std::clamp(double(value), -1.0, 1.0) * 32767.0;
            }
        }
        mono[std::size_t(f)] = std::int16_t(std::lround(sum / channels));
    }
    if (sampleRate == rate)
        return mono;
    std::vector<std::int16_t> out;
    out.reserve(std::size_t(double(frames) * rate / sampleRate) + 2);
    Resampler resampler(sampleRate, rate, Resampler::Sample::int16);
    resampler.push(mono.data(), mono.size(), out);
    resampler.flush(out);
    return out;
}

} // namespace tuvela
