#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/Voice.h"
#include "SpeechInput/Audio.h"
#include "SpeechInput/speaking/Wav.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tuvela {
namespace {

#define NEEDS_DESKTOP()                                                                                    \
    do {                                                                                                   \
        if (!std::getenv("TUVELA_DESKTOP"))                                                                \
            GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";                                 \
    } while (false)

struct Speaking {
    std::shared_ptr<SoundOut> out = std::make_shared<SoundOut>();
    std::shared_ptr<Espeak> espeak = std::make_shared<Espeak>(out);
    QByteArray wav;
    Voice voice{espeak, std::make_shared<WavOut>(out),
                [this](QString, VoiceChoice, Cancel) -> QCoro::Task<QByteArray> { co_return QByteArray(wav); },
                Clock::system()};
    std::vector<bool> changes;
    QStringList notes;
    QStringList troubles;
    int handed = 0;

    Speaking() {
        voice.onChange = [this](bool on) { changes.push_back(on); };
        voice.onNote = [this](QString line) { notes.append(line); };
        voice.onTrouble = [this](QString text) { troubles.append(text); };
        out->onFirstSamples = [this] { ++handed; };
    }
};

TEST(SpeakingDesktop, TheSystemVoiceSpeaksEachLanguageThroughTheOutput) {
    NEEDS_DESKTOP();
    Speaking s;
    s.voice.say("Привіт, як справи?", {VoiceKind::system, "", "uk", "", ""});
    s.voice.say("Здравствуйте.", {VoiceKind::system, "", "ru", "", ""});
    s.voice.say("Hello there.", {VoiceKind::system, "", "en", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() == 2; }, 30000));
    EXPECT_TRUE(s.out->working());
    EXPECT_EQ(s.changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.handed, 3); // each utterance reached the device
    EXPECT_TRUE(s.notes.isEmpty()) << s.notes.join("; ").toStdString();
    // Nothing more changed meanwhile: the next phrase's start and end are the next two changes.
    s.voice.say("Так.", {VoiceKind::system, "", "uk", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() >= 4; }, 30000));
    EXPECT_EQ(s.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(SpeakingDesktop, StopSilencesTheSystemVoiceAtOnce) {
    NEEDS_DESKTOP();
    Speaking s;
    s.voice.say(QString("Це довгий текст, який ніколи не скінчиться вчасно. ").repeated(20),
                {VoiceKind::system, "", "uk", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.handed == 1; }, 10000));
    s.voice.stop();
    EXPECT_EQ(s.changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.espeak->speaking());
    s.voice.say("Далі.", {VoiceKind::system, "", "uk", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() == 4; }, 20000));
    EXPECT_TRUE(s.notes.isEmpty()) << s.notes.join("; ").toStdString();
}

TEST(SpeakingDesktop, WavPiecesPlayThroughTheOutput) {
    NEEDS_DESKTOP();
    Speaking s;
    std::vector<float> tone;
    for (int i = 0; i < 44100 / 4; ++i)
        tone.push_back(float(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    s.wav = Audio::wav(tone, 44100);
    s.voice.say("Перше.\nДруге.", {VoiceKind::supertonic, "F1", "uk", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() == 2; }, 10000));
    EXPECT_EQ(s.handed, 2);
    EXPECT_TRUE(s.troubles.isEmpty()) << s.troubles.join("; ").toStdString();
}

} // namespace
} // namespace tuvela
