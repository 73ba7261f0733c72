#include "Kernel/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tuvela {
namespace {

std::vector<float> tone(double hz, double rate, std::size_t count, float amplitude = 0.5f) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Piece by piece (the microphone's buffers, odd sizes too) gives what one go gives: no break at
// the edges, and the pace kept.
TEST(Resampler, ChunksContinueOneAnother) {
    const std::vector<float> input = tone(440, 48000, 48000);
    Resampler whole(48000, 16000);
    std::vector<float> once = whole.push(input);
    const auto rest = whole.flush();
    once.insert(once.end(), rest.begin(), rest.end());

    Resampler pieces(48000, 16000);
    std::vector<float> chunked;
    const std::size_t sizes[] = {2048, 1, 333, 4096, 7};
    std::size_t at = 0;
    for (int i = 0; at < input.size(); ++i) {
        const std::size_t n = std::min(sizes[i % 5], input.size() - at);
        const auto out = pieces.push(input.data() + at, n);
        chunked.insert(chunked.end(), out.begin(), out.end());
        at += n;
    }
    const auto tail = pieces.flush();
    chunked.insert(chunked.end(), tail.begin(), tail.end());

    ASSERT_NEAR(double(once.size()), 16000, 2);
    ASSERT_EQ(chunked.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(chunked[i], once[i], 1e-6) << i;
}

// What lies above the new rate's half is filtered away, not folded back as a false tone (linear
// interpolation turns a 10 kHz tone at 48 kHz into a loud 6 kHz one at 16 kHz); what lies below
// passes.
TEST(Resampler, NoAliasing) {
    Resampler high(48000, 16000);
    const auto above = high.push(tone(10000, 48000, 48000));
    EXPECT_LT(rms(above, 2000, above.size()), 0.005);
    Resampler low(48000, 16000);
    const auto below = low.push(tone(1000, 48000, 48000));
    EXPECT_NEAR(rms(below, 2000, below.size()), 0.5 / std::sqrt(2.0), 0.01);
}

// 16-bit streams (the system voice at 22,050 Hz to the output's 24 kHz) the same way.
TEST(Resampler, SixteenBit) {
    std::vector<std::int16_t> input;
    for (int i = 0; i < 22050; ++i)
        input.push_back(std::int16_t(10000 * std::sin(2 * M_PI * 300 * i / 22050.0)));
    Resampler up(22050, 24000, Resampler::Sample::int16);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < input.size(); at += 1000)
        up.push(input.data() + at, std::min<std::size_t>(1000, input.size() - at), out);
    up.flush(out);
    EXPECT_NEAR(double(out.size()), 24000, 2);
    // The same tone: its peak and its zero crossings in place (300 Hz, 600 crossings a second).
    int crossings = 0;
    std::int16_t peak = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        crossings += (out[i - 1] < 0) != (out[i] < 0);
        peak = std::max(peak, out[i]);
    }
    EXPECT_NEAR(crossings, 600, 3);
    EXPECT_NEAR(peak, 10000, 150);
}

} // namespace
} // namespace tuvela
