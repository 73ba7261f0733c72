#include "ScriptedDetector.h"
#include "SpeechInput/hearing/PhraseCutter.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::ScriptedDetector;
using Step = ScriptedDetector::Step;
constexpr auto start = VoiceEvent::speechStart;
constexpr auto end = VoiceEvent::speechEnd;

struct Heard {
    int starts = 0;
    std::vector<std::pair<std::size_t, bool>> partials; // (size, paused)
    std::vector<Samples> phrases;
    std::vector<float> levels;

    PhraseCutter::Callbacks callbacks() {
        return {[this] { ++starts; }, [this](const Samples& s, bool paused) { partials.push_back({s.size(), paused}); },
                [this](const Samples& s) { phrases.push_back(s); }, [this](float l) { levels.push_back(l); }};
    }
};

// Chunk number i is filled with the value i, so a phrase shows which chunks it holds.
void feedChunks(PhraseCutter& cutter, int from, int count) {
    for (int i = from; i < from + count; ++i)
        cutter.take(Samples(4096, float(i) / 1000.0f));
}

TEST(PhraseCutter, CutsBatchesIntoChunksAndMeasuresLevel) {
    ScriptedDetector detector;
    Heard heard;
    PhraseCutter cutter(detector, {}, heard.callbacks());
    cutter.take(Samples(10000, 0.0f));
    EXPECT_EQ(detector.calls(), 2);
    EXPECT_EQ(heard.levels, (std::vector<float>{0.0f, 0.0f}));
    Samples loud(2288);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i % 2) ? 0.5f : -0.5f;
    cutter.take(loud); // 1,808 left over + 2,288 = one chunk
    EXPECT_EQ(detector.calls(), 3);
    EXPECT_FLOAT_EQ(PhraseCutter::level(loud.data(), 2048), 0.5f);
}

TEST(PhraseCutter, PhraseBeginsWithThePreRoll) {
    const struct {
        int quiet;
        std::vector<float> firsts; // the value of each chunk in the phrase, up to the end chunk
    } cases[] = {{0, {0.000f, 0.001f}}, {2, {0.001f, 0.002f, 0.003f}}, {5, {0.004f, 0.005f, 0.006f}}};
    for (const auto& c : cases) {
        ScriptedDetector detector;
        Heard heard;
        PhraseCutter cutter(detector, {}, heard.callbacks());
        detector.repeat({VoiceEvent::none, 0.0f}, c.quiet);
        detector.script({{start, 1}, {end, 1}});
        feedChunks(cutter, 0, c.quiet + 2);
        ASSERT_EQ(heard.phrases.size(), 1u) << c.quiet;
        const Samples& phrase = heard.phrases[0];
        ASSERT_EQ(phrase.size(), c.firsts.size() * 4096) << c.quiet;
        for (std::size_t i = 0; i < c.firsts.size(); ++i)
            EXPECT_FLOAT_EQ(phrase[i * 4096], c.firsts[i]) << c.quiet;
        EXPECT_EQ(heard.starts, 1);
    }
}

TEST(PhraseCutter, PartialsOnEverySecondChunkAndOncePerPause) {
    ScriptedDetector detector;
    Heard heard;
    PhraseCutter cutter(detector, {}, heard.callbacks());
    detector.script({{start, 1}, {VoiceEvent::none, 0.9f}, {VoiceEvent::none, 0.9f}, {VoiceEvent::none, 0.9f},
                     {VoiceEvent::none, 0.9f}, {VoiceEvent::none, 0.1f}, {VoiceEvent::none, 0.2f},
                     {VoiceEvent::none, 0.34f}, {VoiceEvent::none, 0.35f}, {VoiceEvent::none, 0.1f},
                     {start, 1}, {VoiceEvent::none, 0.9f}});
    feedChunks(cutter, 0, 12);
    // counts 1..4 loud (partials at 2, 4); 5..7 quiet (one paused partial at 5); 8 at 0.35 is
    // loud and even; 9 quiet again (paused once more); the second start changes nothing and is
    // not counted; 10 loud and even.
    const std::vector<std::pair<std::size_t, bool>> want{{3 * 4096, false}, {5 * 4096, false}, {6 * 4096, true},
                                                         {9 * 4096, false}, {10 * 4096, true}, {12 * 4096, false}};
    EXPECT_EQ(heard.partials, want);
    EXPECT_EQ(heard.starts, 1);
}

