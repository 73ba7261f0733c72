#include "SpeechInput/Audio.h"
#include "SpeechInput/ModelFiles.h"
#include "SpeechInput/speaking/Voice.h"
#include "Tuvela/SelfTest/SelfTest.h"
#include "Tuvela/SelfTest/VoiceScenario.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

// Every text lasts 40 ms a character, whoever speaks it.
constexpr int perCharacterMs = 40;

// The system voice: speaks for its time, then tells the end on the main thread.
class TimedSpeech final : public SystemSynthesizer {
public:
    void speak(quint64 utterance, const QString& text, const QString&) override {
        talking_ = true;
        current_ = utterance;
        QTimer::singleShot(int(text.size()) * perCharacterMs, [this, utterance] {
            if (talking_ && current_ == utterance) {
                talking_ = false;
                onDone(utterance);
            }
        });
    }
    bool speaking() const override { return talking_; }
    void stop() override {
        if (talking_) {
            talking_ = false;
            onDone(current_);
        }
    }

private:
    bool talking_ = false;
    quint64 current_ = 0;
};

// Plays a WAV for as long as it lasts.
class TimedAudio final : public AudioOut {
    struct Play final : Playback {
        Duration length;
        QElapsedTimer since;
        bool stopped = false;
        bool play() override {
            since.start();
            return true;
        }
        bool playing() const override { return !stopped && since.isValid() && since.elapsed() < ms(); }
        void stop() override { stopped = true; }
        Duration duration() const override { return length; }
        qint64 ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(length).count(); }
    };

public:
    std::unique_ptr<Playback> open(const QByteArray& wav) override {
        const std::optional<double> seconds = wavSeconds(wav);
        if (!seconds)
            throw TuvelaError(QStringLiteral("не звук"));
        auto play = std::make_unique<Play>();
        play->length = std::chrono::milliseconds(qint64(*seconds * 1000));
        return play;
    }
};

QByteArray spoken(const QString& text, int rate = 44100) {
    return Audio::wav(Samples(std::size_t(text.size()) * perCharacterMs * std::size_t(rate) / 1000, 0.1f), rate);
}

enum class Download { succeeds, unreachable, broken };

// The on-device voice in memory: installed or not, its download as the case says.
struct Stage {
    bool here = false;
    Download download = Download::succeeds;
    int removed = 0;

    OnDeviceVoice parts() {
        OnDeviceVoice p;
        p.isHere = [this] { return here; };
        p.remove = [this]() -> QCoro::Task<void> {
            ++removed;
            here = false;
            co_return;
        };
        p.install = [this]() -> QCoro::Task<void> {
            if (download == Download::unreachable)
                throw ModelHostUnreachable(QStringLiteral("Не вдалося завантажити голос: немає з'єднання"));
            if (download == Download::broken)
                throw TuvelaError(QStringLiteral("Завантажений голос пошкоджено"));
            here = true;
            co_return;
        };
        p.sample = [this](QString text, QString) -> QCoro::Task<QByteArray> {
            if (!here)
                throw TuvelaError(QStringLiteral("голосу немає"));
            co_return spoken(text);
        };
        p.voice = [this] {
            Voice::Sound sound = [this](QString text, VoiceChoice choice, Cancel) -> QCoro::Task<QByteArray> {
                if (choice.kind != VoiceKind::supertonic || !here)
                    throw TuvelaError(choice.kind == VoiceKind::supertonic ? QStringLiteral("голосу немає")
                                                                           : QStringLiteral("потрібен ключ"));
                co_return spoken(text);
            };
            return std::make_unique<Voice>(std::make_shared<TimedSpeech>(), std::make_shared<TimedAudio>(), sound,
                                           Clock::system());
        };
        return p;
    }
};

struct Outcome {
    QStringList lines;
    QStringList files;
};

