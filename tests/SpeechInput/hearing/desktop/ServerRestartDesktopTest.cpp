#include "SpeechInput/hearing/SpokenPhrase.h"
#include "support/OwnSoundServer.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace tuvela {
namespace {

// The sound server goes away while the program listens and comes back: the listener notices the
// silence, opens the microphone on the new server and hears a phrase played there.
TEST(Hearing, TheMicrophoneComesBackAfterTheSoundServerRestarts) {
    if (qEnvironmentVariable("TUVELA_DESKTOP") != "1")
        GTEST_SKIP() << "needs the test desktop";
    QString why;
    if (!detectorHere(&why))
        GTEST_SKIP() << why.toStdString();
    const Samples phrase = spoken(phraseText);
    ASSERT_FALSE(phrase.empty());
    QTemporaryDir dir;
    const QString file = dir.filePath("phrase.wav");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Audio::wav(withSilence(phrase, 1.0, 2.0), Audio::rate));
    }
    test::OwnSoundServer server{dir.filePath("pulse")};
    ASSERT_TRUE(server.start());
    // This process hears the test's own server (set before its first use of sound).
    qputenv("PULSE_SERVER", server.address().toUtf8());

    Ears ears;
    Heard heard;
    heard.attach(ears);
    QStringList notes;
    ears.onNote = [&](const QString& n) { notes << n; };
    test::run(ears.start(true));
    ASSERT_TRUE(test::spinUntil([&] { return heard.levels > 0; }, 20000));
    ASSERT_TRUE(server.play(file));
    ASSERT_TRUE(test::spinUntil([&] { return heard.got().size() == 1; }, 20000));

    server.stop();
    // Away for two of the listener's tries to reopen it (longer than the sound library's own
    // one try to reconnect), then back.
    const qsizetype tried = notes.size();
    ASSERT_TRUE(test::spinUntil([&] { return notes.size() >= tried + 2; }, 30000)) << notes.join(" | ").toStdString();
    ASSERT_TRUE(server.start());
    // Played until heard: the listener comes back on its own within a few seconds of silence.
    bool back = false;
    for (int i = 0; i < 8 && !back; ++i) {
        ASSERT_TRUE(server.play(file));
        back = test::spinUntil([&] { return heard.got().size() >= 2; }, 4000);
    }
    EXPECT_TRUE(back) << notes.join(" | ").toStdString();
    EXPECT_TRUE(notes.filter("the microphone is opened again").size() >= 1) << notes.join(" | ").toStdString();
    ears.stop();
}

} // namespace
} // namespace tuvela
