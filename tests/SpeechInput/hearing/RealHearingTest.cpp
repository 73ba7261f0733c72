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

} // namespace
} // namespace tuvela
