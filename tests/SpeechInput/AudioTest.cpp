#include "SpeechInput/Audio.h"
#include "SpeechInput/hearing/RecognizerKind.h"
#include "SpeechInput/SpeechError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tuvela {
namespace {

std::uint32_t u32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

std::int16_t s16(const QByteArray& b, int at) { return std::int16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8)); }

TEST(Audio, WavHeaderOfEmptyAndOneSecond) {
    const QByteArray empty = Audio::wav({}, 16000);
    ASSERT_EQ(empty.size(), 44);
    EXPECT_EQ(empty.left(4), "RIFF");
    EXPECT_EQ(u32(empty, 4), 36u);
    EXPECT_EQ(empty.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(empty, 16), 16u);
    EXPECT_EQ(s16(empty, 20), 1);
    EXPECT_EQ(s16(empty, 22), 1);
    EXPECT_EQ(s16(empty, 32), 2);
    EXPECT_EQ(s16(empty, 34), 16);
    EXPECT_EQ(empty.mid(36, 4), "data");
    EXPECT_EQ(u32(empty, 40), 0u);

    const QByteArray second = Audio::wav(Samples(16000, 0.25f), 16000);
    EXPECT_EQ(second.size(), 32044);
    EXPECT_EQ(u32(second, 4), 32036u);
    EXPECT_EQ(u32(second, 24), 16000u);
    EXPECT_EQ(u32(second, 28), 32000u);
    EXPECT_EQ(u32(second, 40), 32000u);
    EXPECT_EQ(u32(Audio::wav({}, 44100), 24), 44100u);
}

TEST(Audio, WavSamplesAreClampedAndTruncated) {
    const Samples in{2.0f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -3.0f, std::nanf("")};
    const std::int16_t want[] = {32767, 32767, 16383, 0, -16383, -32767, -32767, 32767};
    const QByteArray bytes = Audio::wav(in, 16000);
    ASSERT_EQ(bytes.size(), 44 + 2 * int(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(s16(bytes, 44 + 2 * int(i)), want[i]) << i;
}

TEST(Audio, KindTitlesAndCodedErrors) {
    EXPECT_EQ(RecognizerKinds::title(RecognizerKind::parakeet), "Parakeet");
    EXPECT_EQ(RecognizerKinds::title(RecognizerKind::apple), "Система");
    EXPECT_EQ(RecognizerKinds::title(RecognizerKind::server), "Свій сервер");
    const SpeechError error(SpeechError::Code::noMicrophone);
    EXPECT_EQ(error.domain(), "Tuvela");
    EXPECT_EQ(error.number(), 6);
    EXPECT_EQ(error.message(), "мікрофон не знайдено");
    EXPECT_EQ(describe(std::make_exception_ptr(SpeechError(SpeechError::Code::serverFailed))),
              "Сервер розпізнавання відповів помилкою");
    // This computer has no recogniser of its system: it says so, in its own words.
    EXPECT_EQ(SpeechError(SpeechError::Code::systemRecognizerUnavailable).message(),
              "Системне розпізнавання мовлення недоступне на цьому комп'ютері");
    EXPECT_EQ(SpeechError(SpeechError::Code::systemRecognizerSilent).message(), "Системне розпізнавання мовлення не відповіло");
}

} // namespace
} // namespace tuvela
