#include "SpeechInput/speaking/SoundOut.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

// A device stream that never plays on by itself: what is written stays until the stream is
// opened again, so a full stream takes nothing more.
class HeldSpeaker final : public Speaker {
public:
    std::vector<std::int16_t> stream; // what the open stream holds, oldest first
    qint64 capacity = 4800;
    bool there = true; // whether the sound server can be reached
    int opens = 0;

    bool open() override {
        ++opens;
        stream.clear();
        return there;
    }
    void play() override {}
    qint64 room() override { return capacity - qint64(stream.size()); }
    void write(const std::int16_t* samples, qint64 count) override {
        stream.insert(stream.end(), samples, samples + count);
    }
};

struct Output {
    HeldSpeaker* speaker = new HeldSpeaker;
    SoundOut out;
    int firsts = 0;

    explicit Output(SoundTiming timing = {}) : out(std::unique_ptr<Speaker>(speaker), timing) {
        out.onFirstSamples = [this] { ++firsts; };
    }

    quint64 sound(std::int16_t value, std::size_t count) {
        const quint64 stream = out.begin();
        const std::vector<std::int16_t> samples(count, value);
        out.write(stream, samples.data(), samples.size());
        return stream;
    }
};

// After a sound that was stopped or heard to its end, the next one starts on an empty stream,
// ahead of anything the last one left there.
TEST(SoundOut, TheNextSoundStartsOnAnEmptyStream) {
    struct Case {
        const char* what;
        bool stopped;
    };
    for (const Case c : {Case{"stopped", true}, Case{"heard to its end", false}}) {
        Output o;
        quint64 last = 0;
        if (c.stopped) {
            last = o.sound(1, 24000); // a second: the stream fills and stays full
            ASSERT_TRUE(test::spinUntil([&] { return o.firsts == 1; })) << c.what;
            ASSERT_EQ(o.speaker->room(), 0) << c.what;
            o.out.stop();
        } else {
            bool drained = false;
            last = o.out.begin([&] { drained = true; });
            const std::vector<std::int16_t> samples(240, 1);
            o.out.write(last, samples.data(), samples.size());
            o.out.close(last);
            ASSERT_TRUE(test::spinUntil([&] { return drained; })) << c.what;
            EXPECT_EQ(o.firsts, 1) << c.what;
        }
        o.sound(2, 480);
        // What the synthesizer's thread still writes for the last sound is never heard.
        const std::vector<std::int16_t> late(240, 1);
        o.out.write(last, late.data(), late.size());
        ASSERT_TRUE(test::spinUntil([&] { return o.firsts == 2; })) << c.what;
        EXPECT_EQ(o.speaker->stream, std::vector<std::int16_t>(480, 2)) << c.what;
    }
}

// The first samples of a sound go to the device when they come, not at the next feed.
TEST(SoundOut, TheFirstSamplesAreHandedOverAtOnce) {
    Output o(SoundTiming{24h});
    o.sound(3, 480);
    ASSERT_TRUE(test::spinUntil([&] { return o.firsts == 1; }));
    EXPECT_EQ(o.speaker->stream, std::vector<std::int16_t>(480, 3));
}

// A device that could not be opened (the sound server away) is tried again at the next sound,
// and the sound that found none ends at once rather than never.
TEST(SoundOut, ADeviceThatWasAwayIsTriedAgainAtTheNextSound) {
    Output o;
    o.speaker->there = false;
    bool drained = false;
    const quint64 away = o.out.begin([&] { drained = true; });
    const std::vector<std::int16_t> samples(240, 4);
    o.out.write(away, samples.data(), samples.size());
    o.out.close(away);
    ASSERT_TRUE(test::spinUntil([&] { return drained; }));
    EXPECT_FALSE(o.out.working());
    EXPECT_TRUE(o.speaker->stream.empty());

    o.speaker->there = true;
    o.sound(5, 480);
    ASSERT_TRUE(test::spinUntil([&] { return o.firsts == 1; }));
    EXPECT_TRUE(o.out.working());
    EXPECT_EQ(o.speaker->stream, std::vector<std::int16_t>(480, 5));
    EXPECT_EQ(o.speaker->opens, 2);
}

} // namespace
} // namespace tuvela
