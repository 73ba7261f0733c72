/*
 * Plays real sound on a test desktop and checks what the voice reports about it. Phrases enter
 * through Voice, are spoken by Espeak or rendered to WAV bytes, and both ways end in one shared
 * SoundOut. The callbacks record into plain fields, which the tests poll with spinUntil. The last
 * test leaves Voice out and drives SoundOut directly while a private sound server is stopped and
 * started under it.
 */
#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/Voice.h"
#include "SpeechInput/Audio.h"
#include "SpeechInput/speaking/Wav.h"
#include "support/OwnSoundServer.h"
#include "support/Tasks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tuvela {
namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// expand in the test body itself, before any sound object is made.
#define NEEDS_DESKTOP()                                                                                    \
    do {                                                                                                   \
        if (!std::getenv("TUVELA_DESKTOP"))                                                                \
            GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";                                 \
    } while (false)

// A voice wired to the real output, with counters on its callbacks. The callbacks capture `this`,
// so an object must stay where it was built and not be copied or moved. `out`, `espeak` and `wav`
// are declared before `voice` because its initializer uses them or captures access to them.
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
    // Counts how often the output reported first samples; the tests expect one for each utterance
    // or piece.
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
    // Three phrases but two changes: the voice turns on once, stays on between queued phrases and
    // turns off after the last. A gap reported between phrases would give {true, false, true,
    // false} and fail the comparison below.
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
    // Waits for the first samples, so that stop() cuts a sound already under way and not one still
    // being prepared.
    ASSERT_TRUE(test::spinUntil([&] { return s.handed == 1; }, 10000));
    s.voice.stop();
    // Read without spinning: stop() has to report the end before it returns, not through a later
    // event.
    EXPECT_EQ(s.changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.espeak->speaking());
    s.voice.say("Далі.", {VoiceKind::system, "", "uk", "", ""});
    // The pair from the stopped text and the pair from this phrase make four. Reaching it shows
    // that the 20 repetitions do not go on holding the queue.
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() == 4; }, 20000));
    EXPECT_TRUE(s.notes.isEmpty()) << s.notes.join("; ").toStdString();
}

TEST(SpeakingDesktop, WavPiecesPlayThroughTheOutput) {
    NEEDS_DESKTOP();
    Speaking s;
    std::vector<float> tone;
    // 44100 / 4 = 11025 samples, a quarter of a second.
    for (int i = 0; i < 44100 / 4; ++i)
        tone.push_back(float(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    s.wav = Audio::wav(tone, 44100);
    s.voice.say("Перше.\nДруге.", {VoiceKind::supertonic, "F1", "uk", "", ""});
    ASSERT_TRUE(test::spinUntil([&] { return s.changes.size() == 2; }, 10000));
    // The line break splits the text into two pieces, each synthesized and played by itself, yet
    // they share one on/off pair of changes.
    EXPECT_EQ(s.handed, 2);
    EXPECT_TRUE(s.troubles.isEmpty()) << s.troubles.join("; ").toStdString();
}

// The sound server goes away and comes back, once while a sound plays and once between two: the
// output plays on the new server without the program being started again.
TEST(SpeakingDesktop, TheOutputComesBackAfterTheSoundServerRestarts) {
    NEEDS_DESKTOP();
    QTemporaryDir dir;
    test::OwnSoundServer server{dir.filePath("pulse")};
    ASSERT_TRUE(server.start());
    // This process plays on the test's own server (set before its first use of sound).
    qputenv("PULSE_SERVER", server.address().toUtf8());
    SoundOut out;
    test::ServerEar ear;
    ASSERT_TRUE(ear.open());
    // A fifth of a second of a loud tone; true once the output tells it was played.
    const auto tone = [&] {
        std::vector<std::int16_t> samples(SoundOut::rate / 5);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t(16000 * std::sin(2 * M_PI * 440 * double(i) / SoundOut::rate));
        // Set by the callback given to begin(), which spinUntil lets run. A tone that never ends
        // therefore makes this return false after 20 s instead of hanging the test.
        bool drained = false;
        const quint64 stream = out.begin([&] { drained = true; });
        out.write(stream, samples.data(), samples.size());
        out.close(stream);
        return test::spinUntil([&] { return drained; }, 20000);
    };
    ASSERT_TRUE(tone());
    EXPECT_TRUE(ear.hears());

    server.stop();
    // Only the end is checked here, since nobody can hear the tone: whoever waits for a sound to
    // finish must not be stuck because the server is gone.
    ASSERT_TRUE(tone()) << "a sound with no server ends too";
    ASSERT_TRUE(server.start());
    // The listener is opened anew after each restart, and quiet() comes before the tone so that
    // hears() answers for this tone and not the earlier one.
    ASSERT_TRUE(ear.open());
    ear.quiet();
    ASSERT_TRUE(tone());
    EXPECT_TRUE(ear.hears()) << "after a sound played while the server was away";
    EXPECT_TRUE(out.working());

    // Unlike the round above, no tone is played between stop and start, so the output meets the
    // new server with no failed sound in between.
    server.stop();
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(ear.open());
    ear.quiet();
    ASSERT_TRUE(tone());
    EXPECT_TRUE(ear.hears()) << "after the server restarted between two sounds";
    EXPECT_TRUE(out.working());
}

} // namespace
} // namespace tuvela