// Without a taker of partial phrases the detector is not asked for the probability, and the
// phrases come as they do with one.
TEST(PhraseCutter, WithoutPartialsTheSamePhrasesAndNoProbabilityAsked) {
    const std::initializer_list<Step> script{{VoiceEvent::none, 0}, {start, 1}, {VoiceEvent::none, 0.9f},
                                             {VoiceEvent::none, 0.1f}, {VoiceEvent::none, 0.9f}, {end, 1},
                                             {VoiceEvent::none, 0}, {start, 1}, {end, 1}};
    std::vector<Heard> heard(2);
    for (const bool partials : {true, false}) {
        ScriptedDetector detector;
        Heard& h = heard[partials ? 0 : 1];
        PhraseCutter::Callbacks callbacks = h.callbacks();
        if (!partials)
            callbacks.onPartial = nullptr;
        PhraseCutter cutter(detector, {}, callbacks);
        EXPECT_EQ(detector.lastProbability, partials ? Probability::wanted : Probability::unwanted);
        detector.script(script);
        feedChunks(cutter, 0, 9);
    }
    EXPECT_FALSE(heard[0].partials.empty());
    EXPECT_TRUE(heard[1].partials.empty());
    EXPECT_EQ(heard[0].starts, heard[1].starts);
    EXPECT_EQ(heard[0].phrases, heard[1].phrases);
    EXPECT_EQ(heard[0].levels, heard[1].levels);
}

TEST(PhraseCutter, ShortPhrasesAreDroppedAndLongOnesHandedOn) {
    {
        ScriptedDetector detector; // 70 s without an end: handed on past 960,000 samples
        Heard heard;
        PhraseCutter cutter(detector, {}, heard.callbacks());
        detector.script({{start, 1}});
        const int chunks = 70 * 16000 / 4096;
        detector.repeat({VoiceEvent::none, 0.9f}, chunks - 1);
        detector.script({{end, 1}});
        feedChunks(cutter, 0, chunks + 1);
        ASSERT_EQ(heard.phrases.size(), 2u);
        EXPECT_EQ(heard.phrases[0].size(), 235u * 4096); // the first size above 960,000
        EXPECT_EQ(heard.phrases[1].size(), std::size_t(chunks + 1 - 235) * 4096);
        EXPECT_EQ(heard.starts, 1);
    }
    {
        ScriptedDetector detector; // speech ends on the first chunk after a hand-over: 4,096 samples
        Heard heard;
        PhraseCutter cutter(detector, {}, heard.callbacks());
        detector.script({{start, 1}});
        detector.repeat({VoiceEvent::none, 0.9f}, 234);
        detector.script({{end, 1}});
        feedChunks(cutter, 0, 236);
        EXPECT_EQ(heard.phrases.size(), 1u);
    }
}

TEST(PhraseCutter, FailedChunkIsDroppedAndResetForgetsThePhrase) {
    ScriptedDetector detector;
    Heard heard;
    PhraseCutter cutter(detector, {}, heard.callbacks());
    detector.script({{start, 1}, {VoiceEvent::none, -1}, {VoiceEvent::none, 1}, {end, 1}});
    feedChunks(cutter, 0, 4);
    ASSERT_EQ(heard.phrases.size(), 1u);
    EXPECT_EQ(heard.phrases[0].size(), 3u * 4096); // the failed chunk is not in it
    EXPECT_EQ(heard.levels.size(), 4u);

    detector.script({{start, 1}, {VoiceEvent::none, 1}});
    feedChunks(cutter, 0, 2);
    cutter.reset();
    detector.script({{end, 1}});
    feedChunks(cutter, 0, 1);
    EXPECT_EQ(heard.phrases.size(), 1u);
    // The stream is reset in place, not made again.
    EXPECT_EQ(detector.opened(), 1);
    EXPECT_EQ(detector.resets(), 1);
}

} // namespace
} // namespace tuvela
