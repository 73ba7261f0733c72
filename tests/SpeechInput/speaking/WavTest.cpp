/*
 * Checks both directions of the WAV code: float samples written by Audio::wav come back from
 * wavSamples as 16-bit-scale values at whatever rate is asked for, and malformed or unsupported
 * bytes give no samples.
 */
#include "SpeechInput/speaking/SoundOut.h"
#include "SpeechInput/Audio.h"
#include "SpeechInput/speaking/Wav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tuvela {
namespace {

TEST(Wav, WrittenFilesReadBackAtAnyRate) {
    std::vector<float> tone;
    for (int i = 0; i < 44100; ++i)
        tone.push_back(float(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    const QByteArray file = Audio::wav(tone, 44100);
    EXPECT_TRUE(file.startsWith("RIFF"));
    // A 44-byte header, then one channel of two-byte samples: 44 + 88200 = 88244.
    EXPECT_EQ(file.size(), 44 + 2 * 44100);
    const auto same = wavSamples(file, 44100);
    ASSERT_TRUE(same);
    ASSERT_EQ(same->size(), tone.size());
    EXPECT_NEAR((*same)[100], tone[100] * 32767, 1.0);
    // One second at 44.1 kHz is one second at 24 kHz, the tone's level kept.
    const auto resampled = wavSamples(file, SoundOut::rate);
    ASSERT_TRUE(resampled);
    EXPECT_NEAR(double(resampled->size()), 24000, 2);
    const auto peak = *std::max_element(resampled->begin(), resampled->end());
    // The tone peaks at 0.5, and 0.5 * 32767 is about 16383; the margin leaves room for the
    // resampler's ripple.
    EXPECT_NEAR(peak, 16383, 300);
}

TEST(Wav, OnlyPcmAndFloatFilesAreRead) {
    const QByteArray good = Audio::wav({0.1f, -0.1f}, 24000);
    QByteArray eightBit = good;
    eightBit[34] = 8; // bits per sample
    // 36 bytes keep the RIFF header (12) and the format chunk (24), so the data chunk is missing
    // altogether.
    QByteArray noData = good.left(36);
    for (const QByteArray& bad : {QByteArray(), QByteArray("RIFF"), QByteArray("ID3\3xxxxxxxxxxxx"), eightBit, noData})
        EXPECT_FALSE(wavSamples(bad, 24000)) << bad.toHex().toStdString();
    EXPECT_EQ(wavSamples(good, 24000)->size(), 2u);
}

} // namespace
} // namespace tuvela
