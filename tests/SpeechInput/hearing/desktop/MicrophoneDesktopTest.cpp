#include "SpeechInput/hearing/SpokenPhrase.h"
#include "support/Tasks.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The default capture device of the test desktop is the monitor of its null output, so what is
// played there is heard.
TEST(Hearing, MicrophoneHearsAPlayedPhraseAndNothingWhileDeaf) {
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
    auto play = [&] {
        QProcess player;
        player.start("paplay", {file});
        ASSERT_TRUE(player.waitForStarted(5000));
        ASSERT_TRUE(test::spinUntil([&] { return player.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    };
    // Qt lists no monitor sources as inputs: the test gives the desktop's monitor a plain
    // source of its own and makes it the default for the run.
    QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=tuvela_mic",
                                "master=null.monitor"});
    QProcess::execute("pactl", {"set-default-source", "tuvela_mic"});
    Ears ears;
    Heard heard;
    heard.attach(ears);
    test::run(ears.start(true));
    // The microphone delivers before anything is played.
    ASSERT_TRUE(test::spinUntil([&] { return heard.levels > 0; }, 20000));
    play();
    ASSERT_TRUE(test::spinUntil([&] { return !heard.got().empty(); }, 20000));
    EXPECT_EQ(heard.starts, 1);
    EXPECT_GE(heard.partials, 1);
    const auto phrases = heard.got();
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_GT(phrases[0], phrase.size() * 7 / 10);
    EXPECT_LT(phrases[0], phrase.size() + std::size_t(1.5 * Audio::rate));

    ears.setDeaf(true);
    play();
    // Heard again from here: the first chunk measured after that comes after all the deaf ones
    // (the recording ends in two seconds of silence, so a late one would start nothing).
    ears.setDeaf(false);
    const int levels = heard.levels;
    ASSERT_TRUE(test::spinUntil([&] { return heard.levels > levels; }, 20000));
    EXPECT_EQ(heard.starts, 1);
    EXPECT_EQ(heard.got().size(), 1u);
    ears.stop();
    QProcess::execute("pactl", {"set-default-source", "null.monitor"});
    QProcess::execute("pactl", {"unload-module", "module-remap-source"});
}

} // namespace
} // namespace tuvela
