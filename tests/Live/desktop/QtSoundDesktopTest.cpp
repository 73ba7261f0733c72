#include "Live/QtSound.h"

#include "support/Tasks.h"

#include <QProcess>
#include <QtMath>

#include <gtest/gtest.h>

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
TEST(QtSoundDesktop, CapturesAtTheWireRateAndPlaysTheAnswerWithItsClock) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop";
    Module microphone({"module-virtual-source", "source_name=mic", "master=null.monitor"});
    ASSERT_FALSE(microphone.index.isEmpty());
    setDefaultSource("mic");
    for (const double rate : {16000.0, 24000.0}) {
        QtSound sound;
        qint64 bytes = 0, sixteen = 0;
        bool oddChunk = false;
        sound.onSound = [&](const QByteArray& pcm, float level) {
            bytes += pcm.size();
            oddChunk |= pcm.size() % 2 != 0 || level < 0;
        };
        sound.setOnSamples([&](const std::vector<float>& samples) { sixteen += qint64(samples.size()); });
        ASSERT_NO_THROW(sound.start(rate));
        ASSERT_TRUE(spinUntil([&] { return bytes >= qint64(rate) / 2; }, 10000)) << rate;
        EXPECT_FALSE(oddChunk);
        // The 16 kHz samples keep pace with the wire's.
        EXPECT_NEAR(double(sixteen) / double(bytes / 2), 16000.0 / rate, 0.05) << rate;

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

} // namespace
} // namespace tuvela