Outcome runScenario(Stage& stage) {
    QTemporaryDir folder;
    SelfTest test(folder.path(), true);
    Outcome result;
    test.lines = [&](const QString& line) { result.lines << line; };
    test::run(onDeviceVoice(test, stage.parts()));
    result.files = QDir(folder.path()).entryList({QStringLiteral("voice-*.wav")}, QDir::Files, QDir::Name);
    return result;
}

// Each line's verdict and check name, without its detail.
QStringList verdicts(const QStringList& lines, const QStringList& names) {
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = i < names.size() ? names[i].section(QLatin1Char(' '), 1) : QString();
        const QString verdict = lines[i].section(QLatin1Char(' '), 0, 0);
        out << (lines[i].mid(verdict.size() + 1).startsWith(name) ? verdict + QLatin1Char(' ') + name : lines[i]);
    }
    return out;
}

// A voice already here is removed, installed anew, reads, renders its ten samples, and every
// check holds.
TEST(VoiceScenario, AVoiceAlreadyHereIsInstalledAnewAndEveryCheckHolds) {
    Stage stage{true, Download::succeeds};
    const Outcome run = runScenario(stage);
    EXPECT_EQ(stage.removed, 1);
    ASSERT_EQ(run.lines.size(), 6) << run.lines.join('\n').toStdString();
    for (const QString& line : run.lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("PASS "))) << line.toStdString();
    EXPECT_TRUE(run.lines[1].startsWith(QStringLiteral("PASS the free voice is put on this computer "))) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[2].contains(QStringLiteral("first sound after "))) << run.lines[2].toStdString();
    EXPECT_TRUE(run.lines[4].startsWith(QStringLiteral("PASS Stop ends all the answers [true, false]")));
    EXPECT_TRUE(run.lines[5].startsWith(QStringLiteral("PASS the sound is a real file "))) << run.lines[5].toStdString();
    EXPECT_EQ(run.files.size(), 10);
}

// Offline, the download cannot reach its host: one SKIP line with the download's reason, and the
// checks that need no download still run and hold. Any other failed install is one FAIL, and the
// scenario ends there.
TEST(VoiceScenario, AnUnreachableHostSkipsWhatNeedsTheDownloadAndAnotherFailureFails) {
    Stage offline{false, Download::unreachable};
    const Outcome skipped = runScenario(offline);
    const QStringList offlineLines{"PASS the free voice is not here before it is asked for", "SKIP supertonic:",
                                   "PASS without a key the voice of the computer reads", "PASS Stop ends all the answers"};
    EXPECT_EQ(verdicts(skipped.lines, offlineLines), offlineLines)
        << skipped.lines.join('\n').toStdString();
    EXPECT_TRUE(skipped.lines[1].contains(QStringLiteral("немає з'єднання"))) << skipped.lines[1].toStdString();
    EXPECT_TRUE(skipped.files.isEmpty());

    Stage broken{false, Download::broken};
    const Outcome failed = runScenario(broken);
    const QStringList failedLines{"PASS the free voice is not here before it is asked for",
                                  "FAIL the free voice is put on this computer"};
    EXPECT_EQ(verdicts(failed.lines, failedLines), failedLines)
        << failed.lines.join('\n').toStdString();
    EXPECT_TRUE(failed.lines[1].contains(QStringLiteral("пошкоджено")));
}

// A WAV's length is read from its header; bytes that are no WAV give nothing (so no line).
TEST(VoiceScenario, TheSoundsLengthComesFromItsHeader) {
    qint64 frames = 0;
    EXPECT_EQ(wavSeconds(Audio::wav(Samples(44101, 0.0f), 44100), &frames), 44101 / 44100.0);
    EXPECT_EQ(frames, 44101);
    EXPECT_EQ(wavSeconds(Audio::wav(Samples(8000, 0.0f), 16000)), 0.5);
    EXPECT_EQ(wavSeconds("RIFF....WAVEjunk"), std::nullopt);
    EXPECT_EQ(wavSeconds(QByteArray("not a sound")), std::nullopt);
}

} // namespace
} // namespace tuvela
