#include "support/Tasks.h"
#include "SpeechInput/Ears.h"
#include "SpeechInput/SileroDetector.h"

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

// A Ukrainian phrase spoken by espeak-ng, at 16 kHz; empty when espeak-ng is missing.
Samples spoken(const QString& text) {
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
        return {};
    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "uk", "--stdout", text});
    espeak.waitForFinished(20000);
    const QByteArray wav = espeak.readAllStandardOutput();
    const qsizetype data = wav.indexOf("data");
    if (wav.size() < 44 || data < 0)
        return {};
    auto u32 = [&](qsizetype at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(wav[at + i]);
        return v;
    };
    const double rate = u32(24);
    std::vector<float> in;
    for (qsizetype at = data + 8; at + 1 < wav.size(); at += 2)
        in.push_back(float(std::int16_t(std::uint8_t(wav[at]) | (std::uint8_t(wav[at + 1]) << 8))) / 32768.0f);
    Samples out;
    for (double t = 0; t < double(in.size() - 1); t += rate / Audio::rate) {
        const auto i = std::size_t(t);
        out.push_back(float(in[i] + (in[i + 1] - in[i]) * (t - double(i))));
    }
    return out;
}

Samples withSilence(const Samples& phrase, double before, double after) {
    Samples all(std::size_t(before * Audio::rate), 0.0f);
    all.insert(all.end(), phrase.begin(), phrase.end());
    all.insert(all.end(), std::size_t(after * Audio::rate), 0.0f);
    return all;
}

struct Heard {
    std::atomic<int> starts{0};
    std::atomic<int> partials{0};
    std::mutex lock;
    std::vector<std::size_t> phrases;

    void attach(Ears& ears) {
        ears.onSpeechStart = [this] { ++starts; };
        ears.onPartial = [this](const Samples&, bool) { ++partials; };
        ears.onPhrase = [this](const Samples& s) {
            std::lock_guard guard(lock);
            phrases.push_back(s.size());
        };
    }
    std::vector<std::size_t> got() {
        std::lock_guard guard(lock);
        return phrases;
    }
};

const QString phraseText = QStringLiteral("Доброго ранку, увімкни, будь ласка, світло на кухні");

bool detectorHere(QString* why) {
    try {
        SileroDetector::shared();
        return true;
    } catch (const std::exception& e) {
        *why = QString::fromUtf8(e.what());
        return false;
    }
}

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
    test::spinUntil([] { return false; }, 500);
    play();
    test::spinUntil([&] { return !heard.got().empty(); }, 3000);
    EXPECT_EQ(heard.starts, 1);
    EXPECT_GE(heard.partials, 1);
    const auto phrases = heard.got();
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_GT(phrases[0], phrase.size() * 7 / 10);
    EXPECT_LT(phrases[0], phrase.size() + std::size_t(1.5 * Audio::rate));

    ears.setDeaf(true);
    play();
    test::spinUntil([] { return false; }, 1000);
    EXPECT_EQ(heard.starts, 1);
    EXPECT_EQ(heard.got().size(), 1u);
    ears.stop();
    QProcess::execute("pactl", {"set-default-source", "null.monitor"});
    QProcess::execute("pactl", {"unload-module", "module-remap-source"});
}

} // namespace
} // namespace tuvela
