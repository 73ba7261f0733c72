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
        auto stream = SileroDetector::shared()->open(segmentation);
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

} // namespace
} // namespace tuvela
