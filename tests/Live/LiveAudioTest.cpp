/*
 * Checks the conversion of float samples to 16-bit PCM and back, and the bookkeeping of how much
 * queued speech has been heard. PcmReader is fed one stream in uneven chunks, so its state between
 * calls matters. PlaybackClock runs on a manual clock, so the test sets the time itself.
 */
#include "Live/LiveAudio.h"
#include "Live/PlaybackClock.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

TEST(LiveAudio, SixteenBitFormAndLevel) {
    const std::vector<float> samples{1.0f, 2.0f, -1.0f, -2.0f, 0.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    const QByteArray pcm = LiveAudio::pcm16(samples);
    ASSERT_EQ(pcm.size(), 16);
    const auto at = [&](int i) { return qint16(quint16(quint8(pcm[2 * i]) | (quint8(pcm[2 * i + 1]) << 8))); };
    // Samples are held to the range -1 to 1, then scaled by 32767 and cut towards zero: 0.5 gives
    // 16383.5, so 16383. NaN comes out as full scale.
    const qint16 expected[] = {32767, 32767, -32767, -32767, 16383, -16383, 32767, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(i), expected[i]) << i;
    EXPECT_FLOAT_EQ(LiveAudio::level(std::vector<float>{0.5f, -0.5f}), 0.5f);
    EXPECT_EQ(LiveAudio::level(std::vector<float>{}), 0.0f);
}

TEST(LiveAudio, AnOddByteIsCarriedIntoTheNextChunk) {
    LiveAudio::PcmReader reader;
    // 0x4000 = 16384 and 0xC000 = -16384, split across chunks in the middle of a sample.
    EXPECT_TRUE(reader.samples(QByteArray("\x00", 1)).empty());
    EXPECT_TRUE(reader.carrying());
    const auto first = reader.samples(QByteArray("\x40\x00", 2));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    // The byte 0x00 left over from the chunk before is the low half, 0xC0 the high half.
    const auto second = reader.samples(QByteArray("\xC0", 1));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0], -0.5f);
    EXPECT_FALSE(reader.carrying());
}

TEST(PlaybackClock, RunsBackToBackAndTellsWhatWasPlayed) {
    auto clock = std::make_shared<test::ManualClock>();
    PlaybackClock playback(clock);
    EXPECT_EQ(playback.hush(), std::nullopt);
    // 2,400 frames: 0.1 s.
    playback.queued(2400 / 24000.0);
    EXPECT_TRUE(playback.playing());
    EXPECT_EQ(playback.hush(), 0);
    EXPECT_FALSE(playback.playing());

    playback.queued(0.5);
    playback.queued(0.5);
    clock->advance(700ms);
    // Counted from the start of the run, not of the second piece: 700 of 1000 ms.
    EXPECT_EQ(playback.hush(), 700);

    playback.queued(0.5);
    clock->advance(300ms);
    playback.queued(0.5); // extends the run
    clock->advance(300ms);
    EXPECT_NEAR(playback.remaining(), 0.4, 1e-6);
    clock->advance(500ms);
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(playback.hush(), std::nullopt);
    playback.queued(0.5); // the queue ran dry: a new run
    clock->advance(100ms);
    EXPECT_EQ(playback.hush(), 100);
}

} // namespace
} // namespace tuvela
