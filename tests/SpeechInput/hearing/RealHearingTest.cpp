#include "SpokenPhrase.h"
#include "support/Tasks.h"
#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/hearing/SileroDetector.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace tuvela {
namespace {

// The real detector over a spoken phrase, fed at real-time pace.
TEST(Hearing, RehearsedPhraseIsOnePhrase) {
    QString why;
    if (!detectorHere(&why))
        GTEST_SKIP() << why.toStdString();
    const Samples phrase = spoken(phraseText);
    if (phrase.empty())
        GTEST_SKIP() << "no espeak-ng";
    Ears ears;
    Heard heard;
    heard.attach(ears);
    test::run(ears.rehearse(withSilence(phrase, 1.0, 1.5)));
    EXPECT_EQ(heard.starts, 1);
    EXPECT_GE(heard.partials, 1);
    const auto phrases = heard.got();
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_GT(phrases[0], phrase.size() * 7 / 10);
    EXPECT_LT(phrases[0], phrase.size() + std::size_t(1.5 * Audio::rate));
}

// The end of speech is told in the chunk in which the detector's silence runs out, as it is
// when the same samples come one 512-sample window at a time, and not a chunk later.
TEST(Hearing, TheEndOfSpeechIsToldInTheChunkWhereTheSilenceRunsOut) {
    QString why;
    if (!detectorHere(&why))
        GTEST_SKIP() << why.toStdString();
    const Samples phrase = spoken(phraseText);
    if (phrase.empty())
        GTEST_SKIP() << "no espeak-ng";
    Segmentation segmentation;
    // Where speech ends, in samples, fed `size` samples at a time.
    const auto endIn = [&](const Samples& audio, std::size_t size) -> std::size_t {
        auto stream = SileroDetector::shared()->open(segmentation, Probability::unwanted);
        for (std::size_t at = 0; at + size <= audio.size(); at += size)
            if (stream->process(Samples(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + size)))
                    .event == VoiceEvent::speechEnd)
                return at + size;
        return 0;
    };
    // Phrases whose ends fall at different places in a chunk.
    for (const double before : {1.0, 1.1, 1.2, 1.3}) {
        const Samples audio = withSilence(phrase, before, 2.0);
        const std::size_t window = endIn(audio, 512);
        ASSERT_GT(window, 0u) << before;
        const std::size_t chunk = endIn(audio, 4096);
        EXPECT_EQ(chunk, (window + 4095) / 4096 * 4096) << before;
    }
}

// Counts the windows each of the toolkit's detectors is fed: one window, one run of its model.
struct FedWindows {
    static inline std::mutex lock;
    static inline std::map<const SherpaOnnxVoiceActivityDetector*, std::size_t> byDetector;
    static inline void (*accept)(const SherpaOnnxVoiceActivityDetector*, const float*, int32_t) = nullptr;

    static std::shared_ptr<const SherpaApi> counting(const SherpaApi& real) {
        auto api = std::make_shared<SherpaApi>(real);
        accept = real.VoiceActivityDetectorAcceptWaveform;
        api->VoiceActivityDetectorAcceptWaveform = [](const SherpaOnnxVoiceActivityDetector* d, const float* s,
                                                      int32_t n) {
            {
                std::lock_guard guard(lock);
                ++byDetector[d];
            }
            accept(d, s, n);
        };
        return api;
    }
    static std::vector<std::size_t> take() {
        std::lock_guard guard(lock);
        std::vector<std::size_t> counts;
        for (const auto& [detector, count] : byDetector)
            counts.push_back(count);
        byDetector.clear();
        return counts;
    }
};

// A stream that need not report the speech probability runs the model once per window, and
// speech starts and phrases end at the same samples as with the probability; with it, the pause
// inside a phrase is still handed on as a paused partial.
TEST(Hearing, WithoutPartialsTheModelRunsOncePerWindowAndPhrasesEndWhereTheyDid) {
    QString why;
    if (!detectorHere(&why))
        GTEST_SKIP() << why.toStdString();
    const Samples phrase = spoken(phraseText);
    if (phrase.empty())
        GTEST_SKIP() << "no espeak-ng";
    const auto real = Sherpa::shared();
    ASSERT_TRUE(real);
    SileroDetector detector(FedWindows::counting(*real), SherpaPlace::standard().vadModel());
    // Two phrases, the first with a pause shorter than the silence that ends one.
    Samples audio = withSilence(phrase, 1.0, 0.3);
    const Samples second = withSilence(phrase, 0.0, 1.6);
    audio.insert(audio.end(), second.begin(), second.end());
    const Samples third = withSilence(phrase, 0.3, 2.0);
    audio.insert(audio.end(), third.begin(), third.end());
    struct Told {
        std::vector<std::size_t> starts;                      // where speech was told to start
        std::vector<std::pair<std::size_t, std::size_t>> ends; // where a phrase was handed on, its size
        int paused = 0;
        int partials = 0;
    };
    const auto hear = [&](bool partials) {
        Told told;
        std::size_t at = 0;
        PhraseCutter::Callbacks callbacks{[&] { told.starts.push_back(at); }, nullptr,
                                          [&](const Samples& s) { told.ends.emplace_back(at, s.size()); },
                                          [](float) {}};
        if (partials)
            callbacks.onPartial = [&](const Samples&, bool paused) {
                ++told.partials;
                told.paused += paused ? 1 : 0;
            };
        FedWindows::take();
        PhraseCutter cutter(detector, Segmentation{}, callbacks);
        for (; at + 2048 <= audio.size(); at += 2048)
            cutter.take(Samples(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 2048)));
        return told;
    };
    const Told with = hear(true);
    const std::vector<std::size_t> fedWith = FedWindows::take();
    const Told without = hear(false);
    const std::vector<std::size_t> fedWithout = FedWindows::take();

    ASSERT_EQ(with.ends.size(), 2u);
    EXPECT_EQ(without.starts, with.starts);
    EXPECT_EQ(without.ends, with.ends);
    EXPECT_GE(with.paused, 1) << "the pause inside the first phrase";
    EXPECT_EQ(without.partials, 0);

    const std::size_t windows = audio.size() / 4096 * 8;
    ASSERT_EQ(fedWithout.size(), 1u);
    EXPECT_EQ(fedWithout[0], windows);
    ASSERT_EQ(fedWith.size(), 2u);
    EXPECT_GT(fedWith[0] + fedWith[1], windows);
}

} // namespace
} // namespace tuvela
