#include "Live/ServerSound.h"

#include "support/OwnSoundServer.h"
#include "support/Tasks.h"

#include <QTemporaryDir>

#include <QProcess>
#include <QtMath>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace tuvela {
namespace {

using test::spinUntil;

QByteArray tone(int samples) {
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(8000 * qSin(2 * M_PI * 440 * i / 24000.0));
        pcm[2 * i] = char(value & 0xff);
        pcm[2 * i + 1] = char((value >> 8) & 0xff);
    }
    return pcm;
}

// A PulseAudio module loaded for one test, unloaded after it.
struct Module {
    QString index;
    explicit Module(const QStringList& arguments) {
        QProcess pactl;
        pactl.start("pactl", QStringList{"load-module"} + arguments);
        pactl.waitForFinished(10000);
        index = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    }
    ~Module() {
        if (!index.isEmpty())
            QProcess::execute("pactl", {"unload-module", index});
    }
};

void setDefaultSource(const QString& name) { QProcess::execute("pactl", {"set-default-source", name}); }

// On the test desktop: PulseAudio with a null sink and no echo canceller, so the sound runs
// half-duplex. Qt lists no monitor as a microphone: a virtual source over the monitor stands in.
TEST(ServerSoundDesktop, CapturesAtTheWireRateAndPlaysTheAnswerWithItsClock) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop";
    Module microphone({"module-virtual-source", "source_name=mic", "master=null.monitor"});
    ASSERT_FALSE(microphone.index.isEmpty());
    setDefaultSource("mic");
    for (const double rate : {16000.0, 24000.0}) {
        ServerSound sound;
        // Both are told on the capture thread, one chunk after the other.
        std::atomic<qint64> bytes{0}, sixteen{0}, wireAtSixteen{0};
        std::atomic<bool> oddChunk{false};
        sound.onSound = [&](const QByteArray& pcm, float level) {
            bytes += pcm.size();
            if (pcm.size() % 2 != 0 || level < 0)
                oddChunk = true;
        };
        sound.setOnSamples([&](const std::vector<float>& samples) {
            sixteen += qint64(samples.size());
            wireAtSixteen = bytes.load();
        });
        ASSERT_NO_THROW(sound.start(rate));
        ASSERT_TRUE(spinUntil([&] { return bytes >= qint64(rate); }, 10000)) << rate;
        EXPECT_FALSE(oddChunk);
        // The 16 kHz samples keep pace with the wire's (the resampler holds back a few).
        sound.setOnSamples({});
        EXPECT_NEAR(double(sixteen) / double(wireAtSixteen / 2), 16000.0 / rate, 0.05) << rate;

        // Half a second of the model: playing, and without an echo canceller the microphone rests.
        EXPECT_FALSE(sound.cancelsEcho());
        sound.say(tone(12000));
        EXPECT_TRUE(sound.playing());
        const qint64 before = bytes;
        spinUntil([] { return false; }, 150);
        EXPECT_EQ(bytes, before);
        const std::optional<int> played = sound.hush();
        ASSERT_TRUE(played.has_value());
        EXPECT_GE(*played, 0);
        EXPECT_LE(*played, 500);
        EXPECT_FALSE(sound.playing());
        EXPECT_EQ(sound.hush(), std::nullopt);
        // Capture goes on at once after the barge-in.
        const qint64 after = bytes;
        EXPECT_TRUE(spinUntil([&] { return bytes > after; }, 5000));
        sound.stop();
        sound.stop();
        EXPECT_EQ(sound.hush(), std::nullopt);
        sound.say(tone(100)); // closed: dropped
        EXPECT_FALSE(sound.playing());
    }
}

// The sound server goes away during a live talk and comes back: each failed try to reopen is
// told, then the owner is heard again and the model's answer plays on the new server.
TEST(ServerSoundDesktop, TheLiveAudioComesBackAfterTheSoundServerRestarts) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop";
    QTemporaryDir dir;
    test::OwnSoundServer server{dir.filePath("pulse")};
    ASSERT_TRUE(server.start());
    qputenv("PULSE_SERVER", server.address().toUtf8());
    ServerSound sound(Clock::system(), LiveSoundTiming{std::chrono::milliseconds(200)});
    std::atomic<qint64> bytes{0};
    sound.onSound = [&](const QByteArray& pcm, float) { bytes += pcm.size(); };
    QStringList errors;
    sound.onError = [&](const QString& message) { errors << message; };
    test::ServerEar ear;
    ASSERT_TRUE(ear.open());
    ASSERT_NO_THROW(sound.start(16000));
    ASSERT_TRUE(spinUntil([&] { return bytes >= 16000; }, 10000));
    sound.say(tone(4800));
    EXPECT_TRUE(ear.hears());

    server.stop();
    ASSERT_TRUE(spinUntil([&] { return errors.size() >= 2; }, 20000));
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral(u"Мікрофон: "))) << errors.front().toStdString();
    ASSERT_TRUE(server.start());
    const qint64 before = bytes;
    ASSERT_TRUE(spinUntil([&] { return bytes >= before + 16000; }, 20000)) << errors.join(" | ").toStdString();
    ASSERT_TRUE(ear.open());
    ear.quiet();
    ASSERT_TRUE(spinUntil([&] { return !sound.playing(); }, 5000));
    sound.say(tone(4800));
    EXPECT_TRUE(ear.hears());
    sound.stop();
}

} // namespace
} // namespace tuvela
