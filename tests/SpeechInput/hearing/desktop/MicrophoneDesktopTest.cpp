#include "SpeechInput/hearing/SpokenPhrase.h"
#include "SpeechInput/hearing/Microphone.h"
#include "support/Tasks.h"

#include <algorithm>
#include <mutex>
#include <vector>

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

// The sound server hands the microphone's sound over in pieces of 2,048 frames (0.128 s) or less,
// so the detector hears the end of a phrase that soon. A piece the loop could not take at once
// (a loaded machine) may hold two: most pieces are short.
TEST(Hearing, MicrophonePiecesAreShort) {
    if (qEnvironmentVariable("TUVELA_DESKTOP") != "1")
        GTEST_SKIP() << "needs the test desktop";
    QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=tuvela_mic",
                                "master=null.monitor"});
    QProcess::execute("pactl", {"set-default-source", "tuvela_mic"});
    std::mutex lock;
    std::vector<std::size_t> pieces;
    auto microphone = systemMicrophone();
    microphone->open([&](Samples piece) {
        std::lock_guard guard(lock);
        pieces.push_back(piece.size());
    });
    const bool heard = test::spinUntil(
        [&] {
            std::lock_guard guard(lock);
            return pieces.size() >= 20;
        },
        60000);
    microphone->close();
    QProcess::execute("pactl", {"set-default-source", "null.monitor"});
    QProcess::execute("pactl", {"unload-module", "module-remap-source"});
    ASSERT_TRUE(heard);
    std::vector<std::size_t> sorted = pieces;
    std::sort(sorted.begin(), sorted.end());
    std::string all;
    for (std::size_t n : pieces)
        all += std::to_string(n) + " ";
    EXPECT_LE(sorted[sorted.size() / 2], 2048u) << all;
    EXPECT_GT(sorted.front(), 0u) << all;
}

} // namespace
} // namespace tuvela
